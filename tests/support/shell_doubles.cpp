/*
 * Plays the shell's folder, context menu and allocator for tests: calls are recorded in public
 * fields, and the answers come from fields that the test sets beforehand. A folder leads to the
 * next object, through BindToObject to another folder and through GetUIObjectOf to a context menu,
 * with a reference added each time. Identifiers come from NewItemId, and the folder remembers
 * those it issued so that GetDisplayNameOf can name them later. Recording code runs under
 * counting::OutsidePlugin, because growing a vector or string allocates.
 */
#include "shell_doubles.h"

#include "counting_new.h"
#include "task_allocator_spy.h"

#include <algorithm>
#include <cstring>

namespace doubles {

std::vector<std::string>& ReleaseLog() {
    static std::vector<std::string> log;
    return log;
}

// With a 2-byte USHORT and a 4-byte unsigned, cb is 6 and the block 8 bytes: count 6, serial,
// count 0. The fields are copied with memcpy because the serial lies at offset 2, where an
// unsigned is not aligned. Null when the task allocator fails.
LPITEMIDLIST NewItemId(unsigned serial) {
    // One item of cb bytes (the count itself and the serial), then the
    // terminating zero count.
    const USHORT cb = sizeof(USHORT) + sizeof serial;
    BYTE* bytes = static_cast<BYTE*>(CoTaskMemAlloc(cb + sizeof(USHORT)));
    if (bytes == nullptr) return nullptr;
    std::memcpy(bytes, &cb, sizeof cb);
    std::memcpy(bytes + sizeof cb, &serial, sizeof serial);
    std::memset(bytes + cb, 0, sizeof(USHORT));
    return reinterpret_cast<LPITEMIDLIST>(bytes);
}

// Only logs and counts: reaching 0 frees nothing, and one Release too many shows as a negative
// Refs().
ULONG Counted::DoRelease() {
    counting::OutsidePlugin outside;
    ReleaseLog().push_back(name_);
    return --refs_;
}

namespace {

// Answers for an object with a single interface besides IUnknown. self already has the interface's
// type, so the pointer stored in the untyped out is the right one for the caller.
template <class Interface>
HRESULT Offer(REFIID riid, REFIID own, Interface* self, void** out) {
    if (riid == IID_IUnknown || riid == own) {
        *out = self;
        self->AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

// Shared by ParseDisplayName and NewItemList, so identifiers from either have different serials.
unsigned g_nextSerial = 1;

}  // namespace

// FolderDouble

HRESULT FolderDouble::QueryInterface(REFIID riid, void** out) {
    // The object has two COM bases with different addresses, so the IPersist family must get the
    // IPersistFolder2 one. IUnknown is left to Offer, which gives the IShellFolder one every time,
    // as COM identity requires.
    if (offersPersistFolder2 && (riid == IID_IPersist || riid == IID_IPersistFolder || riid == IID_IPersistFolder2)) {
        *out = static_cast<IPersistFolder2*>(this);
        AddRef();
        return S_OK;
    }
    return Offer<IShellFolder>(riid, IID_IShellFolder, static_cast<IShellFolder*>(this), out);
}

HRESULT FolderDouble::ParseDisplayName(HWND, IBindCtx*, LPWSTR name, ULONG* eaten, PIDLIST_RELATIVE* id,
                                       ULONG* attributes) {
    counting::OutsidePlugin outside;
    *id = nullptr;
    if (attributes) *attributes = 0;
    // Recorded before the lookup, so unknown names are here too; the indexes therefore need not
    // match those of issued.
    parsedNames.push_back(name);
    std::wstring asKnown = name;
    if (canonicalisesPaths) {
        wchar_t full[MAX_PATH] = {};
        if (GetFullPathNameW(name, MAX_PATH, full, nullptr) > 0) asKnown = full;
    }
    // The comparison is exact, including case and a final backslash. With canonicalisesPaths,
    // knownNames must hold the canonical form.
    const bool known = knowsEveryName || std::find(knownNames.begin(), knownNames.end(), asKnown) != knownNames.end();
    if (!known) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    if (eaten) *eaten = static_cast<ULONG>(lstrlenW(name));
    *id = NewItemId(g_nextSerial++);
    // issued, issuedSerials and issuedNames grow together: one index means the same identifier in
    // all three, and GetDisplayNameOf relies on it.
    issued.push_back(*id);
    issuedSerials.push_back(spy::SerialOf(*id));
    issuedNames.push_back(name);
    // A failing parseResult still leaves the new identifier in *id, so a test can see what the
    // caller does with it.
    return parseResult;
}

HRESULT FolderDouble::EnumObjects(HWND, SHCONTF, IEnumIDList** out) {
    *out = nullptr;
    return E_NOTIMPL;
}

HRESULT FolderDouble::BindToObject(PCUIDLIST_RELATIVE id, IBindCtx*, REFIID riid, void** out) {
    counting::OutsidePlugin outside;
    // Keeps the pointer, not a copy: once the caller frees the identifier, it is good only for
    // comparing addresses.
    boundIds.push_back(id);
    // Once false it stays false, so one bind for another interface shows even after later correct
    // ones.
    if (riid != IID_IShellFolder) boundAsShellFolder = false;
    *out = static_cast<IShellFolder*>(boundFolder);
    // The folder and its reference are handed out even when bindResult is a failure.
    if (boundFolder) boundFolder->AddRef();
    return bindResult;
}

HRESULT FolderDouble::BindToStorage(PCUIDLIST_RELATIVE, IBindCtx*, REFIID, void** out) {
    *out = nullptr;
    return E_NOTIMPL;
}

HRESULT FolderDouble::CompareIDs(LPARAM, PCUIDLIST_RELATIVE, PCUIDLIST_RELATIVE) {
    return E_NOTIMPL;
}

HRESULT FolderDouble::CreateViewObject(HWND, REFIID, void** out) {
    *out = nullptr;
    return E_NOTIMPL;
}

HRESULT FolderDouble::GetAttributesOf(UINT, PCUITEMID_CHILD_ARRAY, SFGAOF*) {
    return E_NOTIMPL;
}

HRESULT FolderDouble::GetUIObjectOf(HWND owner, UINT count, PCUITEMID_CHILD_ARRAY items, REFIID riid, UINT* reserved,
                                    void** out) {
    counting::OutsidePlugin outside;
    ++uiCalls;
    uiOwner = owner;
    // Replaced at each call, so the ui fields describe the latest one, while uiCalls adds up.
    uiItems.assign(items, items + count);
    uiAskedForContextMenu = riid == IID_IContextMenu;
    uiReservedNull = reserved == nullptr;
    *out = static_cast<IContextMenu*>(contextMenu);
    if (contextMenu) contextMenu->AddRef();
    return uiResult;
}

HRESULT FolderDouble::GetDisplayNameOf(PCUITEMID_CHILD id, SHGDNF flags, STRRET* out) {
    counting::OutsidePlugin outside;
    // An item is named by the text it was parsed from, as the shell names the
    // items it found as written; a folder's full path without the backslash
    // that ends it, but a drive's with it.
    for (size_t i = 0; i < issued.size(); ++i) {
        // Identifiers are matched by address, not by content: a clone of an issued one ends in
        // E_INVALIDARG.
        if (issued[i] != id) continue;
        std::wstring name = issuedNames[i];
        if (!(flags & SHGDN_INFOLDER) && name.size() > 3 && name.back() == L'\\') name.pop_back();
        out->uType = STRRET_WSTR;
        // From the task allocator, since whoever receives a STRRET_WSTR frees its text with
        // CoTaskMemFree.
        out->pOleStr = static_cast<LPWSTR>(CoTaskMemAlloc((name.size() + 1) * sizeof(wchar_t)));
        if (out->pOleStr == nullptr) return E_OUTOFMEMORY;
        lstrcpyW(out->pOleStr, name.c_str());
        return S_OK;
    }
    return E_INVALIDARG;
}

HRESULT FolderDouble::SetNameOf(HWND, PCUITEMID_CHILD, LPCWSTR, SHGDNF, PITEMID_CHILD* out) {
    if (out) *out = nullptr;
    return E_NOTIMPL;
}

HRESULT FolderDouble::GetClassID(CLSID* clsid) {
    *clsid = CLSID_NULL;
    return E_NOTIMPL;
}

HRESULT FolderDouble::GetCurFolder(PIDLIST_ABSOLUTE* id) {
    counting::OutsidePlugin outside;
    *id = curFolder ? ILClone(curFolder) : nullptr;
    // The caller owns the clone; its address is kept here to be compared with what is freed.
    if (*id) curFolderIssued.push_back(*id);
    return curFolderResult;
}

// ContextMenuDouble

HRESULT ContextMenuDouble::QueryInterface(REFIID riid, void** out) {
    if (riid == IID_IUnknown || riid == IID_IContextMenu) {
        *out = static_cast<IContextMenu*>(this);
    } else if (riid == IID_IContextMenu2 && offersMenu2_) {
        *out = static_cast<IContextMenu2*>(this);
    } else if (riid == IID_IContextMenu3 && offersMenu3_) {
        *out = static_cast<IContextMenu3*>(this);
    } else {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

HRESULT ContextMenuDouble::QueryContextMenu(HMENU hMenu, UINT indexMenu, UINT idCmdFirst, UINT idCmdLast, UINT flags) {
    counting::OutsidePlugin outside;
    queries.push_back({hMenu, indexMenu, idCmdFirst, idCmdLast, flags});
    // The code part of a successful result tells how many command identifiers were used: 0, as no
    // entry is added.
    return MAKE_HRESULT(SEVERITY_SUCCESS, 0, 0);
}

HRESULT ContextMenuDouble::InvokeCommand(CMINVOKECOMMANDINFO* info) {
    {
        counting::OutsidePlugin outside;
        Invocation seen = {};
        // Bounded on both sides: a caller's plain CMINVOKECOMMANDINFO is not read past its end,
        // and a larger cbSize does not overrun seen.info. Fields not received stay zero.
        std::memcpy(&seen.info, info, std::min<size_t>(info->cbSize, sizeof seen.info));
        seen.hasDirectory = seen.info.lpDirectory != nullptr;
        // The texts are copied because the caller's pointers need not outlive the call.
        if (seen.hasDirectory) seen.directory = seen.info.lpDirectory;
        seen.hasDirectoryW = info->cbSize >= sizeof seen.info && seen.info.lpDirectoryW != nullptr;
        if (seen.hasDirectoryW) seen.directoryW = seen.info.lpDirectoryW;
        invocations.push_back(seen);
    }
    // Runs after the block above has closed, so that allocations made by the callback are no
    // longer under OutsidePlugin.
    if (duringInvoke) duringInvoke();
    return invokeResult;
}

HRESULT ContextMenuDouble::GetCommandString(UINT_PTR, UINT, UINT*, CHAR*, UINT) {
    return E_NOTIMPL;
}

HRESULT ContextMenuDouble::HandleMenuMsg(UINT msg, WPARAM wParam, LPARAM lParam) {
    counting::OutsidePlugin outside;
    menuMsgs.push_back({msg, wParam, lParam, false, false});
    return menuMsgResult;
}

HRESULT ContextMenuDouble::HandleMenuMsg2(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    counting::OutsidePlugin outside;
    menuMsgs.push_back({msg, wParam, lParam, true, result != nullptr});
    if (result) *result = menuMsg2Answer;
    return menuMsgResult;
}

// MallocDouble

HRESULT MallocDouble::QueryInterface(REFIID riid, void** out) {
    return Offer<IMalloc>(riid, IID_IMalloc, this, out);
}

void* MallocDouble::Alloc(SIZE_T size) {
    return CoTaskMemAlloc(size);
}

void* MallocDouble::Realloc(void* block, SIZE_T size) {
    return CoTaskMemRealloc(block, size);
}

void MallocDouble::Free(void* block) {
    {
        counting::OutsidePlugin outside;
        // Only the address is noted, before the block is freed; the guard covers this record and
        // not the freeing.
        freed.push_back(block);
    }
    CoTaskMemFree(block);
}

SIZE_T MallocDouble::GetSize(void*) {
    return static_cast<SIZE_T>(-1);
}

int MallocDouble::DidAlloc(void*) {
    // -1 is IMalloc's answer for "cannot tell".
    return -1;
}

ItemIdList* NewItemList(unsigned count, IShellFolder* folder) {
    // Made without OutsidePlugin, since the list stands for one that the program's own code
    // builds.
    ItemIdList* list = new ItemIdList();
    if (folder) {
        // Taken by hand before the pointer is stored, as the list's own reference.
        folder->AddRef();
        *list->folder.Put() = folder;
    }
    for (unsigned i = 0; i < count; ++i) list->items.push_back(NewItemId(g_nextSerial++));
    return list;
}

}  // namespace doubles
