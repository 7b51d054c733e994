#pragma once

#include <windows.h>

// How the server meets a fault: it ends at once, with the fault's code, so
// that the client's read fails within milliseconds rather than waiting on a
// process that a debugger or a swallowed fault keeps alive.

// Makes every fault end the process, and keeps the system's dialogs for a
// fault or a missing drive away (nobody would answer them, and the client
// waits on the pipe). False when the mark of calls into the shell's menu
// handlers could not be had: the server then cannot run.
bool EndProcessOnFaults();

// The thread-local slot that holds a thread's depth of calls into the
// shell's menu handlers: while it is not 0, a fault of the processor on that
// thread ends the process before the system can swallow it.
DWORD ShellCallDepthSlot();
