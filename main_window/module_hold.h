#pragma once

#include <windows.h>

struct WindowRelay;

// Takes a reference on the plug-in's own module, once per hook call, for
// the menu that is about to come up and the command that may follow: the
// host may unload the plug-in from one of its handlers meanwhile, and the
// plug-in's code must stay mapped until its hook procedure has returned to
// the system. The reference is dropped on that return (TakeHookExit). Nothing
// is held without a relay (the main window's, null when it has none) to
// leave through.
void HoldOwnModuleUntilHookReturns(WindowRelay* relay);

// For the outermost hook call, on its way out: the code to leave through in
// place of the return, which drops the reference held; null when none is.
void* TakeHookExit();
