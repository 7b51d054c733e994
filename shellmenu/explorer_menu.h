#pragma once

#include <windows.h>
#include <shlobj.h>

#include "shell_session.h"

struct ItemIdList;

// The shell objects that outlast one call, in their two lifetimes: the shell
// session, for the plug-in's life; and for as long as one context menu is
// up, that menu's interfaces, its items' folder and its popup, every one of
// them null between menus.
struct ExplorerMenu {
    ShellSession session;
    // The folder of the menu's items: a reference of the menu's own, taken by
    // GetExplorerMenu from the item list and let go when the menu ends.
    IShellFolder* parentFolder;
    IContextMenu* contextMenu;
    IContextMenu2* contextMenu2;  // null for a menu object that offers IContextMenu alone
    IContextMenu3* contextMenu3;  // null when the menu object does not offer it
    bool active;                  // the menu's loop runs: its messages go to the shell
    HWND hwndOwner;
    HMENU hMenu;
    // Where the menu was opened, in screen coordinates, for the shell to know
    // where the user asked for the chosen command. Kept for one menu only.
    bool hasInvokePoint;
    POINT ptInvoke;
};

// Command identifiers that the shell may give its entries: the range that
// Explorer's own view hands out, room for the many shell extensions of a
// Windows that has them. Identifier 0 is no command: TrackPopupMenu returns it
// for a dismissed menu. A command's verb offset is its identifier less the
// first one.
const UINT kFirstCommandId = 1;
const UINT kLastCommandId = 0x7FFF;

// Which entries the shell is asked for: the usual ones, or those too that
// Explorer shows only with Shift held (CMF_EXTENDEDVERBS, such as "Copy as
// path").
enum class MenuVerbs { Usual, Extended };

// Null when the record cannot be allocated; its session is opened.
ExplorerMenu* CreateExplorerMenu();
void DestroyExplorerMenu(ExplorerMenu* menu);

// The record's session; null for no record (none could be allocated).
inline const ShellSession* SessionOf(const ExplorerMenu* menu) {
    return menu ? &menu->session : nullptr;
}

// The shell's popup menu for the list's items (of its folder), owned by
// owner; null when no menu was built. Either way the caller ends the menu with
// InvokeCommand or ReleaseMenu. invokedAt is the screen point at which the
// menu is shown (the right-click's cursor); without it the shell is told of
// no point.
HMENU GetExplorerMenu(ExplorerMenu* menu, const ItemIdList* items, HWND owner, const POINT* invokedAt = nullptr,
                      MenuVerbs verbs = MenuVerbs::Usual);

// Whether a message of the owner window is one that the shell needs while its
// menu is up. WM_DRAWITEM and WM_MEASUREITEM belong to a menu only when
// wParam is 0; otherwise they are a control's and stay the window's.
bool IsShellMenuMessage(UINT msg, WPARAM wParam);

// What the owner window answers for a menu message: with IContextMenu3, the
// result that HandleMenuMsg2 gives when it succeeds; otherwise the shell's
// HRESULT, or 1 when nothing was forwarded. WM_MENUCHAR that no handler
// answered is 0 (MNC_IGNORE): an HRESULT means nothing to the menu.
LRESULT HandleMenuMsg(ExplorerMenu* menu, UINT msg, WPARAM wParam, LPARAM lParam);

// Carries out the chosen command (an identifier from kFirstCommandId to
// kLastCommandId) on the items as Explorer does: with the point where the
// menu was opened, the Shift and Ctrl keys as the menu's loop left them, and
// the items' folder as working directory. Called once the menu's loop has
// returned: from here on no message is forwarded to the shell. Then ends the
// menu.
HRESULT InvokeCommand(ExplorerMenu* menu, UINT commandId);

void ReleaseMenu(ExplorerMenu* menu);

// Ends the menu that GetExplorerMenu built (ReleaseMenu) when the guard
// goes, unless the chosen command was carried out through it first
// (InvokeCommand ends the menu itself): every way out of showing one menu
// ends it exactly once.
class MenuEnding {
public:
    explicit MenuEnding(ExplorerMenu* menu) : menu_(menu) {}
    MenuEnding(const MenuEnding&) = delete;
    MenuEnding& operator=(const MenuEnding&) = delete;
    ~MenuEnding() {
        if (menu_) ReleaseMenu(menu_);
    }
    // InvokeCommand on the menu, which then is ended.
    HRESULT Invoke(UINT commandId) {
        ExplorerMenu* const menu = menu_;
        menu_ = nullptr;
        return InvokeCommand(menu, commandId);
    }

private:
    ExplorerMenu* menu_;
};
