#include <windows.h>
#include <commctrl.h>
#include <ole2.h>

#include "explorer_menu.h"
#include "host_api.h"
#include "intercept.h"
#include "item_list.h"
#include "key_menu_point.h"
#include "menu_key.h"
#include "plugin_state.h"
#include "trace.h"

namespace {

// True while one right-click or menu key is being handled. The menu's modal
// loop and the shell's command may retrieve further messages on this thread,
// and the one ExplorerMenu holds one menu only, so a right-click or menu key
// arriving meanwhile is left to the host untouched.
bool g_handlingClick = false;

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
    bool Empty() const { return lstrlenA(text_) == 0; }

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
    explicit OleForMenu(ExplorerMenu* menu) : menu_(menu), hr_(OleInitialize(nullptr)) {}
    OleForMenu(const OleForMenu&) = delete;
    OleForMenu& operator=(const OleForMenu&) = delete;
    ~OleForMenu() {
        if (hr_ == S_OK) {
            // The thread was not initialised before: uninitialising it throws
            // away what a command put on the clipboard unless it is flushed
            // first, and ends COM here, so no COM object may stay held.
            OleFlushClipboard();
            if (menu_ && menu_->parentFolder) {
                menu_->parentFolder->Release();
                menu_->parentFolder = nullptr;
            }
        }
        if (hr_ == S_OK || hr_ == S_FALSE) OleUninitialize();
    }

private:
    ExplorerMenu* menu_;
    HRESULT hr_;
};

// Selects and focuses the list item under the cursor. False when there is none.
bool SelectItemAt(HWND list, POINT cursor) {
    LVHITTESTINFO hit = {};
    hit.pt = cursor;
    ScreenToClient(list, &hit.pt);
    hit.flags = LVHT_ONITEM;
    const LRESULT index = SendMessageW(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
    if (index < 0) return false;
    LVITEMW item = {};
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
    return true;
}

// Shows the Explorer menu for the list and carries out the chosen command.
// The menu comes up at pt (screen coordinates), where the shell is told it
// was opened; the item list lives until the menu has ended.
void ShowMenuFor(PluginState& state, ItemIdList* items, POINT pt) {
    ExplorerMenu* menu = state.pExplorerMenu;
    // A null menu (none could be made, memory included) shows nothing and
    // brings no command back; the menu is ended all the same.
    HMENU hMenu = GetExplorerMenu(menu, items, state.hwnd, &pt);
    const UINT commandId =
        static_cast<UINT>(TrackPopupMenu(hMenu, TPM_RETURNCMD | TPM_BOTTOMALIGN, pt.x, pt.y, 0, state.hwnd, nullptr));
    Trace("TrackPopupMenu. ret=[%d]", commandId);
    // Only the shell's own identifiers are commands: a cancelled menu may
    // bring back something else (Wine returns -2 when a submenu was opened by
    // keyboard), which must not be carried out as some verb offset.
    if (commandId >= kFirstCommandId && commandId <= kLastCommandId) {
        InvokeCommand(menu, commandId);
    } else {
        ReleaseMenu(menu);
    }
    FreeItemList(items);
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

// The host decides which list the flag names; it depends on whether a
// temporary message window exists, not on which list was hit.
int ListFlag(HWND hTmpAttach) {
    return hTmpAttach == nullptr ? 1 : 0;
}

enum class WhenNothingSelected {
    SelectItemAtPoint,  // a click: the item under the cursor becomes the selection
    LeaveToHost,        // a key: there is no item under a cursor to select
};

// The road shared by the mouse and the keyboard, once the message is known to
// be for one of the attachment lists: asks the host for the selected
// attachments and shows their Explorer menu at pt (screen coordinates),
// carrying out the chosen command. msg becomes WM_NULL once the message is
// the plug-in's.
void ShowListMenu(PluginState& state, MSG& msg, HWND list, int listFlag, POINT pt, WhenNothingSelected nothing) {
    HostText text;
    text.Request(listFlag);
    if (text.Empty()) {
        text.Release();
        if (nothing == WhenNothingSelected::LeaveToHost || !SelectItemAt(list, pt)) return;
        text.Request(listFlag);
        msg.message = WM_NULL;  // the click is the plug-in's from here on
        if (text.Empty()) return;
    }
    Trace("len=%d, %S", lstrlenA(text.Get()), text.Get());

    OleForMenu ole(state.pExplorerMenu);
    ItemIdList* items = BuildItemList(text.Get(), state.pExplorerMenu);
    text.Release();
    if (items == nullptr) return;

    ShowMenuFor(state, items, pt);
    msg.message = WM_NULL;
}

// An unshifted right button press that has left the queue. A quick second
// press, which the system reports as a double-click, is a press all the same.
void OnRightButtonDown(PluginState& state, MSG& msg) {
    POINT cursor = {};
    GetCursorPos(&cursor);
    const HWND hit = WindowFromPoint(cursor);

    const HWND hTmpAttach = TempAttachList();
    if (!IsAttachmentList(state, hit, hTmpAttach)) return;
    Trace("WM_RBUTTONDOWN. hTmpAttach=[0x%x]", hTmpAttach);

    ShowListMenu(state, msg, hit, ListFlag(hTmpAttach), cursor, WhenNothingSelected::SelectItemAtPoint);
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

    ShowListMenu(state, msg, focus, ListFlag(hTmpAttach), KeyMenuPoint(focus), WhenNothingSelected::LeaveToHost);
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

LRESULT CALLBACK GetMsgProc(int code, WPARAM wParam, LPARAM lParam) {
    PluginState* state = g_active;
    // A message that is only peeked is acted on when it leaves the queue, so
    // each click is handled once.
    if (code >= 0 && wParam == PM_REMOVE) {
        MSG* msg = reinterpret_cast<MSG*>(lParam);
        switch (LOWORD(msg->message)) {
            case WM_RBUTTONDOWN:
            case WM_RBUTTONDBLCLK:
                Trace("GetMsgProc: WM_RBUTTONDOWN. wp=[0x%x], lp=[0x%x]", msg->wParam, msg->lParam);
                if (!(msg->wParam & MK_SHIFT)) OnRightButtonDownOnce(*state, *msg);
                break;
            case WM_KEYDOWN:
            case WM_SYSKEYDOWN:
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
