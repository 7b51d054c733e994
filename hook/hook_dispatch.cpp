// The hook's dispatch: which messages leaving the host's queue the plug-in
// takes, and which of them start a click on an attachment list.

#include <windows.h>
#include <commctrl.h>

#include "hook.h"
#include "host_api.h"
#include "key_menu_point.h"
#include "list_click.h"
#include "list_selection.h"
#include "menu_key.h"
#include "plugin_state.h"
#include "server_request.h"
#include "trace.h"

namespace {

// True while one right-click or menu key is being handled. The menu's modal
// loop and the shell's command may retrieve further messages on this thread,
// and the one ExplorerMenu holds one menu only, so a right-click or menu key
// arriving meanwhile is left to the host untouched.
bool g_handlingClick = false;

// A right button press that the menu server's menu answered: the hook
// returned at once, and the press's release would reach the list, whose
// default handling of it (DefWindowProc) sends WM_CONTEXTMENU and so brings
// up the host's own menu beside the server's. That release is the plug-in's,
// as the menu's own loop takes it in process. The next press forgets it (a
// release that the server's menu took never comes here).
bool g_releaseTaken = false;

class HandlingClick {
public:
    HandlingClick() { g_handlingClick = true; }
    ~HandlingClick() { g_handlingClick = false; }
    HandlingClick(const HandlingClick&) = delete;
    HandlingClick& operator=(const HandlingClick&) = delete;
};

// The attachment list of the host's temporary message window, as the host
// reports it now; null while there is none.
HWND TempAttachList() {
    HWND scratch = nullptr;
    HWND hTmpAttach = nullptr;
    g_hostApi.EDA_GetTempWindows(&scratch, &scratch, &hTmpAttach);
    return hTmpAttach;
}

// No window is no list, even while the host reports no temporary window (a
// null hTmpAttach).
bool IsAttachmentList(const PluginState& state, HWND hwnd, HWND hTmpAttach) {
    return hwnd != nullptr && (hwnd == state.hwndAttach || hwnd == hTmpAttach);
}

// The flag that asks the host for the selection of the list that was
// clicked: 1 for the main window's list, 0 for the temporary message
// window's. Asked with 0 while a temporary window is open, the host answers
// with that window's selection, whichever list was clicked.
int ListFlag(const PluginState& state, HWND list) {
    return list == state.hwndAttach ? 1 : 0;
}

// Explorer's extended verbs come with Ctrl+Shift: Shift alone is the host's.
MenuVerbs VerbsFor(bool shift, bool ctrl) {
    return shift && ctrl ? MenuVerbs::Extended : MenuVerbs::Usual;
}

// A right button press without Shift, or with Ctrl and Shift, that has left
// the queue. A quick second press, which the system reports as a
// double-click, is a press all the same. It is judged where it was made: by
// its own point and the window it was delivered to, not by the cursor, which
// has moved on when the host's thread was busy.
void OnRightButtonDown(PluginState& state, MSG& msg) {
    const POINT pressedAt = msg.pt;
    const HWND window = msg.hwnd != nullptr ? msg.hwnd : WindowFromPoint(pressedAt);

    const HWND hTmpAttach = TempAttachList();
    if (!IsAttachmentList(state, window, hTmpAttach)) return;
    Trace("WM_RBUTTONDOWN. hTmpAttach=[0x%x]", hTmpAttach);

    // The list is hit-tested once: the item found there is the one to select
    // should the host report nothing selected.
    const bool ctrl = (msg.wParam & MK_CONTROL) != 0;
    const int pressedItem = SelectAsTheListDoes(window, pressedAt, ctrl);
    g_releaseTaken = ShowListMenu(state, msg, window, ListFlag(state, window), pressedAt, pressedItem,
                                  VerbsFor((msg.wParam & MK_SHIFT) != 0, ctrl));
}

bool IsListView(HWND hwnd) {
    wchar_t name[32] = {};
    return GetClassNameW(hwnd, name, 32) > 0 && lstrcmpiW(name, WC_LISTVIEWW) == 0;
}

// A menu key pressed in the window that has the keyboard focus. Only a
// list-view can be an attachment list, so any other window asks nothing of
// the host.
void OnMenuKey(PluginState& state, MSG& msg) {
    const HWND focus = msg.hwnd;
    if (!IsListView(focus)) return;
    const HWND hTmpAttach = TempAttachList();
    if (!IsAttachmentList(state, focus, hTmpAttach)) return;
    Trace("menu key. vk=[0x%x], hTmpAttach=[0x%x]", msg.wParam, hTmpAttach);

    // A key has no item under a press to select.
    ShowListMenu(state, msg, focus, ListFlag(state, focus), KeyMenuPoint(focus), -1,
                 VerbsFor(GetKeyState(VK_SHIFT) < 0, GetKeyState(VK_CONTROL) < 0));
}

// One right-click at a time. Nothing can leave the hook as an exception: the
// plug-in is built without them and meets exhausted memory with null results.
void OnRightButtonDownOnce(PluginState& state, MSG& msg) {
    if (g_handlingClick) return;
    HandlingClick handling;
    OnRightButtonDown(state, msg);
}

// A press of VK_APPS or VK_F10 that has left the queue.
void OnMenuKeyDown(PluginState& state, MSG& msg) {
    if (IsRepeatOfTakenKey(msg)) {
        msg.message = WM_NULL;
        return;
    }
    // While a menu is up, or its command runs, a new press is left alone: the
    // menu's own loop takes the keys.
    if (IsAutoRepeat(msg) || g_handlingClick) return;
    ForgetTakenKey();
    if (!IsMenuKeyPress(msg)) return;
    HandlingClick handling;
    NoteKeyTaken(msg);
    OnMenuKey(state, msg);
    if (msg.message != WM_NULL) ForgetTakenKey();
}

}  // namespace

LRESULT HandleHookMessage(int code, WPARAM wParam, LPARAM lParam) {
    PluginState* state = g_boundPlugin;
    // A message that is only peeked is acted on when it leaves the queue, so
    // each click is handled once.
    if (code >= 0 && wParam == PM_REMOVE) {
        MSG* msg = reinterpret_cast<MSG*>(lParam);
        if (TakeMenuClosed(*state, *msg)) {
            msg->message = WM_NULL;
            return CallNextHookEx(state->hHook, code, wParam, lParam);
        }
        switch (LOWORD(msg->message)) {
            case WM_RBUTTONDOWN:
            case WM_RBUTTONDBLCLK:
                Trace("GetMsgProc: WM_RBUTTONDOWN. wp=[0x%x], lp=[0x%x]", msg->wParam, msg->lParam);
                g_releaseTaken = false;
                if (!(msg->wParam & MK_SHIFT) || (msg->wParam & MK_CONTROL)) OnRightButtonDownOnce(*state, *msg);
                break;
            case WM_RBUTTONUP:
                if (g_releaseTaken) {
                    g_releaseTaken = false;
                    msg->message = WM_NULL;
                }
                break;
            case WM_MOUSEMOVE:
                StartServerAhead(*state, *msg);
                break;
            case WM_KEYDOWN:
            case WM_SYSKEYDOWN:
                StartServerAhead(*state, *msg);
                if (msg->wParam == VK_APPS || msg->wParam == VK_F10) OnMenuKeyDown(*state, *msg);
                break;
            case WM_KEYUP:
            case WM_SYSKEYUP:
                if (IsReleaseOfTakenKey(*msg)) msg->message = WM_NULL;
                break;
            case WM_CONTEXTMENU:
                if (IsContextMenuOfTakenKey(*msg)) msg->message = WM_NULL;
                break;
            default:
                break;
        }
    }
    return CallNextHookEx(state->hHook, code, wParam, lParam);
}
