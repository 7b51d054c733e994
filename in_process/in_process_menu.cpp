#include "in_process_menu.h"

#include "explorer_menu.h"
#include "main_window.h"
#include "module_hold.h"
#include "trace.h"

MenuOutcome ShowMenuInProcess(ExplorerMenu* menu, WindowRelay* relay, const MenuClick& click) {
    POINT pt = click.pt;
    MenuEnding ending(menu);
    // A null menu (none could be made, memory included) or one without a
    // single entry shows nothing; the menu is ended all the same.
    HMENU hMenu = GetExplorerMenu(menu, &click.items, click.owner, &pt, click.verbs);
    if (hMenu == nullptr || GetMenuItemCount(hMenu) <= 0) return MenuOutcome::NoMenu;
    // The host may unload the plug-in from a handler of its own while the
    // menu is up or the command runs: the plug-in's code stays until the
    // hook has returned.
    HoldOwnModuleUntilHookReturns(relay);
    UINT commandId = 0;
    {
        ShellMenuRoute route(relay);
        commandId = static_cast<UINT>(
            TrackPopupMenu(hMenu, TPM_RETURNCMD | TPM_BOTTOMALIGN, pt.x, pt.y, 0, click.owner, nullptr));
    }
    Trace("TrackPopupMenu. ret=[%d]", commandId);
    // Only the identifiers given to the shell are commands: a cancelled menu
    // may bring back something else (Wine returns -2 when a submenu was opened
    // by keyboard), and a handler may number an entry past the last
    // identifier; neither is carried out as some verb offset.
    if (commandId >= kFirstCommandId && commandId <= kLastCommandId) ending.Invoke(commandId);
    return MenuOutcome::Shown;
}
