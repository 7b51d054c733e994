#pragma once

// One right-click on an attachment of the stand-in host, timed from the press
// to the menu being up, on whichever road the loaded plug-in takes: the
// in-process menu is up at its first WM_ENTERIDLE; the server's menu is up
// when its popup window of the server's process is visible, which the click
// looks for every millisecond once the hook has returned. The benchmarks of
// the menu server share it.

#include <windows.h>

#include <string>

namespace bench {

// The times of one click, in µs from the press; negative when not seen.
struct ClickTimes {
    double requestUs = -1;  // the plug-in's first WriteFile: its request to the server
    double readyUs = -1;    // the press comes out of the hook as WM_NULL
    double menuUs = -1;     // the menu is up
};

// Times the plug-in's first WriteFile of each click, its request to the
// server: through its import table, for as long as that module is loaded.
void TimeServerRequests(HMODULE plugin);

// One press on the list's first item, the menu that comes closed with
// Escape; menuUs unset when no menu came within limitMs. The pointer is moved
// onto the item first; with restMs, it rests there that long before the press,
// as a user's does on the way to clicking, while the host's messages are
// handled (the plug-in's hook sees them).
ClickTimes ClickFirstItem(HWND list, DWORD limitMs, DWORD restMs = 0);

}  // namespace bench
