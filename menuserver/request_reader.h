#pragma once

#include <windows.h>

// One request after another, each bounded by its header before a byte of it
// is stored, and each handed to a thread before the next is read: what
// waits in the server is one request at most, and the rest stays in the
// pipe, where the client's write waits for it within the client's bound. A
// header that is not a request's leaves the stream without its framing: the
// server refuses it and stops reading, as when the pipe closes.
void ReadRequests(HANDLE input);
