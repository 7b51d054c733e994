#pragma once

#include <windows.h>

// Gives the foreground back to the client's window when the menu server's
// process ends while its menu or command is up (killed, or crashed past its
// own handlers): the foreground is then nobody's, which Windows' foreground
// rules let any process take, and nobody else will take it for the client.
// When some window has it (a program that the command started), it stays
// there. The watch runs on a wait of the thread pool; Stop waits for a
// callback under way, so that none runs once the watch is stopped.
class ForegroundReturn {
public:
    ForegroundReturn() = default;
    ForegroundReturn(const ForegroundReturn&) = delete;
    ForegroundReturn& operator=(const ForegroundReturn&) = delete;
    ~ForegroundReturn() { Stop(); }

    // Watches process (which must stay open until Stop) for client's sake;
    // a watch before is stopped first. False when the wait could not be
    // registered (the foreground is then left as it falls).
    bool Watch(HANDLE process, HWND client);
    void Stop();

private:
    HANDLE wait_ = nullptr;
};
