#pragma once

#include <windows.h>

struct ExplorerMenu;

// The hidden window that owns a menu thread's menus: it hands the shell the
// messages of the thread's menu while it is up, and ends that menu on the
// server's word.

bool RegisterOwnerClass(HINSTANCE instance);
// A window of the class for the calling thread, whose menu record is menu;
// null when none could be made.
HWND MakeOwner(ExplorerMenu* menu);
// Tells owner's thread to end its menu if it is still up, as a click
// elsewhere would: posted, for the menu's own loop to dispatch.
void EndMenuOf(HWND owner);
