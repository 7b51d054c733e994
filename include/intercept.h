#pragma once

#include <windows.h>

struct PluginState;

// The WH_GETMESSAGE hook on the host's UI thread: takes over right-clicks and
// menu keys on the attachment lists, but those with Shift alone.
LRESULT CALLBACK GetMsgProc(int code, WPARAM wParam, LPARAM lParam);

// The main window's subclass procedure: hands a shell menu's messages to the
// shell while it is up.
LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Subclasses the main window with WindowProc, through a relay that keeps the
// window's character set; sets prevWndProc, pRelay and unicode. Nothing is
// installed when there is no window or no memory.
void SubclassMainWindow(PluginState* state);
// Puts the host's procedure back when the relay is still on top; under a
// later subclass the relay stays, passing every message to the host's
// procedure from then on.
void UnsubclassMainWindow(PluginState* state);
