// The extension's folder: a shell folder whose items are whatever names it is
// asked to parse, each a one-level identifier holding the name. Bound either
// through a path text "::{class}\" or through a folder whose desktop.ini names
// the class; the menu object of its items is the extension's own.

#include <windows.h>
#include <shlobj.h>

#include <cstring>

#include "extension_module.h"

namespace test_extension {

namespace {

const DWORD kItemSignature = 0x49585451;  // "QTXI"

// An item identifier: cb, the signature, the name with its NUL; then the
// terminating zero cb.
LPITEMIDLIST NewItemId(const wchar_t* name) {
    const size_t nameBytes = (lstrlenW(name) + 1) * sizeof(wchar_t);
    const size_t cb = sizeof(USHORT) + sizeof(DWORD) + nameBytes;
    if (cb > 0xFFFF - sizeof(USHORT)) return nullptr;
    BYTE* bytes = static_cast<BYTE*>(CoTaskMemAlloc(cb + sizeof(USHORT)));
    if (bytes == nullptr) return nullptr;
    const USHORT size = static_cast<USHORT>(cb);
    std::memcpy(bytes, &size, sizeof size);
    std::memcpy(bytes + sizeof size, &kItemSignature, sizeof kItemSignature);
    std::memcpy(bytes + sizeof size + sizeof kItemSignature, name, nameBytes);
    std::memset(bytes + cb, 0, sizeof(USHORT));
    return reinterpret_cast<LPITEMIDLIST>(bytes);
}

// The name in one of the folder's item identifiers; null for anything else.
const wchar_t* NameOf(PCUIDLIST_RELATIVE id) {
    if (id == nullptr) return nullptr;
    const USHORT cb = id->mkid.cb;
    if (cb < sizeof(USHORT) + sizeof(DWORD) + sizeof(wchar_t)) return nullptr;
    const BYTE* bytes = reinterpret_cast<const BYTE*>(id);
    DWORD signature = 0;
    std::memcpy(&signature, bytes + sizeof(USHORT), sizeof signature);
    if (signature != kItemSignature) return nullptr;
    const wchar_t* name = reinterpret_cast<const wchar_t*>(bytes + sizeof(USHORT) + sizeof(DWORD));
    const size_t chars = (cb - sizeof(USHORT) - sizeof(DWORD)) / sizeof(wchar_t);
    if (name[chars - 1] != L'\0') return nullptr;
    return name;
}

HRESULT ReturnText(const std::wstring& text, STRRET* out) {
    out->uType = STRRET_WSTR;
    out->pOleStr = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    if (out->pOleStr == nullptr) return E_OUTOFMEMORY;
    std::memcpy(out->pOleStr, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    return S_OK;
}

class ItemFolder final : public IShellFolder, public IPersistFolder2 {
public:
    explicit ItemFolder(bool plainMenu) : plainMenu_(plainMenu) { InterlockedIncrement(&TheRecord().liveFolders); }
    ~ItemFolder() {
        if (root_) CoTaskMemFree(root_);
        InterlockedDecrement(&TheRecord().liveFolders);
    }
    ItemFolder(const ItemFolder&) = delete;
    ItemFolder& operator=(const ItemFolder&) = delete;

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (out == nullptr) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IShellFolder) {
            *out = static_cast<IShellFolder*>(this);
        } else if (riid == IID_IPersist || riid == IID_IPersistFolder || riid == IID_IPersistFolder2) {
            *out = static_cast<IPersistFolder2*>(this);
        } else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&refs_); }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG refs = InterlockedDecrement(&refs_);
        if (refs == 0) delete this;
        return refs;
    }

    // IPersist, IPersistFolder, IPersistFolder2
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override {
        if (clsid == nullptr) return E_POINTER;
        *clsid = plainMenu_ ? kPlainFolderClsid : kFolderClsid;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Initialize(PCIDLIST_ABSOLUTE root) override {
        if (root_) CoTaskMemFree(root_);
        root_ = root ? ILClone(root) : nullptr;
        return root == nullptr || root_ != nullptr ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE GetCurFolder(PIDLIST_ABSOLUTE* out) override {
        if (out == nullptr) return E_POINTER;
        *out = root_ ? ILClone(root_) : nullptr;
        return *out ? S_OK : S_FALSE;
    }

    // IShellFolder
    HRESULT STDMETHODCALLTYPE ParseDisplayName(HWND, IBindCtx*, LPWSTR name, ULONG* eaten, PIDLIST_RELATIVE* id,
                                               ULONG* attributes) override {
        if (id == nullptr) return E_POINTER;
        *id = nullptr;
        if (name == nullptr || name[0] == L'\0' || wcschr(name, L'\\') != nullptr) return E_INVALIDARG;
        *id = NewItemId(name);
        if (*id == nullptr) return E_OUTOFMEMORY;
        if (eaten) *eaten = static_cast<ULONG>(lstrlenW(name));
        if (attributes) *attributes &= SFGAO_CANCOPY;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE EnumObjects(HWND, SHCONTF, IEnumIDList** out) override {
        if (out) *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE BindToObject(PCUIDLIST_RELATIVE, IBindCtx*, REFIID, void** out) override {
        if (out) *out = nullptr;
        return E_NOTIMPL;  // items are no folders
    }
    HRESULT STDMETHODCALLTYPE BindToStorage(PCUIDLIST_RELATIVE, IBindCtx*, REFIID, void** out) override {
        if (out) *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CompareIDs(LPARAM, PCUIDLIST_RELATIVE a, PCUIDLIST_RELATIVE b) override {
        const wchar_t* nameA = NameOf(a);
        const wchar_t* nameB = NameOf(b);
        if (nameA == nullptr || nameB == nullptr) return E_INVALIDARG;
        const int order = lstrcmpiW(nameA, nameB);
        return MAKE_HRESULT(SEVERITY_SUCCESS, 0, static_cast<USHORT>(order < 0 ? -1 : order > 0 ? 1 : 0));
    }
    HRESULT STDMETHODCALLTYPE CreateViewObject(HWND, REFIID, void** out) override {
        if (out) *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetAttributesOf(UINT count, PCUITEMID_CHILD_ARRAY ids, SFGAOF* inOut) override {
        if (inOut == nullptr) return E_POINTER;
        for (UINT i = 0; i < count; ++i) {
            if (NameOf(ids[i]) == nullptr) return E_INVALIDARG;
        }
        *inOut &= SFGAO_CANCOPY;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetUIObjectOf(HWND, UINT count, PCUITEMID_CHILD_ARRAY ids, REFIID riid, UINT*,
                                            void** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        if (riid != IID_IContextMenu && riid != IID_IContextMenu2 && riid != IID_IContextMenu3) {
            return E_NOINTERFACE;
        }
        if (count == 0 || ids == nullptr) return E_INVALIDARG;
        if (TheRecord().refuseMenus) return E_FAIL;
        std::vector<std::wstring> items;
        for (UINT i = 0; i < count; ++i) {
            const wchar_t* name = NameOf(ids[i]);
            if (name == nullptr) return E_INVALIDARG;
            items.push_back(name);
        }
        return CreateItemMenu(plainMenu_, items, riid, out);
    }
    HRESULT STDMETHODCALLTYPE GetDisplayNameOf(PCUITEMID_CHILD id, SHGDNF flags, STRRET* out) override {
        if (out == nullptr) return E_POINTER;
        const wchar_t* name = NameOf(id);
        if (name == nullptr) return E_INVALIDARG;
        std::wstring text = name;
        if ((flags & SHGDN_FORPARSING) && !(flags & SHGDN_INFOLDER)) {
            wchar_t folder[MAX_PATH] = {};
            if (root_ && SHGetPathFromIDListW(root_, folder)) text = std::wstring(folder) + L"\\" + name;
        }
        return ReturnText(text, out);
    }
    HRESULT STDMETHODCALLTYPE SetNameOf(HWND, PCUITEMID_CHILD, LPCWSTR, SHGDNF, PITEMID_CHILD* out) override {
        if (out) *out = nullptr;
        return E_NOTIMPL;
    }

private:
    ObjectCount count_;
    LONG refs_ = 1;
    bool plainMenu_;
    LPITEMIDLIST root_ = nullptr;
};

}  // namespace

HRESULT CreateFolder(bool plainMenu, REFIID riid, void** out) {
    ItemFolder* folder = new ItemFolder(plainMenu);
    const HRESULT hr = folder->QueryInterface(riid, out);
    folder->Release();
    return hr;
}

}  // namespace test_extension
