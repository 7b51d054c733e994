// The menu server's entry point: a small 64-bit program that the plug-in
// starts on a 64-bit Windows, so that the Explorer menu is built and shown in
// a 64-bit process of its own (64-bit shell extensions load there, and one
// that crashes or hangs takes only this process down). Its one channel to the
// client is the pair of anonymous pipes that the client handed it as its
// standard input and output; when the client's end closes, or the client's
// process ends, the server ends too.

#include <windows.h>

#include "fault_policy.h"
#include "menu_threads.h"
#include "owner_window.h"
#include "request_reader.h"
#include "server_messages.h"

namespace {

// Clears the inherit flag of each handle given (null and invalid ones are
// skipped); false when one could not be cleared.
bool KeepHandlesOwn(const HANDLE* handles, size_t count) {
    bool all = true;
    for (size_t i = 0; i < count; ++i) {
        const HANDLE handle = handles[i];
        if (handle == nullptr || handle == INVALID_HANDLE_VALUE) continue;
        if (!SetHandleInformation(handle, HANDLE_FLAG_INHERIT, 0)) all = false;
    }
    return all;
}

// The server's life from start to end: takes its pipe ends for itself (no
// process that it or a debugger starts inherits them), makes a fault end the
// process at once, then serves until the client's end of the pipe closes.
// Returns the process's exit code.
int RunMenuServer() {
    const bool faultsEnd = EndProcessOnFaults();
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    if (input == nullptr || input == INVALID_HANDLE_VALUE || output == nullptr || output == INVALID_HANDLE_VALUE) {
        return 2;
    }
    const HANDLE pipes[] = {input, output};
    KeepHandlesOwn(pipes, 2);
    // Without the event (a command line that names none, or a value that is
    // no handle of this process) the client still finds each answer when it
    // next looks at the pipe.
    HANDLE answered = server_messages::AnswerEventOf(GetCommandLineW());
    if (answered != nullptr && !KeepHandlesOwn(&answered, 1)) answered = nullptr;
    InitMenuThreads(output, answered);

    if (!faultsEnd || !RegisterOwnerClass(GetModuleHandleW(nullptr))) return 3;
    // The first thread is made ready before the first request comes.
    if (!StartMenuThread()) return 3;
    if (!StartWatch()) return 4;

    ReadRequests(input);
    EndOnceServed();
    return 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    return RunMenuServer();
}
