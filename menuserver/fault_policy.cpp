#include "fault_policy.h"

namespace {

// Per thread: the depth of its calls into the shell's menu handlers.
DWORD g_shellCallDepth = TLS_OUT_OF_INDEXES;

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

// A fault in a window procedure that the system called (the shell drawing an
// entry in WM_DRAWITEM, say) never reaches the unhandled-exception filter:
// 64-bit Windows and Wine swallow it at the boundary of the call, and the
// menu's loop goes on with a handler in an unknown state. While a menu
// thread's window procedure is in a call into the shell, a fault of the
// processor on that thread ends the process at once, before anything
// swallows it. Other exceptions (a handler's own C++ exceptions) go their
// way.
LONG CALLBACK EndOnFaultInShellCall(EXCEPTION_POINTERS* fault) {
    if (g_shellCallDepth == TLS_OUT_OF_INDEXES || TlsGetValue(g_shellCallDepth) == nullptr) {
        return EXCEPTION_CONTINUE_SEARCH;
    }
    switch (fault->ExceptionRecord->ExceptionCode) {
        case EXCEPTION_ACCESS_VIOLATION:
        case EXCEPTION_ILLEGAL_INSTRUCTION:
        case EXCEPTION_PRIV_INSTRUCTION:
        case EXCEPTION_IN_PAGE_ERROR:
        case EXCEPTION_INT_DIVIDE_BY_ZERO:
        case EXCEPTION_STACK_OVERFLOW:
            return EndOnFault(fault);
        default:
            return EXCEPTION_CONTINUE_SEARCH;
    }
}

}  // namespace

bool EndProcessOnFaults() {
    g_shellCallDepth = TlsAlloc();
    SetUnhandledExceptionFilter(EndOnFault);
    AddVectoredExceptionHandler(1, EndOnFaultInShellCall);
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    return g_shellCallDepth != TLS_OUT_OF_INDEXES;
}

DWORD ShellCallDepthSlot() {
    return g_shellCallDepth;
}
