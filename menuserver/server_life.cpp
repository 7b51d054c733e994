#include "server_life.h"

#include <ole2.h>

#include <memory>
#include <new>

#include "explorer_menu.h"
#include "menu_session.h"
#include "path_items.h"
#include "server_messages.h"
#include "trace.h"

using namespace server_messages;

namespace {

// Posted by the reading thread to the owner window: a decoded request (its
// DecodedRequest in lParam, the window's to delete), a refused one (its id in
// wParam), and the end of the pipe.
const UINT kRequestMessage = WM_APP + 1;
const UINT kRefusedMessage = WM_APP + 2;
const UINT kClosedMessage = WM_APP + 3;

struct Server {
    DWORD thread = 0;     // the server's thread, which owns the window and the menu
    int inShellCall = 0;  // depth of the window procedure's calls into the shell
    HANDLE input = nullptr;
    HANDLE output = nullptr;
    HANDLE answered = nullptr;  // the client's event, set after each answer
    HWND owner = nullptr;
    ExplorerMenu* menu = nullptr;
    BoundFolder latestFolder;  // of the latest request, for the next one
    bool serving = false;  // a menu or its command is up
    bool closed = false;   // the client's end of the pipe has closed
};
Server g_server;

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
// menu's loop goes on with a handler in an unknown state. While the window
// procedure is in a call into the shell, a fault of the processor on the
// server's thread ends the process at once, before anything swallows it.
// Other exceptions (a handler's own C++ exceptions) go their way.
LONG CALLBACK EndOnFaultInShellCall(EXCEPTION_POINTERS* fault) {
    if (g_server.inShellCall == 0 || GetCurrentThreadId() != g_server.thread) return EXCEPTION_CONTINUE_SEARCH;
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

// Only the server's thread writes, so that answers never interleave.
void WriteAnswer(const Answer& answer, void*) {
    uint8_t bytes[kAnswerBytes];
    EncodeAnswer(answer, bytes);
    DWORD written = 0;
    if (!WriteFile(g_server.output, bytes, sizeof bytes, &written, nullptr) || written != sizeof bytes) {
        Trace("server: answer %u not written (%lu)", answer.id, GetLastError());
    }
    if (g_server.answered != nullptr) SetEvent(g_server.answered);
}

bool ReadExactly(HANDLE input, uint8_t* into, size_t size) {
    while (size > 0) {
        DWORD read = 0;
        const DWORD chunk = size > 0x10000 ? 0x10000 : static_cast<DWORD>(size);
        if (!ReadFile(input, into, chunk, &read, nullptr) || read == 0) return false;
        into += read;
        size -= read;
    }
    return true;
}

// The reading thread: one request after another, each bounded by its header
// before a byte of it is stored. A header that is not a request's leaves the
// stream without its framing: the server refuses it and stops reading, as
// when the pipe closes.
DWORD WINAPI ReadRequests(void*) {
    for (;;) {
        uint8_t headerBytes[kHeaderBytes];
        if (!ReadExactly(g_server.input, headerBytes, sizeof headerBytes)) break;
        const Header header = DecodeHeader(headerBytes);
        if (!HeaderIsValid(header, true)) {
            Trace("server: refused, not a request's header (kind %u, %u bytes)", header.kind, header.size);
            PostMessageW(g_server.owner, kRefusedMessage, header.id, 0);
            break;
        }
        std::unique_ptr<uint8_t[]> payload(new (std::nothrow) uint8_t[header.size]);
        if (!payload) {
            Trace("server: no memory for request %u", header.id);
            break;
        }
        if (!ReadExactly(g_server.input, payload.get(), header.size)) break;
        std::unique_ptr<DecodedRequest> request(new (std::nothrow) DecodedRequest());
        const char* why = request ? DecodeMenuRequest(header.id, payload.get(), header.size, request.get())
                                  : "no memory for the request";
        if (why != nullptr) {
            Trace("server: request %u refused: %s", header.id, why);
            PostMessageW(g_server.owner, kRefusedMessage, header.id, 0);
            continue;
        }
        if (PostMessageW(g_server.owner, kRequestMessage, 0, reinterpret_cast<LPARAM>(request.get()))) {
            request.release();
        }
    }
    PostMessageW(g_server.owner, kClosedMessage, 0, 0);
    return 0;
}

LRESULT CALLBACK OwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (g_server.menu && g_server.menu->active && IsShellMenuMessage(msg, wParam)) {
        ++g_server.inShellCall;
        const LRESULT result = HandleMenuMsg(g_server.menu, msg, wParam, lParam);
        --g_server.inShellCall;
        return result;
    }
    switch (msg) {
        case kRequestMessage: {
            std::unique_ptr<DecodedRequest> request(reinterpret_cast<DecodedRequest*>(lParam));
            // A request that arrives while a menu or its command is up (the
            // menu's loop dispatches it) is answered at once: the click is
            // the client's.
            if (g_server.serving || g_server.closed) {
                WriteAnswer({kNoMenu, request->request.id, 0, S_OK}, nullptr);
                return 0;
            }
            g_server.serving = true;
            ServeMenuRequest(request->request, g_server.menu, &g_server.latestFolder, hwnd, WriteAnswer, nullptr);
            g_server.serving = false;
            if (g_server.closed) PostQuitMessage(0);
            return 0;
        }
        case kRefusedMessage:
            WriteAnswer({kRefused, static_cast<uint32_t>(wParam), 0, S_OK}, nullptr);
            return 0;
        case kClosedMessage:
            // The client is gone: an open menu closes, and the server ends
            // once the command under way, if any, has returned.
            g_server.closed = true;
            if (g_server.serving) {
                EndMenu();
            } else {
                PostQuitMessage(0);
            }
            return 0;
        default:
            return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

HWND MakeOwner(HINSTANCE instance) {
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = OwnerProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = L"QuillobranteMenuOwner";
    if (!RegisterClassW(&windowClass)) return nullptr;
    // Never shown: a tool window, so that no taskbar button appears for it.
    return CreateWindowExW(WS_EX_TOOLWINDOW, windowClass.lpszClassName, L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                           instance, nullptr);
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
    g_server.thread = GetCurrentThreadId();
    SetUnhandledExceptionFilter(EndOnFault);
    AddVectoredExceptionHandler(1, EndOnFaultInShellCall);
    // No dialog of the system's for a fault or a missing drive: nobody would
    // answer it, and the client waits on the pipe.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    g_server.input = GetStdHandle(STD_INPUT_HANDLE);
    g_server.output = GetStdHandle(STD_OUTPUT_HANDLE);
    if (g_server.input == nullptr || g_server.input == INVALID_HANDLE_VALUE || g_server.output == nullptr ||
        g_server.output == INVALID_HANDLE_VALUE) {
        return 2;
    }
    const HANDLE pipes[] = {g_server.input, g_server.output};
    KeepHandlesOwn(pipes, 2);
    // Without the event (a command line that names none, or a value that is
    // no handle of this process) the client still finds each answer when it
    // next looks at the pipe.
    g_server.answered = AnswerEventOf(GetCommandLineW());
    if (g_server.answered != nullptr && !KeepHandlesOwn(&g_server.answered, 1)) g_server.answered = nullptr;

    // The shell's Copy and Cut go through the OLE clipboard.
    const HRESULT ole = OleInitialize(nullptr);
    g_server.owner = MakeOwner(GetModuleHandleW(nullptr));
    g_server.menu = CreateExplorerMenu();
    if (g_server.owner == nullptr || g_server.menu == nullptr) return 3;
    const HANDLE reader = CreateThread(nullptr, 0, ReadRequests, nullptr, 0, nullptr);
    if (reader == nullptr) return 4;
    CloseHandle(reader);

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    g_server.latestFolder.Clear();
    DestroyExplorerMenu(g_server.menu);
    g_server.menu = nullptr;
    // What "Copy" put on the clipboard stays there after the server.
    if (SUCCEEDED(ole)) {
        OleFlushClipboard();
        OleUninitialize();
    }
    return 0;
}
