#pragma once

// Hand-written stand-ins for the shell's COM objects, for what the real shell
// cannot be made to do: fail a call, hand back a chosen result, or show what
// it was given. Each records only what the tests look at: the calls it got,
// its references, the identifiers it handed out or freed. The test owns every
// double; a double's reference count starts at 0 and is never used to free it.

#include <windows.h>
#include <shlobj.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "item_list.h"

namespace doubles {

// Depth of calls into the doubles. Allocations made there stand for the
// shell's own, which never come from the program's operator new, so an
// allocation-failing operator new leaves them alone.
extern int g_insideDouble;

struct InsideDouble {
    InsideDouble() { ++g_insideDouble; }
    ~InsideDouble() { --g_insideDouble; }
};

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
class FolderDouble : public IShellFolder, public Counted {
public:
    explicit FolderDouble(std::string name) : Counted(std::move(name)) {}

    // ParseDisplayName: with knowsEveryName, every name gets a new identifier;
    // else only those in knownNames. parseResult is returned for a known name
    // (an identifier is handed out whatever it is).
    bool knowsEveryName = true;
    std::vector<std::wstring> knownNames;
    HRESULT parseResult = S_OK;
    std::vector<std::wstring> parsedNames;  // every name received, in order
    std::vector<LPITEMIDLIST> issued;       // every identifier handed out
    std::vector<unsigned> issuedSerials;    // and its allocation's serial (TaskAllocatorSpy)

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

    std::vector<Query> queries;
    std::vector<CMINVOKECOMMANDINFO> invocations;  // copied as received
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

// A spy on the task allocator (the one SHGetMalloc hands out), registered once
// for the program's life: it counts how often each block is freed. A freed
// block's address may come back from a later allocation, so each allocation
// gets a serial that tells it apart.
class TaskAllocatorSpy : public IMallocSpy {
public:
    // The program's one spy, registered on first use.
    static TaskAllocatorSpy& Get();

    void ClearFrees() { freed_.clear(); }
    // Frees of the address since ClearFrees.
    int TimesFreed(const void* block) const;
    // Frees of the one allocation with that serial.
    int TimesFreed(const void* block, unsigned serial) const;
    // The serial of the allocation that the address now holds; 0 if unknown.
    unsigned SerialOf(const void* block) const;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    SIZE_T STDMETHODCALLTYPE PreAlloc(SIZE_T size) override { return size; }
    void* STDMETHODCALLTYPE PostAlloc(void* actual) override;
    void* STDMETHODCALLTYPE PreFree(void* request, BOOL spied) override;
    void STDMETHODCALLTYPE PostFree(BOOL) override {}
    SIZE_T STDMETHODCALLTYPE PreRealloc(void* request, SIZE_T size, void** newRequest, BOOL) override;
    void* STDMETHODCALLTYPE PostRealloc(void* actual, BOOL) override;
    void* STDMETHODCALLTYPE PreGetSize(void* request, BOOL) override { return request; }
    SIZE_T STDMETHODCALLTYPE PostGetSize(SIZE_T size, BOOL) override { return size; }
    void* STDMETHODCALLTYPE PreDidAlloc(void* request, BOOL) override { return request; }
    int STDMETHODCALLTYPE PostDidAlloc(void*, BOOL, int actual) override { return actual; }
    void STDMETHODCALLTYPE PreHeapMinimize() override {}
    void STDMETHODCALLTYPE PostHeapMinimize() override {}

private:
    struct Freed {
        const void* block;
        unsigned serial;
    };
    TaskAllocatorSpy() = default;
    std::map<const void*, unsigned> serials_;
    unsigned nextSerial_ = 1;
    std::vector<Freed> freed_;
};

// An ItemIdList of count new identifiers, as BuildItemList would hand it out;
// freed with FreeItemList.
ItemIdList* NewItemList(unsigned count);

}  // namespace doubles
