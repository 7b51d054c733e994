#pragma once

#include <windows.h>

// The WH_GETMESSAGE hook on the host's UI thread: takes over unshifted
// right-clicks on the attachment lists.
LRESULT CALLBACK GetMsgProc(int code, WPARAM wParam, LPARAM lParam);

// The main window's subclass procedure: hands a shell menu's messages to the
// shell while it is up.
LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
