// The main window's subclass. Its procedure is the relay (window_relay.cpp),
// which hands the window's messages straight to the host's procedure: the
// plug-in's code is under a message of the host only while the plug-in's own
// menu is up, when the relay's switch routes every message through
// WindowProc. So a host that unloads the plug-in from one of its own
// handlers does not return into code that has gone.

#include <windows.h>

#include "explorer_menu.h"
#include "main_window.h"
#include "plugin_state.h"
#include "trace.h"
#include "window_relay.h"

namespace {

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
    return state->pRelay != nullptr && CurrentProc(state->hwnd, state->unicode) == RelayProc(state->pRelay);
}

LRESULT PassOn(const PluginState* state, WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return state->unicode ? CallWindowProcW(proc, hwnd, msg, wParam, lParam)
                          : CallWindowProcA(proc, hwnd, msg, wParam, lParam);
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

// The window's last message, told by the relay before the host's procedure
// gets it. The host's procedure goes back in place now (unless a later
// subclass sits above the relay), and the plug-in forgets the window:
// unloading later has nothing to put back on a window that no longer exists
// (its handle may even name another window by then).
void CALLBACK OnMainWindowEnd(HWND hwnd) {
    PluginState* state = g_boundPlugin;
    if (RelayOnTop(state)) SetProc(hwnd, state->unicode, reinterpret_cast<const void*>(state->prevWndProc));
    state->prevWndProc = nullptr;
}

}  // namespace

void SubclassMainWindow(PluginState* state) {
    const HWND hwnd = state->hwnd;
    // An ANSI window keeps its ANSI messages: the relay is installed, and
    // passes messages on, with the window's own character set.
    const bool unicode = IsWindowUnicode(hwnd) != FALSE;
    const WNDPROC previous = CurrentProc(hwnd, unicode);
    if (previous == nullptr) return;  // no window
    WindowRelay* relay = NewWindowRelay(previous, WindowProc, unicode, OnMainWindowEnd);
    if (relay == nullptr) return;  // no memory: the window stays the host's alone
    // In place before the relay can first run.
    state->prevWndProc = previous;
    state->unicode = unicode;
    state->pRelay = relay;
    if (SetProc(hwnd, unicode, reinterpret_cast<const void*>(RelayProc(relay))) == 0) {
        state->prevWndProc = nullptr;
        state->pRelay = nullptr;
        FreeWindowRelay(relay);
    }
}

void UnsubclassMainWindow(PluginState* state) {
    WindowRelay* relay = state->pRelay;
    if (relay == nullptr) return;
    state->pRelay = nullptr;
    if (state->prevWndProc != nullptr) {
        if (CurrentProc(state->hwnd, state->unicode) != RelayProc(relay)) {
            // A later subclass holds the relay as its previous procedure:
            // the relay stays with the window for good (its pages are never
            // freed), passing everything straight to the host's procedure.
            LeaveToHost(relay);
            return;
        }
        SetProc(state->hwnd, state->unicode, reinterpret_cast<const void*>(state->prevWndProc));
    }
    FreeWindowRelay(relay);
}

ShellMenuRoute::ShellMenuRoute(WindowRelay* relay) : relay_(relay) {
    if (relay_) RouteToSubclass(relay_, true);
}

ShellMenuRoute::ShellMenuRoute(PluginState& state) : ShellMenuRoute(state.pRelay) {}

ShellMenuRoute::~ShellMenuRoute() {
    if (relay_) RouteToSubclass(relay_, false);
}

// Reached only while the relay's switch is on: from TrackPopupMenu's call
// until it returns.
LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    PluginState* state = g_boundPlugin;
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
    return PassOn(state, state->prevWndProc, hwnd, msg, wParam, lParam);
}
