#include "zero_cost_shell.h"

#include <cstring>

#include "import_patch.h"
#include "static_unknown.h"

namespace bench {

namespace {

// One item that holds the name it was parsed by, so that it can be named
// as the shell names its items.
LPITEMIDLIST NewItemId(const wchar_t* name) {
    const size_t units = static_cast<size_t>(lstrlenW(name)) + 1;
    // One item of cb bytes, then the terminating zero count.
    const USHORT cb = static_cast<USHORT>(sizeof(USHORT) + units * sizeof(wchar_t));
    BYTE* bytes = static_cast<BYTE*>(CoTaskMemAlloc(cb + sizeof(USHORT)));
    if (bytes == nullptr) return nullptr;
    std::memcpy(bytes, &cb, sizeof cb);
    std::memcpy(bytes + sizeof cb, name, units * sizeof(wchar_t));
    std::memset(bytes + cb, 0, sizeof(USHORT));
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

    HRESULT STDMETHODCALLTYPE ParseDisplayName(HWND, IBindCtx*, LPWSTR name, ULONG*, PIDLIST_RELATIVE* id,
                                               ULONG* attributes) override {
        // Every name is a file's.
        if (attributes) *attributes = 0;
        *id = NewItemId(name);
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
    // The name the item was parsed by; a folder's full path without the
    // backslash that ends it, as the shell gives it.
    HRESULT STDMETHODCALLTYPE GetDisplayNameOf(PCUITEMID_CHILD id, SHGDNF flags, STRRET* out) override {
        const wchar_t* name = reinterpret_cast<const wchar_t*>(reinterpret_cast<const BYTE*>(id) + sizeof(USHORT));
        size_t length = static_cast<size_t>(lstrlenW(name));
        if (!(flags & SHGDN_INFOLDER) && length > 3 && name[length - 1] == L'\\') --length;
        out->uType = STRRET_WSTR;
        out->pOleStr = static_cast<LPWSTR>(CoTaskMemAlloc((length + 1) * sizeof(wchar_t)));
        if (out->pOleStr == nullptr) return E_OUTOFMEMORY;
        std::memcpy(out->pOleStr, name, length * sizeof(wchar_t));
        out->pOleStr[length] = L'\0';
        return S_OK;
    }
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
