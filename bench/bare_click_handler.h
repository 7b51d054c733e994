#pragma once

// The least that a right-click on an attachment needs for the Explorer menu,
// written out directly: a WH_GETMESSAGE hook on the host's UI thread that
// takes an unshifted right button press on the attachment list, makes the
// shell calls for one known file (parse and bind its folder, parse the file
// name, GetUIObjectOf, IContextMenu2, QueryContextMenu into a new popup) and
// shows the popup with TrackPopupMenu as the plug-in does; and a subclass of
// the owner window that hands the menu's messages to the shell while it is
// up. Nothing of the plug-in: no host text, no item list, no record.

#include <windows.h>

#include <string>

namespace bench {

// Installs the hook for this thread and the subclass of owner; clicks on
// list get the menu of the file at path. False when the shell or the hook
// did not start.
bool InstallBareClickHandler(HWND owner, HWND list, const std::wstring& path);
void RemoveBareClickHandler();
// Menus that the handler has shown in this process.
int BareMenusShown();

}  // namespace bench
