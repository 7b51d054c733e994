#include "list_click.h"

#include <commctrl.h>

#include "explorer_menu.h"
#include "host_text.h"
#include "in_process_menu.h"
#include "item_list.h"
#include "list_selection.h"
#include "menu_click.h"
#include "module_hold.h"
#include "ole_for_menu.h"
#include "plugin_state.h"
#include "server_request.h"
#include "server_connection.h"
#include "trace.h"

bool ShowListMenu(PluginState& state, MSG& msg, HWND list, int listFlag, POINT pt, int pressedItem, MenuVerbs verbs) {
    HostText text(listFlag);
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
    const ItemListHolder items(BuildItemList(text.Get(), SessionOf(state.pExplorerMenu)));
    text.Release();
    if (!items) return false;
    const MenuClick click{*items, state.hwnd, list, pt, verbs};

    // On a 64-bit Windows the menu server shows the menu; only when it cannot
    // serve at all does the menu come from this process.
    if (state.serverConnection) {
        // The wait for the server's answer handles messages sent to the
        // host's windows, whose handlers may unload the plug-in: its code
        // stays until the hook has returned.
        HoldOwnModuleUntilHookReturns(state.pRelay);
        const MenuOutcome served = ShowMenuThroughServer(*state.serverConnection, click);
        if (served != MenuOutcome::Unavailable) {
            if (served != MenuOutcome::Shown) return false;
            msg.message = WM_NULL;
            return true;
        }
    }
    if (ShowMenuInProcess(state.pExplorerMenu, state.pRelay, click) == MenuOutcome::Shown) msg.message = WM_NULL;
    return false;
}
