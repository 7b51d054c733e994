#pragma once

#include "menu_click.h"

struct ExplorerMenu;
struct WindowRelay;

// The in-process road: shows the Explorer menu for the click's items in this
// process, owned by the main window, whose relay (null when the window is
// not subclassed) hands the menu's messages to the shell while it is up, and
// carries out the chosen command. Shown once the menu has gone and its
// command has returned; NoMenu when there was no menu to show (a null menu,
// or one without a single entry).
MenuOutcome ShowMenuInProcess(ExplorerMenu* menu, WindowRelay* relay, const MenuClick& click);
