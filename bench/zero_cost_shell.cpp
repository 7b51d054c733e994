#include "zero_cost_shell.h"

#include <cstring>

#include "import_patch.h"
#include "static_unknown.h"

namespace bench {

namespace {

LPITEMIDLIST NewItemId() {
    // One item of cb bytes, then the terminating zero count.
    const USHORT cb = sizeof(USHORT) + 2;
    BYTE* bytes = static_cast<BYTE*>(CoTaskMemAlloc(cb + sizeof(USHORT)));
    if (bytes == nullptr) return nullptr;
    std::memset(bytes, 0, cb + sizeof(USHORT));
    std::memcpy(bytes, &cb, sizeof cb);
    bytes[sizeof cb] = 'x';
    return reinterpret_cast<LPITEMIDLIST>(bytes);
}

class ZeroMenu
    : public StaticUnknown<IContextMenu3, &IID_IUnknown, &IID_IContextMenu, &IID_IContextMenu2, &IID_IContextMenu3> {
public:
    HRESULT STDMETHODCALLTYPE QueryContextMenu(HMENU, UINT, UINT, UINT, UINT) override {
        return MAKE_HRESULT(SEVERITY_SUCCESS, 0, 0);
    }
    HRESULT STDMETHODCALLTYPE InvokeCommand(CMINVOKECOMMANDINFO*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetCommandString(UINT_PTR, UINT, UINT*, CHAR*, UINT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE HandleMenuMsg(UINT, WPARAM, LPARAM) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE HandleMenuMsg2(UINT, WPARAM, LPARAM, LRESULT*) override { return S_OK; }
};

class ZeroFolder : public StaticUnknown<IShellFolder, &IID_IUnknown, &IID_IShellFolder> {
public:
    ZeroFolder(IShellFolder* bound, IContextMenu* menu) : bound_(bound), menu_(menu) {}

    HRESULT STDMETHODCALLTYPE ParseDisplayName(HWND, IBindCtx*, LPWSTR, ULONG*, PIDLIST_RELATIVE* id, ULONG*) override {
        *id = NewItemId();
        return *id ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE EnumObjects(HWND, SHCONTF, IEnumIDList** out) override {
        *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE BindToObject(PCUIDLIST_RELATIVE, IBindCtx*, REFIID, void** out) override {
        *out = bound_;
        return bound_ ? S_OK : E_FAIL;
    }
    HRESULT STDMETHODCALLTYPE BindToStorage(PCUIDLIST_RELATIVE, IBindCtx*, REFIID, void** out) override {
        *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CompareIDs(LPARAM, PCUIDLIST_RELATIVE, PCUIDLIST_RELATIVE) override { return 0; }
    HRESULT STDMETHODCALLTYPE CreateViewObject(HWND, REFIID, void** out) override {
        *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetAttributesOf(UINT, PCUITEMID_CHILD_ARRAY, SFGAOF*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetUIObjectOf(HWND, UINT, PCUITEMID_CHILD_ARRAY, REFIID, UINT*, void** out) override {
        *out = menu_;
        return menu_ ? S_OK : E_FAIL;
    }
    HRESULT STDMETHODCALLTYPE GetDisplayNameOf(PCUITEMID_CHILD, SHGDNF, STRRET*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetNameOf(HWND, PCUITEMID_CHILD, LPCWSTR, SHGDNF, PITEMID_CHILD* out) override {
        if (out) *out = nullptr;
        return E_NOTIMPL;
    }

private:
    IShellFolder* bound_;
    IContextMenu* menu_;
};

HMENU WINAPI ZeroCreatePopupMenu() {
    // Never a menu that exists: nothing is put into it.
    return reinterpret_cast<HMENU>(static_cast<INT_PTR>(0x7FFF0001));
}

BOOL WINAPI ZeroDestroyMenu(HMENU) {
    return TRUE;
}

}  // namespace

const ZeroCostShell& ZeroShell() {
    static ZeroMenu menu;
    static ZeroFolder folder(nullptr, &menu);
    static ZeroFolder desktop(&folder, nullptr);
    static const ZeroCostShell shell = {&desktop, &folder, &menu};
    return shell;
}

bool UseZeroCostMenus(HMODULE module, bool on) {
    static void* realCreate = nullptr;
    static void* realDestroy = nullptr;
    if (on) {
        void* create =
            PatchImport(module, "user32.dll", "CreatePopupMenu", reinterpret_cast<void*>(ZeroCreatePopupMenu));
        void* destroy = PatchImport(module, "user32.dll", "DestroyMenu", reinterpret_cast<void*>(ZeroDestroyMenu));
        if (create && create != reinterpret_cast<void*>(ZeroCreatePopupMenu)) realCreate = create;
        if (destroy && destroy != reinterpret_cast<void*>(ZeroDestroyMenu)) realDestroy = destroy;
        return create && destroy;
    }
    const bool back = realCreate && realDestroy;
    if (realCreate) PatchImport(module, "user32.dll", "CreatePopupMenu", realCreate);
    if (realDestroy) PatchImport(module, "user32.dll", "DestroyMenu", realDestroy);
    return back;
}

}  // namespace bench
