#pragma once

#include <windows.h>

#include "explorer_menu.h"

struct ItemIdList;

// One click's menu as either road is given it: the items (the caller's, which
// outlive the menu), where the menu comes up and which entries it has.
struct MenuClick {
    const ItemIdList& items;
    // The host's main window, the owner of an in-process menu.
    HWND owner;
    // The attachment list clicked: its top-level window gets the foreground
    // back once the server's menu has gone.
    HWND list;
    // Where the menu comes up, in screen coordinates, and where the shell is
    // told that it was opened.
    POINT pt;
    MenuVerbs verbs;
};

// What became of one click's menu, on either road; whenever no menu came,
// the click is the host's, but for Unavailable.
enum class MenuOutcome {
    // The Explorer menu came up (through the server: it is coming up): the
    // click is handled.
    Shown,
    // No menu for these files.
    NoMenu,
    // The server crashed, ended, refused or did not answer in time, could
    // not be started for a passing reason, or the click's files could not be
    // named for it: never the in-process menu (that would load the faulty
    // extension here).
    Failed,
    // The server is still starting: it is kept for the next click.
    Starting,
    // Windows refuses the server's program for good: the in-process menu, as
    // without a server.
    Unavailable,
};
