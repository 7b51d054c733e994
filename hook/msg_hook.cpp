#include <windows.h>
#include <commctrl.h>
#include <ole2.h>

#include "explorer_menu.h"
#include "hook.h"
#include "host_api.h"
#include "item_list.h"
#include "key_menu_point.h"
#include "main_window.h"
#include "menu_key.h"
#include "module_hold.h"
#include "plugin_state.h"
#include "server_click.h"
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

// The host's text, released exactly once however the click ends.
class HostText {
public:
    HostText() = default;
    HostText(const HostText&) = delete;
    HostText& operator=(const HostText&) = delete;
    ~HostText() { Release(); }
    void Request(int listFlag) {
        Release();
        text_ = g_hostApi.EDA_GetAttachPaths(listFlag, 1);
        requested_ = true;
    }
    void Release() {
        if (!requested_) return;
        requested_ = false;
        text_ = nullptr;
        g_hostApi.EDA_ReleaseEdmaxBuffer();
    }
    const char* Get() const { return text_; }
    // No text is empty text, told without asking lstrlenA to read a null
    // pointer (it answers 0 there only by catching the fault).
    bool Empty() const { return text_ == nullptr || lstrlenA(text_) == 0; }

private:
    const char* text_ = nullptr;
    bool requested_ = false;
};

// The shell's Copy and Cut go through the OLE clipboard, and its extensions
// are COM objects: for as long as one menu and its command run, the host's
// thread is OLE-initialised, and afterwards it is left as it was found. A
// thread of the multithreaded apartment (RPC_E_CHANGED_MODE) is used as it is.
class OleForMenu {
public:
    OleForMenu() : hr_(OleInitialize(nullptr)) {}
    OleForMenu(const OleForMenu&) = delete;
    OleForMenu& operator=(const OleForMenu&) = delete;
    ~OleForMenu() {
        // The thread was not initialised before: uninitialising it throws
        // away what a command put on the clipboard unless it is flushed first.
        if (hr_ == S_OK) OleFlushClipboard();
        if (hr_ == S_OK || hr_ == S_FALSE) OleUninitialize();
    }

private:
    HRESULT hr_;
};

// The index of the list item at pt (screen coordinates), negative for none.
int ItemAt(HWND list, POINT pt) {
    LVHITTESTINFO hit = {};
    hit.pt = pt;
    ScreenToClient(list, &hit.pt);
    hit.flags = LVHT_ONITEM;
    return static_cast<int>(SendMessageW(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
}

void SetItemState(HWND list, int index, UINT state, UINT mask) {
    LVITEMW item = {};
    item.state = state;
    item.stateMask = mask;
    SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
}

// What the list-view itself does with a right button press, which the hook
// takes away from it: the item pressed on takes the focus, and without Ctrl
// an item outside the selection becomes the selection alone (comctl32's
// WM_RBUTTONDOWN). A press beside every item leaves the selection as it is,
// so that the menu there is the selection's. Returns the index of the item
// pressed on, negative for none.
int SelectAsTheListDoes(HWND list, POINT pt, bool ctrl) {
    const int index = ItemAt(list, pt);
    if (index < 0) return index;
    const bool selected =
        (SendMessageW(list, LVM_GETITEMSTATE, static_cast<WPARAM>(index), LVIS_SELECTED) & LVIS_SELECTED) != 0;
    if (ctrl || selected) {
        SetItemState(list, index, LVIS_FOCUSED, LVIS_FOCUSED);
        return index;
    }
    SetItemState(list, -1, 0, LVIS_SELECTED);
    SetItemState(list, index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    SendMessageW(list, LVM_SETSELECTIONMARK, 0, index);
    return index;
}

// Shows the Explorer menu for the items and carries out the chosen command.
// The menu comes up at pt (screen coordinates), where the shell is told it
// was opened; the items are the caller's, and outlive the menu. False when
// there was no menu to show.
bool ShowMenuFor(PluginState& state, const ItemIdList& items, POINT pt, MenuVerbs verbs) {
    ExplorerMenu* menu = state.pExplorerMenu;
    // A null menu (none could be made, memory included) or one without a
    // single entry shows nothing; the menu is ended all the same.
    HMENU hMenu = GetExplorerMenu(menu, &items, state.hwnd, &pt, verbs);
    if (hMenu == nullptr || GetMenuItemCount(hMenu) <= 0) {
        ReleaseMenu(menu);
        return false;
    }
    // The host may unload the plug-in from a handler of its own while the
    // menu is up or the command runs: the plug-in's code stays until the
    // hook has returned.
    HoldOwnModuleUntilHookReturns(state);
    UINT commandId = 0;
    {
        ShellMenuRoute route(state);
        commandId = static_cast<UINT>(
            TrackPopupMenu(hMenu, TPM_RETURNCMD | TPM_BOTTOMALIGN, pt.x, pt.y, 0, state.hwnd, nullptr));
    }
    Trace("TrackPopupMenu. ret=[%d]", commandId);
    // Only the identifiers given to the shell are commands: a cancelled menu
    // may bring back something else (Wine returns -2 when a submenu was opened
    // by keyboard), and a handler may number an entry past the last
    // identifier; neither is carried out as some verb offset.
    if (commandId >= kFirstCommandId && commandId <= kLastCommandId) {
        InvokeCommand(menu, commandId);
    } else {
        ReleaseMenu(menu);
    }
    return true;
}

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

// The road shared by the mouse and the keyboard, once the message is known to
// be for one of the attachment lists: asks the host for the selected
// attachments and shows their Explorer menu at pt (screen coordinates),
// carrying out the chosen command. When the host reports nothing selected,
// the item pressed on (pressedItem, negative for none and for a key) becomes
// the selection and the host is asked again. msg becomes WM_NULL only when a
// menu came up: whenever none can be shown, the host gets the message and
// shows its own, and an item selected here stays selected. True when the
// menu server's menu is coming up (the hook returns before it is over).
bool ShowListMenu(PluginState& state, MSG& msg, HWND list, int listFlag, POINT pt, int pressedItem, MenuVerbs verbs) {
    HostText text;
    text.Request(listFlag);
    if (text.Empty()) {
        text.Release();
        if (pressedItem < 0) return false;
        SetItemState(list, pressedItem, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        text.Request(listFlag);
        if (text.Empty()) return false;
    }
#ifdef QUILLO_TRACE
    // The text's length is taken for the trace alone.
    Trace("len=%d, %S", lstrlenA(text.Get()), text.Get());
#endif

    OleForMenu ole;
    // The items and their folder serve this click only: they go when it
    // ends, before the plug-in's own OleUninitialize, whoever set up the
    // thread's OLE. Held past the click, the folder could outlive the host's
    // own OleUninitialize, after which COM may have unloaded its code.
    const ItemListHolder items(BuildItemList(text.Get(), state.pExplorerMenu));
    text.Release();
    if (!items) return false;

    // On a 64-bit Windows the menu server shows the menu; only when it cannot
    // serve at all does the menu come from this process.
    if (state.pServerRoad) {
        // The wait for the server's answer handles messages sent to the
        // host's windows, whose handlers may unload the plug-in: its code
        // stays until the hook has returned.
        HoldOwnModuleUntilHookReturns(state);
        const ServerClick served = ShowMenuThroughServer(state, list, *items, pt, verbs);
        if (served != ServerClick::InProcess) {
            if (served != ServerClick::MenuComing) return false;
            msg.message = WM_NULL;
            return true;
        }
    }
    if (ShowMenuFor(state, *items, pt, verbs)) msg.message = WM_NULL;
    return false;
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
    PluginState* state = g_active;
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
