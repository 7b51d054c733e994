#include <windows.h>

#include <cstring>

#include "explorer_menu.h"
#include "intercept.h"
#include "plugin_state.h"
#include "trace.h"

// The main window's procedure while it is subclassed is not WindowProc itself
// but a relay: four instructions in pages of their own, which outlive the
// plug-in's code. A subclass that another plug-in installs after ours keeps
// the relay's address as "its previous procedure". When the plug-in is
// unloaded under such a subclass, the relay stays and hands every message to
// the host's procedure, so that the chain holds and the later subclass may
// still restore what it replaced.
struct WindowRelay {
    // The relay's code, the first page:
    //   pop  eax                          ; the caller's return address
    //   push dword ptr [target]           ; one more argument, in front
    //   push eax
    //   jmp  dword ptr [callWindowProc]
    // so that CallWindowProc(target, hwnd, msg, wParam, lParam) runs and
    // returns to the caller, taking the four arguments and its own off the
    // stack.
    unsigned char code[16];
};

namespace {

// The relay's data, the second page (writable; the code's page is not).
struct RelayData {
    WNDPROC target;          // WindowProc while loaded; the host's procedure after
    FARPROC callWindowProc;  // user32's CallWindowProcW or CallWindowProcA
};

DWORD PageSize() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
}

RelayData* DataOf(WindowRelay* relay) {
    return reinterpret_cast<RelayData*>(reinterpret_cast<char*>(relay) + PageSize());
}

// A relay to target, calling on with the window's own character set.
WindowRelay* NewRelay(WNDPROC target, bool unicode) {
    static_assert(sizeof(void*) == 4, "the relay's code is 32-bit x86 code");
    const FARPROC callWindowProc =
        GetProcAddress(GetModuleHandleW(L"user32.dll"), unicode ? "CallWindowProcW" : "CallWindowProcA");
    if (callWindowProc == nullptr) return nullptr;
    const DWORD page = PageSize();
    void* pages = VirtualAlloc(nullptr, 2 * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (pages == nullptr) return nullptr;
    WindowRelay* relay = static_cast<WindowRelay*>(pages);
    RelayData* data = DataOf(relay);
    data->target = target;
    data->callWindowProc = callWindowProc;

    const DWORD targetCell = reinterpret_cast<DWORD>(&data->target);
    const DWORD callCell = reinterpret_cast<DWORD>(&data->callWindowProc);
    unsigned char* code = relay->code;
    *code++ = 0x58;  // pop eax
    *code++ = 0xFF;  // push dword ptr [targetCell]
    *code++ = 0x35;
    std::memcpy(code, &targetCell, 4);
    code += 4;
    *code++ = 0x50;  // push eax
    *code++ = 0xFF;  // jmp dword ptr [callCell]
    *code++ = 0x25;
    std::memcpy(code, &callCell, 4);

    DWORD old = 0;
    if (!VirtualProtect(relay, page, PAGE_EXECUTE_READ, &old)) {
        VirtualFree(pages, 0, MEM_RELEASE);
        return nullptr;
    }
    FlushInstructionCache(GetCurrentProcess(), relay, sizeof relay->code);
    return relay;
}

void FreeRelay(WindowRelay* relay) {
    VirtualFree(relay, 0, MEM_RELEASE);
}

WNDPROC CurrentProc(HWND hwnd, bool unicode) {
    return reinterpret_cast<WNDPROC>(unicode ? GetWindowLongW(hwnd, GWL_WNDPROC) : GetWindowLongA(hwnd, GWL_WNDPROC));
}

LONG SetProc(HWND hwnd, bool unicode, const void* proc) {
    const LONG value = reinterpret_cast<LONG>(proc);
    return unicode ? SetWindowLongW(hwnd, GWL_WNDPROC, value) : SetWindowLongA(hwnd, GWL_WNDPROC, value);
}

// Read with the character set the relay was installed with, the window's
// procedure is the relay exactly when no later subclass sits above it.
bool RelayOnTop(const PluginState* state) {
    return state->pRelay != nullptr &&
           CurrentProc(state->hwnd, state->unicode) == reinterpret_cast<WNDPROC>(state->pRelay->code);
}

LRESULT PassOn(const PluginState* state, WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return state->unicode ? CallWindowProcW(proc, hwnd, msg, wParam, lParam)
                          : CallWindowProcA(proc, hwnd, msg, wParam, lParam);
}

// The messages the shell needs while its menu is up. WM_DRAWITEM and
// WM_MEASUREITEM belong to a menu only when wParam is 0; otherwise they are
// a control's and stay the host's.
bool IsShellMenuMessage(UINT msg, WPARAM wParam) {
    switch (msg) {
        case WM_DRAWITEM:
        case WM_MEASUREITEM:
            return wParam == 0;
        case WM_INITMENUPOPUP:
        case WM_MENUCHAR:
            return true;
        default:
            return false;
    }
}

// The messages that the menu's loop sends about the entry under the mouse or
// the keyboard, which while the shell's menu is up is one of the shell's:
// their identifiers and positions would name the host's own commands, which
// use the same numbers. They are answered as a window that takes no part
// answers them: the menu goes on, no help is shown, no object is offered for
// a drag. WM_COMMAND and WM_MENUCOMMAND are not among them: TrackPopupMenu
// with TPM_RETURNCMD sends neither, so any that arrives meanwhile is the
// host's own (posted before the menu came up).
bool IsAboutAShellEntry(UINT msg, LPARAM lParam) {
    switch (msg) {
        case WM_MENUSELECT:
        case WM_MENURBUTTONUP:
        case WM_MENUDRAG:
        case WM_MENUGETOBJECT:
            return true;
        case WM_HELP:
            // F1 on an entry; help asked for a window stays the host's.
            return lParam != 0 && reinterpret_cast<const HELPINFO*>(lParam)->iContextType == HELPINFO_MENUITEM;
        default:
            return false;
    }
}

// WM_MENUCHAR reaches an ANSI window with its character in the ANSI code
// page, but the shell's handlers compare it with their own UTF-16 mnemonics:
// a character of one byte goes to them as UTF-16, as a Unicode window gets
// it. Anything else is passed as it came.
WPARAM MenuCharForTheShell(const PluginState* state, WPARAM wParam) {
    const WORD ansi = LOWORD(wParam);
    if (state->unicode || ansi < 0x80 || ansi > 0xFF) return wParam;
    const char byte = static_cast<char>(ansi);
    wchar_t wide = 0;
    if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, &byte, 1, &wide, 1) != 1) return wParam;
    return MAKEWPARAM(wide, HIWORD(wParam));
}

}  // namespace

void SubclassMainWindow(PluginState* state) {
    const HWND hwnd = state->hwnd;
    // An ANSI window keeps its ANSI messages: the relay is installed, and
    // passes messages on, with the window's own character set.
    const bool unicode = IsWindowUnicode(hwnd) != FALSE;
    const WNDPROC previous = CurrentProc(hwnd, unicode);
    if (previous == nullptr) return;  // no window
    WindowRelay* relay = NewRelay(WindowProc, unicode);
    if (relay == nullptr) return;  // no memory: the window stays the host's alone
    // In place before WindowProc can first run.
    state->prevWndProc = previous;
    state->unicode = unicode;
    state->pRelay = relay;
    if (SetProc(hwnd, unicode, relay->code) == 0) {
        state->prevWndProc = nullptr;
        state->pRelay = nullptr;
        FreeRelay(relay);
    }
}

void UnsubclassMainWindow(PluginState* state) {
    WindowRelay* relay = state->pRelay;
    if (relay == nullptr) return;
    state->pRelay = nullptr;
    if (state->prevWndProc != nullptr) {
        if (CurrentProc(state->hwnd, state->unicode) != reinterpret_cast<WNDPROC>(relay->code)) {
            // A later subclass holds the relay as its previous procedure:
            // the relay stays with the window for good (its pages are never
            // freed), passing everything straight to the host's procedure.
            DataOf(relay)->target = state->prevWndProc;
            return;
        }
        SetProc(state->hwnd, state->unicode, reinterpret_cast<const void*>(state->prevWndProc));
    }
    FreeRelay(relay);
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    PluginState* state = g_active;
    ExplorerMenu* menu = state->pExplorerMenu;
    if (menu != nullptr && menu->active) {
        if (IsShellMenuMessage(msg, wParam)) {
            if (msg == WM_MENUCHAR) wParam = MenuCharForTheShell(state, wParam);
            return HandleMenuMsg(menu, msg, wParam, lParam);
        }
        if (IsAboutAShellEntry(msg, lParam)) {
            // The shell's entries mean nothing to the host's status bar or
            // its help.
            if (msg == WM_MENUSELECT) Trace("WindowProc: WM_MENUSELECT. wp=0x%x, lp=0x%x", wParam, lParam);
            return msg == WM_HELP ? TRUE : 0;
        }
    }
    if (msg == WM_NCDESTROY) {
        // The window's last message. The host's procedure goes back in place
        // now (unless a later subclass sits above the relay), and the plug-in
        // forgets it: unloading later has nothing to put back on a window that
        // no longer exists (its handle may even name another window by then).
        const WNDPROC previous = state->prevWndProc;
        if (RelayOnTop(state)) SetProc(hwnd, state->unicode, reinterpret_cast<const void*>(previous));
        state->prevWndProc = nullptr;
        return PassOn(state, previous, hwnd, msg, wParam, lParam);
    }
    return PassOn(state, state->prevWndProc, hwnd, msg, wParam, lParam);
}
