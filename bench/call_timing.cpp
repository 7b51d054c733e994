#include "call_timing.h"

#include <commctrl.h>
#include <ole2.h>
#include <shlobj.h>
#include <x86intrin.h>

#include <cstring>

#include "import_patch.h"

namespace bench {

namespace {

struct Click {
    bool recording = false;
    int phase = kToHook;
    unsigned long long marks[kPhases + 1] = {};  // t0, press taken, menu call, idle
    unsigned long long ticks[kPhases][kSlots] = {};
    int calls[kPhases][kSlots] = {};
};

Click g_click;
int g_depth = 0;  // timed calls open on the stack

void Mark(int phase) {
    const unsigned long long now = Ticks();
    // A phase that was skipped (no press mark before the menu call) is empty.
    for (int p = g_click.phase; p < phase; ++p) g_click.marks[p + 1] = now;
    g_click.phase = phase;
}

}  // namespace

unsigned long long Ticks() {
    return __rdtsc();
}

double TicksPerUs() {
    static const double rate = [] {
        const double startUs = NowUs();
        const unsigned long long start = Ticks();
        Sleep(50);
        return static_cast<double>(Ticks() - start) / (NowUs() - startUs);
    }();
    return rate;
}

void BeginClick() {
    TicksPerUs();
    g_click = Click();
    g_click.recording = true;
    g_click.marks[0] = Ticks();
}

void MarkPressTaken() {
    if (g_click.recording && g_click.phase == kToHook) Mark(kToMenuCall);
}

void MarkMenuCall() {
    if (g_click.recording && g_click.phase < kMenuUp) Mark(kMenuUp);
}

void EndClick() {
    if (!g_click.recording) return;
    Mark(kPhases);
    g_click.recording = false;
}

ClickRecord LastClick() {
    ClickRecord record;
    const double perUs = TicksPerUs();
    const bool ended = g_click.phase == kPhases;
    for (int p = 0; p < kPhases; ++p) {
        if (ended) record.phaseUs[p] = static_cast<double>(g_click.marks[p + 1] - g_click.marks[p]) / perUs;
        for (int s = 0; s < kSlots; ++s) {
            record.slotUs[p][s] = static_cast<double>(g_click.ticks[p][s]) / perUs;
            record.calls[p][s] = g_click.calls[p][s];
        }
    }
    return record;
}

Span::Span(Slot slot) : slot_(slot) {
    // The hook's first call on a press that is not passing a message on.
    if (slot != kCallNextHookEx && slot != kCallWindowProc) MarkPressTaken();
    phase_ = g_click.recording ? g_click.phase : -1;
    outermost_ = g_depth++ == 0;
    start_ = Ticks();
}

Span::~Span() {
    unsigned long long end = Ticks();
    --g_depth;
    if (!outermost_ || phase_ < 0 || phase_ >= kPhases) return;
    // A call that the click's end fell into counts up to the end.
    if (g_click.phase == kPhases && g_click.marks[kPhases] < end) end = g_click.marks[kPhases];
    if (end <= start_) return;
    g_click.ticks[phase_][slot_] += end - start_;
    ++g_click.calls[phase_][slot_];
}

void TimeHostCall(const char* function, bool entering) {
    static unsigned long long start = 0;
    static int phase = -1;
    static bool outermost = false;
    if (entering) {
        MarkPressTaken();
        phase = g_click.recording ? g_click.phase : -1;
        outermost = g_depth++ == 0;
        start = Ticks();
        return;
    }
    const unsigned long long end = Ticks();
    --g_depth;
    Slot slot;
    if (std::strcmp(function, "EDA_GetTempWindows") == 0) {
        slot = kGetTempWindows;
    } else if (std::strcmp(function, "EDA_GetAttachPaths") == 0) {
        slot = kGetAttachPaths;
    } else if (std::strcmp(function, "EDA_ReleaseEdmaxBuffer") == 0) {
        slot = kReleaseBuffer;
    } else {
        return;
    }
    if (!outermost || phase < 0 || phase >= kPhases || end <= start) return;
    g_click.ticks[phase][slot] += end - start;
    ++g_click.calls[phase][slot];
}

namespace {

// The plug-in's imports, each timed into its slot. The real function is
// what the import table held before the first patch.
#define TIMED_IMPORT(slot, Ret, name, params, args) \
    Ret(WINAPI* real_##name) params = nullptr;      \
    Ret WINAPI Timed_##name params {                \
        Span span(slot);                            \
        return real_##name args;                    \
    }

TIMED_IMPORT(kGetCursorPos, BOOL, GetCursorPos, (LPPOINT pt), (pt))
TIMED_IMPORT(kWindowFromPoint, HWND, WindowFromPoint, (POINT pt), (pt))
TIMED_IMPORT(kOleInitialize, HRESULT, OleInitialize, (LPVOID reserved), (reserved))
TIMED_IMPORT(kSHGetMalloc, HRESULT, SHGetMalloc, (IMalloc * *allocator), (allocator))
TIMED_IMPORT(kLstrlenA, int, lstrlenA, (LPCSTR text), (text))
TIMED_IMPORT(kLstrlenW, int, lstrlenW, (LPCWSTR text), (text))
TIMED_IMPORT(kMultiByteToWideChar, int, MultiByteToWideChar,
             (UINT codePage, DWORD flags, LPCCH in, int inLength, LPWSTR out, int outLength),
             (codePage, flags, in, inLength, out, outLength))
TIMED_IMPORT(kCompareStringOrdinal, int, CompareStringOrdinal,
             (LPCWCH one, int oneLength, LPCWCH two, int twoLength, BOOL ignoreCase),
             (one, oneLength, two, twoLength, ignoreCase))
TIMED_IMPORT(kHeap, LPVOID, HeapAlloc, (HANDLE heap, DWORD flags, SIZE_T size), (heap, flags, size))
TIMED_IMPORT(kHeap, BOOL, HeapFree, (HANDLE heap, DWORD flags, LPVOID block), (heap, flags, block))
TIMED_IMPORT(kCreatePopupMenu, HMENU, CreatePopupMenu, (), ())
TIMED_IMPORT(kCallNextHookEx, LRESULT, CallNextHookEx, (HHOOK hook, int code, WPARAM wParam, LPARAM lParam),
             (hook, code, wParam, lParam))
TIMED_IMPORT(kCallWindowProc, LRESULT, CallWindowProcW,
             (WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam), (proc, hwnd, msg, wParam, lParam))
TIMED_IMPORT(kCallWindowProc, LRESULT, CallWindowProcA,
             (WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam), (proc, hwnd, msg, wParam, lParam))
TIMED_IMPORT(kOtherSystem, SHORT, GetKeyState, (int key), (key))
TIMED_IMPORT(kOtherSystem, int, GetClassNameW, (HWND hwnd, LPWSTR name, int size), (hwnd, name, size))
TIMED_IMPORT(kGetMenuItemCount, int, GetMenuItemCount, (HMENU menu), (menu))
TIMED_IMPORT(kOtherSystem, BOOL, ScreenToClient, (HWND hwnd, LPPOINT pt), (hwnd, pt))

#undef TIMED_IMPORT

// Timed into the slot of its message.
LRESULT(WINAPI* real_SendMessageW)(HWND, UINT, WPARAM, LPARAM) = nullptr;
LRESULT WINAPI Timed_SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Span span(msg == LVM_HITTEST        ? kListHitTest
              : msg == LVM_GETITEMSTATE ? kListGetItemState
              : msg == LVM_SETITEMSTATE ? kListSetItemState
                                        : kSendMessage);
    return real_SendMessageW(hwnd, msg, wParam, lParam);
}

// Not timed: the menu's modal loop runs inside it.
BOOL(WINAPI* real_TrackPopupMenu)(HMENU, UINT, int, int, int, HWND, const RECT*) = nullptr;
BOOL WINAPI Timed_TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* rect) {
    MarkMenuCall();
    return real_TrackPopupMenu(menu, flags, x, y, reserved, owner, rect);
}

struct Import {
    const char* dll;
    const char* name;
    void* timed;
    void** real;
};

#define IMPORT(dll, name) \
    { dll, #name, reinterpret_cast<void*>(Timed_##name), reinterpret_cast<void**>(&real_##name) }

const Import kImports[] = {
    IMPORT("user32.dll", GetCursorPos),
    IMPORT("user32.dll", WindowFromPoint),
    IMPORT("user32.dll", TrackPopupMenu),
    IMPORT("user32.dll", CreatePopupMenu),
    IMPORT("user32.dll", GetMenuItemCount),
    IMPORT("user32.dll", CallNextHookEx),
    IMPORT("user32.dll", CallWindowProcW),
    IMPORT("user32.dll", CallWindowProcA),
    IMPORT("user32.dll", GetKeyState),
    IMPORT("user32.dll", GetClassNameW),
    IMPORT("user32.dll", SendMessageW),
    IMPORT("user32.dll", ScreenToClient),
    IMPORT("ole32.dll", OleInitialize),
    IMPORT("shell32.dll", SHGetMalloc),
    IMPORT("kernel32.dll", lstrlenA),
    IMPORT("kernel32.dll", lstrlenW),
    IMPORT("kernel32.dll", MultiByteToWideChar),
    IMPORT("kernel32.dll", CompareStringOrdinal),
    IMPORT("kernel32.dll", HeapAlloc),
    IMPORT("kernel32.dll", HeapFree),
};

#undef IMPORT

}  // namespace

bool TimePluginImports(HMODULE plugin) {
    bool menuCall = false;
    for (const Import& import : kImports) {
        // A call that the plug-in does not import is one it does not make.
        void* previous = PatchImport(plugin, import.dll, import.name, import.timed);
        if (previous && *import.real == nullptr && previous != import.timed) *import.real = previous;
        if (previous && import.real == reinterpret_cast<void**>(&real_TrackPopupMenu)) menuCall = true;
    }
    return menuCall;
}

namespace {

// The shell's methods, each timed into its slot. Each class's table is
// patched once; the real method is what the table held.
#define TIMED_METHOD(slot, Ret, name, params, args)       \
    Ret(STDMETHODCALLTYPE* real_##name) params = nullptr; \
    Ret STDMETHODCALLTYPE Timed_##name params {           \
        Span span(slot);                                  \
        return real_##name args;                          \
    }

TIMED_METHOD(kDesktopParse, HRESULT, DesktopParse,
             (IShellFolder * self, HWND owner, IBindCtx* context, LPWSTR name, ULONG* eaten, PIDLIST_RELATIVE* id,
              ULONG* attributes),
             (self, owner, context, name, eaten, id, attributes))
TIMED_METHOD(kDesktopBind, HRESULT, DesktopBind,
             (IShellFolder * self, PCUIDLIST_RELATIVE id, IBindCtx* context, REFIID riid, void** out),
             (self, id, context, riid, out))
TIMED_METHOD(kFolderParse, HRESULT, FolderParse,
             (IShellFolder * self, HWND owner, IBindCtx* context, LPWSTR name, ULONG* eaten, PIDLIST_RELATIVE* id,
              ULONG* attributes),
             (self, owner, context, name, eaten, id, attributes))
TIMED_METHOD(kShellRelease, ULONG, FolderRelease, (IShellFolder * self), (self))
TIMED_METHOD(kGetUIObjectOf, HRESULT, GetUIObjectOf,
             (IShellFolder * self, HWND owner, UINT count, PCUITEMID_CHILD_ARRAY items, REFIID riid, UINT* reserved,
              void** out),
             (self, owner, count, items, riid, reserved, out))
TIMED_METHOD(kMenuQueryInterface, HRESULT, MenuQueryInterface, (IContextMenu * self, REFIID riid, void** out),
             (self, riid, out))
TIMED_METHOD(kShellRelease, ULONG, MenuRelease, (IContextMenu * self), (self))
TIMED_METHOD(kQueryContextMenu, HRESULT, QueryContextMenu,
             (IContextMenu * self, HMENU menu, UINT index, UINT first, UINT last, UINT flags),
             (self, menu, index, first, last, flags))
TIMED_METHOD(kShellFree, void, MallocFree, (IMalloc * self, void* block), (self, block))

#undef TIMED_METHOD

// Slots of the tables: IUnknown's three, then the interface's own.
const int kQueryInterfaceSlot = 0;
const int kReleaseSlot = 2;
const int kParseDisplayNameSlot = 3;
const int kBindToObjectSlot = 5;
const int kGetUIObjectOfSlot = 10;
const int kQueryContextMenuSlot = 3;
const int kFreeSlot = 5;

template <class Method>
void PatchOnce(void* object, int slot, Method timed, Method* real) {
    void* previous = PatchInterfaceSlot(object, slot, reinterpret_cast<void*>(timed));
    if (previous != reinterpret_cast<void*>(timed)) *real = reinterpret_cast<Method>(previous);
}

}  // namespace

bool TimeShellObjects(const std::wstring& path) {
    static bool done = false;
    if (done) return true;
    const size_t slash = path.rfind(L'\\');
    if (slash == std::wstring::npos) return false;
    std::wstring directory = path.substr(0, slash + 1);
    std::wstring name = path.substr(slash + 1);

    IShellFolder* desktop = nullptr;
    IMalloc* allocator = nullptr;
    SHGetDesktopFolder(&desktop);
    SHGetMalloc(&allocator);
    if (desktop == nullptr || allocator == nullptr) return false;
    LPITEMIDLIST directoryId = nullptr;
    ULONG eaten = 0;
    IShellFolder* folder = nullptr;
    if (desktop->ParseDisplayName(nullptr, nullptr, &directory[0], &eaten, &directoryId, nullptr) == S_OK) {
        desktop->BindToObject(directoryId, nullptr, IID_IShellFolder, reinterpret_cast<void**>(&folder));
        allocator->Free(directoryId);
    }
    LPITEMIDLIST id = nullptr;
    IContextMenu* menu = nullptr;
    IContextMenu2* menu2 = nullptr;
    if (folder && folder->ParseDisplayName(nullptr, nullptr, &name[0], &eaten, &id, nullptr) == S_OK && id) {
        LPCITEMIDLIST ids[] = {id};
        folder->GetUIObjectOf(nullptr, 1, ids, IID_IContextMenu, nullptr, reinterpret_cast<void**>(&menu));
    }
    if (menu) menu->QueryInterface(IID_IContextMenu2, reinterpret_cast<void**>(&menu2));
    const bool all = folder && menu && menu2 && *reinterpret_cast<void**>(folder) != *reinterpret_cast<void**>(desktop);
    if (all) {
        PatchOnce(desktop, kParseDisplayNameSlot, Timed_DesktopParse, &real_DesktopParse);
        PatchOnce(desktop, kBindToObjectSlot, Timed_DesktopBind, &real_DesktopBind);
        PatchOnce(folder, kParseDisplayNameSlot, Timed_FolderParse, &real_FolderParse);
        PatchOnce(folder, kGetUIObjectOfSlot, Timed_GetUIObjectOf, &real_GetUIObjectOf);
        PatchOnce(folder, kReleaseSlot, Timed_FolderRelease, &real_FolderRelease);
        PatchOnce(menu, kQueryInterfaceSlot, Timed_MenuQueryInterface, &real_MenuQueryInterface);
        PatchOnce(menu, kQueryContextMenuSlot, Timed_QueryContextMenu, &real_QueryContextMenu);
        PatchOnce(menu, kReleaseSlot, Timed_MenuRelease, &real_MenuRelease);
        // IContextMenu2 of another table would take the calls made through it
        // past the timing: only one table is supported.
        PatchOnce(allocator, kFreeSlot, Timed_MallocFree, &real_MallocFree);
    }
    const bool oneMenuTable = menu2 && *reinterpret_cast<void**>(menu2) == *reinterpret_cast<void**>(menu);
    if (menu2) menu2->Release();
    if (menu) menu->Release();
    if (id) allocator->Free(id);
    if (folder) folder->Release();
    allocator->Release();
    desktop->Release();
    done = all && oneMenuTable;
    return done;
}

}  // namespace bench
