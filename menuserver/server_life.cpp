#include "server_life.h"

namespace {

// Under Wine a process that faults gets the debugger and its dialog, and
// stays alive with its handles: the client would see no broken pipe. A fault
// anywhere in the server, a shell extension's included, ends the process at
// once with the fault's code, so that the client's read fails within
// milliseconds.
LONG WINAPI EndOnFault(EXCEPTION_POINTERS* fault) {
    const UINT code = fault && fault->ExceptionRecord ? fault->ExceptionRecord->ExceptionCode : 1;
    TerminateProcess(GetCurrentProcess(), code);
    return EXCEPTION_EXECUTE_HANDLER;
}

// Reads until the client's end of the pipe closes (a broken pipe, or the end
// of input). The requests themselves are not read yet: every byte is dropped.
void ServeUntilClosed(HANDLE input) {
    char buffer[512];
    DWORD read = 0;
    while (ReadFile(input, buffer, sizeof buffer, &read, nullptr) && read != 0) {
    }
}

}  // namespace

bool KeepHandlesOwn(const HANDLE* handles, size_t count) {
    bool all = true;
    for (size_t i = 0; i < count; ++i) {
        const HANDLE handle = handles[i];
        if (handle == nullptr || handle == INVALID_HANDLE_VALUE) continue;
        if (!SetHandleInformation(handle, HANDLE_FLAG_INHERIT, 0)) all = false;
    }
    return all;
}

int RunMenuServer() {
    SetUnhandledExceptionFilter(EndOnFault);
    // No dialog of the system's for a fault or a missing drive: nobody would
    // answer it, and the client waits on the pipe.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    const HANDLE pipes[] = {GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE)};
    if (pipes[0] == nullptr || pipes[0] == INVALID_HANDLE_VALUE) return 2;
    KeepHandlesOwn(pipes, 2);
    ServeUntilClosed(pipes[0]);
    return 0;
}
