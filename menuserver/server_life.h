#pragma once

#include <windows.h>

// The server's life from start to end: takes its pipe ends for itself (no
// process that it or a debugger starts inherits them), makes a fault end the
// process at once, then serves until the client's end of the pipe closes.
// Returns the process's exit code.
int RunMenuServer();

// Clears the inherit flag of each handle given (null and invalid ones are
// skipped); false when one could not be cleared.
bool KeepHandlesOwn(const HANDLE* handles, size_t count);
