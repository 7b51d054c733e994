#pragma once

// Hand-written stand-ins for the shell's COM objects, for what the real shell
// cannot be made to do: fail a call, hand back a chosen result, or show what
// it was given. Each records only what the tests look at: the calls it got,
// its references, the identifiers it handed out or freed. The test owns every
// double; a double's reference count starts at 0 and is never used to free it.
// What a double allocates stands for the shell's own allocations, which never
// come from the program's operator new: it is made outside the plug-in's
// counted allocations.

#include <windows.h>
#include <shlobj.h>

#include <functional>
#include <string>
#include <vector>

#include "item_list.h"

namespace doubles {

// Names of the doubles whose Release was called, in call order; shared by all.
std::vector<std::string>& ReleaseLog();

// A new shell item identifier of one item, from the task allocator (as the
// shell allocates its identifiers); serial makes its bytes distinct.
LPITEMIDLIST NewItemId(unsigned serial);

// Reference counting shared by the doubles.
class Counted {
public:
    explicit Counted(std::string name) : name_(std::move(name)) {}
    LONG Refs() const { return refs_; }
    const std::string& Name() const { return name_; }

protected:
    ULONG DoAddRef() { return ++refs_; }
    ULONG DoRelease();

private:
    std::string name_;
    LONG refs_ = 0;
};

class ContextMenuDouble;

// An IShellFolder: ParseDisplayName knows the names it is told to (or all),
// BindToObject hands out a given folder, GetUIObjectOf a given context menu.
// It offers IPersistFolder2 only when asked to, as folders outside the file
// system may not.
class FolderDouble : public IShellFolder, public IPersistFolder2, public Counted {
public:
    explicit FolderDouble(std::string name) : Counted(std::move(name)) {}

    // ParseDisplayName: with knowsEveryName, every name gets a new identifier;
    // else only those in knownNames. parseResult is returned for a known name
    // (an identifier is handed out whatever it is).
    bool knowsEveryName = true;
    std::vector<std::wstring> knownNames;
    // With canonicalisesPaths, a name is known when its canonical form is,
    // as Windows' path handling makes it (C:\T\..\U\ is C:\U\):
    // a desktop that follows "..", "." and forward slashes.
    bool canonicalisesPaths = false;
    HRESULT parseResult = S_OK;
    std::vector<std::wstring> parsedNames;  // every name received, in order
    std::vector<LPITEMIDLIST> issued;       // every identifier handed out
    std::vector<unsigned> issuedSerials;    // and its allocation's serial (spy::SerialOf)
    std::vector<std::wstring> issuedNames;  // and the name it was parsed by, which names it

    // BindToObject: hands out boundFolder (with a reference) and bindResult.
    FolderDouble* boundFolder = nullptr;
    HRESULT bindResult = S_OK;
    std::vector<LPCITEMIDLIST> boundIds;  // the identifiers asked to bind
    bool boundAsShellFolder = true;       // every bind asked for IShellFolder

    // GetUIObjectOf: hands out contextMenu (with a reference) and uiResult.
    ContextMenuDouble* contextMenu = nullptr;
    HRESULT uiResult = S_OK;
    int uiCalls = 0;
    HWND uiOwner = nullptr;
    std::vector<LPCITEMIDLIST> uiItems;
    bool uiAskedForContextMenu = false;
    bool uiReservedNull = false;

    // IPersistFolder2, offered with offersPersistFolder2: GetCurFolder hands
    // out a copy of curFolder (an absolute identifier the test owns; null
    // gives none) and curFolderResult.
    bool offersPersistFolder2 = false;
    LPCITEMIDLIST curFolder = nullptr;
    HRESULT curFolderResult = S_OK;
    std::vector<LPITEMIDLIST> curFolderIssued;  // every copy handed out

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return DoAddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return DoRelease(); }
    // IShellFolder
    HRESULT STDMETHODCALLTYPE ParseDisplayName(HWND, IBindCtx*, LPWSTR name, ULONG* eaten, PIDLIST_RELATIVE* id,
                                               ULONG* attributes) override;
    HRESULT STDMETHODCALLTYPE EnumObjects(HWND, SHCONTF, IEnumIDList** out) override;
    HRESULT STDMETHODCALLTYPE BindToObject(PCUIDLIST_RELATIVE id, IBindCtx*, REFIID riid, void** out) override;
    HRESULT STDMETHODCALLTYPE BindToStorage(PCUIDLIST_RELATIVE, IBindCtx*, REFIID, void** out) override;
    HRESULT STDMETHODCALLTYPE CompareIDs(LPARAM, PCUIDLIST_RELATIVE, PCUIDLIST_RELATIVE) override;
    HRESULT STDMETHODCALLTYPE CreateViewObject(HWND, REFIID, void** out) override;
    HRESULT STDMETHODCALLTYPE GetAttributesOf(UINT, PCUITEMID_CHILD_ARRAY, SFGAOF*) override;
    HRESULT STDMETHODCALLTYPE GetUIObjectOf(HWND owner, UINT count, PCUITEMID_CHILD_ARRAY items, REFIID riid,
                                            UINT* reserved, void** out) override;
    HRESULT STDMETHODCALLTYPE GetDisplayNameOf(PCUITEMID_CHILD, SHGDNF, STRRET*) override;
    HRESULT STDMETHODCALLTYPE SetNameOf(HWND, PCUITEMID_CHILD, LPCWSTR, SHGDNF, PITEMID_CHILD* out) override;
    // IPersistFolder2
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override;
    HRESULT STDMETHODCALLTYPE Initialize(PCIDLIST_ABSOLUTE) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCurFolder(PIDLIST_ABSOLUTE* id) override;
};

// An IContextMenu that offers IContextMenu2, and IContextMenu3, through
// QueryInterface only when asked to. Calls that arrive through any interface
// are recorded alike, so a call made through a missing one would show.
class ContextMenuDouble : public IContextMenu3, public Counted {
public:
    ContextMenuDouble(std::string name, bool offersMenu2, bool offersMenu3 = false)
        : Counted(std::move(name)), offersMenu2_(offersMenu2), offersMenu3_(offersMenu3) {}

    struct Query {
        HMENU hMenu;
        UINT indexMenu;
        UINT idCmdFirst;
        UINT idCmdLast;
        UINT flags;
    };
    struct MenuMsg {
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
        bool second;       // came through HandleMenuMsg2
        bool resultPlace;  // HandleMenuMsg2 was given a place for its result
    };

    // What InvokeCommand received: the structure, as long as its cbSize
    // says (the rest zero), and the texts that it pointed at then.
    struct Invocation {
        CMINVOKECOMMANDINFOEX info;
        bool hasDirectory, hasDirectoryW;
        std::string directory;
        std::wstring directoryW;
    };

    std::vector<Query> queries;
    std::vector<Invocation> invocations;
    std::vector<MenuMsg> menuMsgs;
    HRESULT invokeResult = S_OK;
    HRESULT menuMsgResult = S_OK;  // of HandleMenuMsg and HandleMenuMsg2
    LRESULT menuMsg2Answer = 0;    // what HandleMenuMsg2 puts in its result
    // Runs inside InvokeCommand, as the shell's own message loop would.
    std::function<void()> duringInvoke;

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return DoAddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return DoRelease(); }
    // IContextMenu
    HRESULT STDMETHODCALLTYPE QueryContextMenu(HMENU hMenu, UINT indexMenu, UINT idCmdFirst, UINT idCmdLast,
                                               UINT flags) override;
    HRESULT STDMETHODCALLTYPE InvokeCommand(CMINVOKECOMMANDINFO* info) override;
    HRESULT STDMETHODCALLTYPE GetCommandString(UINT_PTR, UINT, UINT*, CHAR*, UINT) override;
    // IContextMenu2
    HRESULT STDMETHODCALLTYPE HandleMenuMsg(UINT msg, WPARAM wParam, LPARAM lParam) override;
    // IContextMenu3
    HRESULT STDMETHODCALLTYPE HandleMenuMsg2(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    bool offersMenu2_;
    bool offersMenu3_;
};

// An IMalloc that records what it frees and hands the blocks on to the task
// allocator (which allocated them).
class MallocDouble : public IMalloc, public Counted {
public:
    explicit MallocDouble(std::string name) : Counted(std::move(name)) {}

    std::vector<void*> freed;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return DoAddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return DoRelease(); }
    void* STDMETHODCALLTYPE Alloc(SIZE_T size) override;
    void* STDMETHODCALLTYPE Realloc(void* block, SIZE_T size) override;
    void STDMETHODCALLTYPE Free(void* block) override;
    SIZE_T STDMETHODCALLTYPE GetSize(void* block) override;
    int STDMETHODCALLTYPE DidAlloc(void* block) override;
    void STDMETHODCALLTYPE HeapMinimize() override {}
};

// An ItemIdList of count new identifiers, as BuildItemList would hand it out;
// freed with FreeItemList.
// The list holds a reference of its own on folder, when one is given.
ItemIdList* NewItemList(unsigned count, IShellFolder* folder = nullptr);

}  // namespace doubles
