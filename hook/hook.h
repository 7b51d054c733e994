#pragma once

#include <windows.h>

// The WH_GETMESSAGE hook on the host's UI thread: takes over right-clicks and
// menu keys on the attachment lists, but those with Shift alone. The
// procedure that the system calls is GetMsgProc, which does its work in
// HandleHookMessage.
extern "C" LRESULT CALLBACK GetMsgProc(int code, WPARAM wParam, LPARAM lParam);
LRESULT HandleHookMessage(int code, WPARAM wParam, LPARAM lParam);
