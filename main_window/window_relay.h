#pragma once

#include <windows.h>

// The main window's procedure while the plug-in has it subclassed: a few
// instructions of 32-bit x86 code in memory of their own, which outlive the
// plug-in's code. Every message goes from the relay straight to the host's
// procedure, without passing through the plug-in, unless the switch routes
// it to the subclass procedure (while the plug-in's menu is up). Only
// WM_NCDESTROY is told to the plug-in first, by a call that returns before
// the host's procedure gets the message.
//
// The same memory holds the way out of the hook procedure for a module that
// may be unloaded while its hook runs: see HookExitThrough.
struct WindowRelay;

// Told of the window's last message (WM_NCDESTROY) before the host's
// procedure gets it.
using WindowEndNotice = void(CALLBACK*)(HWND hwnd);

// A relay that passes messages on with the window's character set (unicode:
// CallWindowProcW, else CallWindowProcA) to hostProc, or while the switch is
// on to subclassProc. hostProc as read with that character set: a procedure
// of the host's own is jumped to directly, a handle of user32's is called
// through CallWindowProc. Null without memory.
WindowRelay* NewWindowRelay(WNDPROC hostProc, WNDPROC subclassProc, bool unicode, WindowEndNotice onEnd);

// What the window's procedure is set to.
WNDPROC RelayProc(const WindowRelay* relay);

// The switch: on, messages go to the subclass procedure.
void RouteToSubclass(WindowRelay* relay, bool on);

// For good: every message to the host's procedure, the switch and the notice
// ignored. For a relay that a later subclass holds as its previous procedure
// when the plug-in goes: the relay is never freed.
void LeaveToHost(WindowRelay* relay);

// Frees the relay's memory now, or, while a hook procedure leaves through
// it, once that has returned to the system.
void FreeWindowRelay(WindowRelay* relay);

// The way out of a hook procedure (three arguments, callee cleans) that
// drops a reference on module from outside it: jumped to in place of the
// procedure's return, with the result in EAX and the stack as the system
// left it, it calls FreeLibrary(module) and returns to the system. Should
// that unload the module and free the relay meanwhile, the relay's memory
// goes with the return (VirtualFree returns to the system in place of the
// hook procedure, which so answers TRUE: a WH_GETMESSAGE hook's result is
// not read). Null without a relay.
void* HookExitThrough(WindowRelay* relay, HMODULE module);
