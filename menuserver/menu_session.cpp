#include "menu_session.h"

#include <ole2.h>

#include "explorer_menu.h"
#include "item_list.h"
#include "trace.h"

using server_messages::Answer;
using server_messages::MenuRequest;

namespace {

// The menu's thread takes the client thread's DPI awareness, so that the
// client's point and rectangle (scaled by Windows for a client that is not
// aware) mean the same here. SetThreadDpiAwarenessContext exists from
// Windows 10 1607 on; before that the server stays unaware, as Edmax is.
void TakeDpiAwareness(int32_t awareness) {
    if (awareness < 0) return;
    using SetContext = DPI_AWARENESS_CONTEXT(WINAPI*)(DPI_AWARENESS_CONTEXT);
    static const SetContext set = reinterpret_cast<SetContext>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetThreadDpiAwarenessContext")));
    if (set == nullptr) return;
    // DPI_AWARENESS_UNAWARE, SYSTEM_AWARE, PER_MONITOR_AWARE map onto the
    // contexts -1, -2, -3.
    set(reinterpret_cast<DPI_AWARENESS_CONTEXT>(static_cast<intptr_t>(-1 - awareness)));
}

// The owner sits over the client's window, invisible: the shell places its
// dialogs (Properties) by it, and a menu's owner at (0,0) puts them there.
// Moving a window costs Wine several milliseconds even unseen: an owner
// placed there already stays.
void PlaceOwner(HWND owner, const RECT& rect) {
    RECT now = {};
    if (GetWindowRect(owner, &now) && EqualRect(&now, &rect)) return;
    SetWindowPos(owner, HWND_TOP, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                 SWP_NOACTIVATE | SWP_NOREDRAW);
}

// How long a menu waits for the client to give its owner the foreground.
const DWORD kForegroundWaitMs = 250;

}  // namespace

namespace {

// How far one request's menu came.
enum class MenuShown {
    NoEntries,  // no menu, or one without a single entry
    NotNow,     // past the deadline, another menu up, or a newer request came
    Shown,      // shown, and its chosen command carried out
};

// Builds the Explorer menu for the items, answers that it comes, shows it at
// the click and carries out the chosen command (its identifier in
// *commandId, 0 for none, and its result in *hr). The menu has ended when
// this returns, however far it came.
MenuShown ShowMenu(const MenuRequest& request, ExplorerMenu* menu, const ItemIdList& items, HWND owner,
                   const MenuSessionSink& sink, UINT* commandId, HRESULT* hr) {
    POINT pt = request.point;
    const MenuVerbs verbs =
        (request.keys & server_messages::kExtendedVerbs) != 0 ? MenuVerbs::Extended : MenuVerbs::Usual;
    MenuEnding ending(menu);
    HMENU hMenu = GetExplorerMenu(menu, &items, owner, &pt, verbs);
    const int entries = hMenu ? GetMenuItemCount(hMenu) : 0;
    if (entries <= 0) return MenuShown::NoEntries;
    // Past the deadline the client has given the click to the host: a menu
    // now would stand beside the host's own.
    if (GetTickCount64() > request.deadline || !sink.showing(true, sink.context)) return MenuShown::NotNow;
    Answer answer = {server_messages::kMenuReady, request.id, static_cast<uint32_t>(entries), S_OK,
                     reinterpret_cast<uintptr_t>(owner)};
    sink.send(answer, sink.context);

    // A menu whose owner is in the background takes no keys and does not
    // close on a click elsewhere. The client allowed this process the
    // foreground before it sent the request, but Windows withdraws that at
    // the user's next input elsewhere (the button's release, most often,
    // which comes while the extensions build the menu). The client, in front
    // and the receiver of that input, gives the foreground to owner as it
    // reads the answer: the menu waits a moment for that.
    BOOL inFront = SetForegroundWindow(owner);
    const ULONGLONG givenBy = GetTickCount64() + kForegroundWaitMs;
    while (GetForegroundWindow() != owner && GetTickCount64() < givenBy) {
        if (MsgWaitForMultipleObjectsEx(0, nullptr, 5, QS_SENDMESSAGE, 0) == WAIT_OBJECT_0) {
            MSG msg;
            PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        }
    }
    inFront = GetForegroundWindow() == owner;
    Trace("server: request %u, the menu's owner in front: %d", request.id, inFront);
    *commandId =
        static_cast<UINT>(TrackPopupMenu(hMenu, TPM_RETURNCMD | TPM_BOTTOMALIGN, pt.x, pt.y, 0, owner, nullptr));
    sink.showing(false, sink.context);
    // A menu of a window in the background closes properly on the next
    // click only once its owner has seen another message.
    PostMessageW(owner, WM_NULL, 0, 0);
    Trace("server: request %u, TrackPopupMenu. ret=[%d]", request.id, *commandId);
    if (*commandId >= kFirstCommandId && *commandId <= kLastCommandId) {
        *hr = ending.Invoke(*commandId);
        // What "Copy" or "Cut" put on the clipboard is rendered now: the job
        // ends the server at once when Edmax exits, and a server that a later
        // extension crashes takes its data object with it. Nothing happens
        // when the command put nothing there.
        OleFlushClipboard();
    } else {
        *commandId = 0;
    }
    return MenuShown::Shown;
}

}  // namespace

void ServeMenuRequest(const MenuRequest& request, ExplorerMenu* menu, BoundFolder* latest, HWND owner,
                      const MenuSessionSink& sink) {
    Answer answer = {server_messages::kNoMenu, request.id, 0, S_OK, 0};
    if (GetTickCount64() > request.deadline) {
        Trace("server: request %u past its deadline", request.id);
        sink.send(answer, sink.context);
        return;
    }
    TakeDpiAwareness(request.dpiAwareness);
    PlaceOwner(owner, request.ownerRect);
    const ItemListHolder items(ItemListOfPaths(request.paths, request.pathCount, SessionOf(menu), latest));
    if (!items) {
        Trace("server: request %u, no item", request.id);
        sink.send(answer, sink.context);
        return;
    }
    UINT commandId = 0;
    HRESULT hr = S_OK;
    switch (ShowMenu(request, menu, *items, owner, sink, &commandId, &hr)) {
        case MenuShown::NoEntries:
            Trace("server: request %u, no menu", request.id);
            sink.send(answer, sink.context);
            return;
        case MenuShown::NotNow:
            Trace("server: request %u, past its deadline, another menu up, or a newer request came", request.id);
            sink.send(answer, sink.context);
            return;
        case MenuShown::Shown:
            break;
    }
    // Only while the server is still in front: a program that the command
    // started ("Open") keeps the foreground that it took.
    const HWND client = reinterpret_cast<HWND>(static_cast<uintptr_t>(request.clientWindow));
    if (IsWindow(client)) {
        if (GetForegroundWindow() == owner) SetForegroundWindow(client);
        static const UINT closed = RegisterWindowMessageW(server_messages::kMenuClosedMessage);
        if (closed != 0) PostMessageW(client, closed, request.id, 0);
    }
    answer.kind = server_messages::kMenuDone;
    answer.value = commandId;
    answer.result = hr;
    answer.window = 0;
    Trace("server: request %u done, command %u, [%x]", request.id, answer.value, hr);
    sink.send(answer, sink.context);
}
