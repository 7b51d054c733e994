#include <windows.h>

#include "explorer_menu.h"
#include "intercept.h"
#include "plugin_state.h"
#include "trace.h"

namespace {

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

}  // namespace

LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    PluginState* state = g_active;
    ExplorerMenu* menu = state->pExplorerMenu;
    if (menu != nullptr && menu->active) {
        if (IsShellMenuMessage(msg, wParam)) return HandleMenuMsg(menu, msg, wParam, lParam);
        if (msg == WM_MENUSELECT) {
            // The shell's entries mean nothing to the host's status bar.
            Trace("WindowProc: WM_MENUSELECT. wp=0x%x, lp=0x%x", wParam, lParam);
            return 0;
        }
    }
    if (msg == WM_NCDESTROY) {
        // The window's last message. The host's procedure goes back in place
        // now, and the plug-in forgets it: unloading later has nothing to put
        // back on a window that no longer exists (its handle may even name
        // another window by then).
        const WNDPROC previous = state->prevWndProc;
        if (reinterpret_cast<WNDPROC>(GetWindowLongW(hwnd, GWL_WNDPROC)) == WindowProc) {
            SetWindowLongW(hwnd, GWL_WNDPROC, reinterpret_cast<LONG>(previous));
        }
        state->prevWndProc = nullptr;
        return CallWindowProcW(previous, hwnd, msg, wParam, lParam);
    }
    return CallWindowProcW(state->prevWndProc, hwnd, msg, wParam, lParam);
}
