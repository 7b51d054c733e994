#include "server_life.h"

#include <ole2.h>

#include <memory>
#include <new>

#include "explorer_menu.h"
#include "item_list.h"
#include "menu_session.h"
#include "server_messages.h"
#include "trace.h"

using namespace server_messages;

namespace {

// Posted to a menu thread's owner window: end the menu that is up, a newer
// request has come.
const UINT kEndMenuMessage = WM_APP + 1;

// How many threads may serve at once: menus up or being built, and commands
// under way (a command that never returns keeps its thread). A request past
// the bound gets no menu: the click is the client's.
const int kMaxMenuThreads = 8;
// A menu whose thread answers no message for this long is taken for hung:
// the server ends, its menu leaves the screen, and the client's next click
// starts a new server.
const DWORD kHungMs = 3000;
// How often the watch asks a thread with its menu up whether it answers.
const DWORD kWatchMs = 250;

// One thread that serves requests, one at a time: the shell wants a menu
// built, tracked and its command carried out on one STA thread. The thread
// keeps its OLE, its owner window, its desktop folder and the latest folder
// it bound for the request after, when it is the one that waits.
struct MenuThread {
    HANDLE thread = nullptr;
    HANDLE wake = nullptr;                    // auto-reset: a request (or the end) was handed over
    std::unique_ptr<DecodedRequest> request;  // handed over, under the lock; null with wake: end
    HWND owner = nullptr;                     // the thread's own; set before it first waits
    bool idle = false;                        // waiting for a request
    bool menuUp = false;                      // its menu is on the screen
    ULONGLONG answeredAt = 0;                 // when it last answered the watch while its menu was up
    bool ended = false;                       // its thread has returned (the record stays for the watch)
    uint32_t handedOver = 0;                  // which request, in the order they came, it serves
};

struct Server {
    HANDLE input = nullptr;
    HANDLE output = nullptr;
    HANDLE answered = nullptr;  // the client's event, set after each answer
    CRITICAL_SECTION lock;      // the threads' records, and the writing of answers
    MenuThread threads[kMaxMenuThreads];
    bool closed = false;                        // the client's end of the pipe has closed
    uint32_t handedOver = 0;                    // requests handed to a thread so far
    bool told = false;                          // the client was told that the server is ready
    DWORD shellCallDepth = TLS_OUT_OF_INDEXES;  // per thread: depth of calls into the shell's menu handlers
};
Server g_server;

class Locked {
public:
    Locked() { EnterCriticalSection(&g_server.lock); }
    ~Locked() { LeaveCriticalSection(&g_server.lock); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
};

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
    if (g_server.shellCallDepth == TLS_OUT_OF_INDEXES || TlsGetValue(g_server.shellCallDepth) == nullptr) {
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

// Answers come from several threads: each is written whole, one at a time.
void WriteAnswer(const Answer& answer) {
    uint8_t bytes[kAnswerBytes];
    EncodeAnswer(answer, bytes);
    Locked locked;
    DWORD written = 0;
    if (!WriteFile(g_server.output, bytes, sizeof bytes, &written, nullptr) || written != sizeof bytes) {
        Trace("server: answer %u not written (%lu)", answer.id, GetLastError());
    }
    if (g_server.answered != nullptr) SetEvent(g_server.answered);
}

void SendFromSession(const Answer& answer, void*) {
    WriteAnswer(answer);
}

// How long a menu waits for an older one, which was told to end, to leave
// the screen: one menu at a time, as in any one process (and Wine keeps the
// menu that is up in one place for the whole process).
const DWORD kOlderMenuMs = 1000;

bool OtherMenuUp(const MenuThread* self) {
    for (const MenuThread& other : g_server.threads) {
        if (&other != self && other.thread != nullptr && !other.ended && other.menuUp) return true;
    }
    return false;
}

// Whether self's menu may come up now: not when a newer request has come
// meanwhile (its menu would only be ended at once), and only once an older
// menu has gone. False after kOlderMenuMs with the older one still up: this
// click is then the client's.
bool ShowingFromSession(bool up, void* context) {
    MenuThread* self = static_cast<MenuThread*>(context);
    if (!up) {
        Locked locked;
        self->menuUp = false;
        return true;
    }
    const ULONGLONG end = GetTickCount64() + kOlderMenuMs;
    for (;;) {
        {
            Locked locked;
            if (self->handedOver != g_server.handedOver || g_server.closed) return false;
            if (!OtherMenuUp(self)) {
                self->menuUp = true;
                self->answeredAt = GetTickCount64();
                return true;
            }
        }
        if (GetTickCount64() >= end) return false;
        // The client's foreground calls send messages to this thread's owner.
        if (MsgWaitForMultipleObjectsEx(0, nullptr, 10, QS_SENDMESSAGE, 0) == WAIT_OBJECT_0) {
            MSG msg;
            PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        }
    }
}

LRESULT CALLBACK OwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    ExplorerMenu* menu = reinterpret_cast<ExplorerMenu*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (menu && menu->active && IsShellMenuMessage(msg, wParam)) {
        const DWORD slot = g_server.shellCallDepth;
        const uintptr_t depth = reinterpret_cast<uintptr_t>(TlsGetValue(slot));
        TlsSetValue(slot, reinterpret_cast<void*>(depth + 1));
        const LRESULT result = HandleMenuMsg(menu, msg, wParam, lParam);
        TlsSetValue(slot, reinterpret_cast<void*>(depth));
        return result;
    }
    if (msg == kEndMenuMessage) {
        // Dispatched by the menu's own loop: ends this thread's menu, if it is
        // still up, as a click elsewhere would.
        if (menu && menu->active) EndMenu();
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

const wchar_t kOwnerClass[] = L"QuillobranteMenuOwner";

bool RegisterOwnerClass(HINSTANCE instance) {
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = OwnerProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kOwnerClass;
    return RegisterClassW(&windowClass) != 0;
}

HWND MakeOwner(ExplorerMenu* menu) {
    // Never shown: a tool window, so that no taskbar button appears for it.
    const HWND owner = CreateWindowExW(WS_EX_TOOLWINDOW, kOwnerClass, L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                       GetModuleHandleW(nullptr), nullptr);
    if (owner != nullptr) SetWindowLongPtrW(owner, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(menu));
    return owner;
}

// Waits for wake, handling the thread's messages meanwhile (the watch's,
// and any a shell object posted).
void WaitPumping(HANDLE wake) {
    for (;;) {
        const DWORD woke = MsgWaitForMultipleObjectsEx(1, &wake, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (woke == WAIT_OBJECT_0) return;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
}

// Whether self goes on waiting for the next request: only one thread waits,
// the others end once their request is served.
bool StayForTheNext(MenuThread* self) {
    Locked locked;
    if (g_server.closed) return false;
    for (MenuThread& other : g_server.threads) {
        if (&other != self && other.thread != nullptr && other.idle && !other.request) return false;
    }
    self->idle = true;
    return true;
}

DWORD WINAPI ServeOnThread(void* context) {
    MenuThread* self = static_cast<MenuThread*>(context);
    const HRESULT ole = OleInitialize(nullptr);
    ExplorerMenu* menu = CreateExplorerMenu();
    const HWND owner = menu != nullptr ? MakeOwner(menu) : nullptr;
    BoundFolder latest;
    bool first = false;
    {
        Locked locked;
        self->owner = owner;
        first = !g_server.told;
        g_server.told = true;
    }
    // The client's first click waits for this, within its bound; a click
    // before it is the client's, and the server is kept for the next.
    if (first) WriteAnswer({kServerReady, 0, 0, owner != nullptr ? S_OK : E_FAIL, 0});
    for (;;) {
        WaitPumping(self->wake);
        std::unique_ptr<DecodedRequest> request;
        {
            Locked locked;
            request = std::move(self->request);
            self->idle = false;
        }
        if (!request) break;
        if (owner == nullptr) {
            WriteAnswer({kNoMenu, request->request.id, 0, S_OK, 0});
            break;
        }
        ServeMenuRequest(request->request, menu, &latest, owner, {SendFromSession, ShowingFromSession, self});
        if (!StayForTheNext(self)) break;
    }
    latest.Clear();
    if (owner != nullptr) DestroyWindow(owner);
    if (menu != nullptr) DestroyExplorerMenu(menu);
    // What "Copy" put on the clipboard stays there after the thread.
    if (SUCCEEDED(ole)) {
        OleFlushClipboard();
        OleUninitialize();
    }
    Locked locked;
    self->ended = true;
    self->idle = false;
    return 0;
}

// A record for a new thread, its earlier thread's handle closed; null when
// every record serves.
MenuThread* FreeRecord() {
    for (MenuThread& record : g_server.threads) {
        if (record.thread == nullptr) return &record;
        if (record.ended) {
            WaitForSingleObject(record.thread, INFINITE);
            CloseHandle(record.thread);
            CloseHandle(record.wake);
            record = MenuThread();
            return &record;
        }
    }
    return nullptr;
}

// Starts a thread that waits for its first request; false when none could
// start.
bool StartThread() {
    Locked locked;
    MenuThread* record = FreeRecord();
    if (record == nullptr) return false;
    record->wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (record->wake == nullptr) return false;
    record->idle = true;
    record->thread = CreateThread(nullptr, 0, ServeOnThread, record, 0, nullptr);
    if (record->thread != nullptr) return true;
    CloseHandle(record->wake);
    *record = MenuThread();
    return false;
}

// Hands a request to the waiting thread, starting one when none waits. A
// menu still up on another thread is ended first: the newer click wins, as
// it does in the client's own process. False when every thread serves.
bool HandOver(std::unique_ptr<DecodedRequest>& request) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        {
            Locked locked;
            for (MenuThread& record : g_server.threads) {
                if (record.thread != nullptr && !record.ended && record.menuUp && record.owner != nullptr) {
                    PostMessageW(record.owner, kEndMenuMessage, 0, 0);
                }
            }
            for (MenuThread& record : g_server.threads) {
                if (record.thread != nullptr && !record.ended && record.idle && !record.request) {
                    record.request = std::move(request);
                    record.handedOver = ++g_server.handedOver;
                    SetEvent(record.wake);
                    return true;
                }
            }
        }
        if (!StartThread()) return false;
    }
    return false;
}

// The watch: while a thread has its menu up, it is asked every kWatchMs
// whether it still takes messages. One that has not answered for kHungMs
// (an extension hung drawing its entry, say) is taken for hung: the server
// ends, which takes the menu off the screen, and the client's next click
// starts a new server. A command's thread is never asked: a command may take
// as long as it needs.
DWORD WINAPI WatchMenus(void*) {
    for (;;) {
        Sleep(kWatchMs);
        for (MenuThread& record : g_server.threads) {
            HWND owner = nullptr;
            {
                Locked locked;
                if (record.thread == nullptr || record.ended || !record.menuUp) continue;
                owner = record.owner;
            }
            DWORD_PTR result = 0;
            const bool answers = SendMessageTimeoutW(owner, WM_NULL, 0, 0, SMTO_NORMAL, kWatchMs, &result) != 0;
            Locked locked;
            if (!record.menuUp) continue;
            const ULONGLONG now = GetTickCount64();
            if (answers) {
                record.answeredAt = now;
            } else if (now - record.answeredAt >= kHungMs) {
                Trace("server: a menu has not answered for %lu ms: the server ends", kHungMs);
                TerminateProcess(GetCurrentProcess(), 5);
            }
        }
    }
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

// One request after another, each bounded by its header before a byte of it
// is stored, and each handed to a thread before the next is read: what
// waits in the server is one request at most, and the rest stays in the
// pipe, where the client's write waits for it within the client's bound. A
// header that is not a request's leaves the stream without its framing: the
// server refuses it and stops reading, as when the pipe closes.
void ReadRequests() {
    for (;;) {
        uint8_t headerBytes[kHeaderBytes];
        if (!ReadExactly(g_server.input, headerBytes, sizeof headerBytes)) break;
        const Header header = DecodeHeader(headerBytes);
        if (!HeaderIsValid(header, true)) {
            Trace("server: refused, not a request's header (kind %u, %u bytes)", header.kind, header.size);
            WriteAnswer({kRefused, header.id, 0, S_OK, 0});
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
            WriteAnswer({kRefused, header.id, 0, S_OK, 0});
            continue;
        }
        payload.reset();
        const uint32_t id = request->request.id;
        if (!HandOver(request)) {
            Trace("server: request %u, every thread serves", id);
            WriteAnswer({kNoMenu, id, 0, S_OK, 0});
        }
    }
}

// The client is gone: a menu that is up closes, a command under way goes on
// to its end, and the server ends once every thread has returned.
void EndOnceServed() {
    {
        Locked locked;
        g_server.closed = true;
        for (MenuThread& record : g_server.threads) {
            if (record.thread == nullptr || record.ended) continue;
            if (record.menuUp && record.owner != nullptr) PostMessageW(record.owner, kEndMenuMessage, 0, 0);
            if (record.idle && !record.request) SetEvent(record.wake);  // no request: the end
        }
    }
    for (MenuThread& record : g_server.threads) {
        if (record.thread != nullptr) WaitForSingleObject(record.thread, INFINITE);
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
    InitializeCriticalSection(&g_server.lock);
    g_server.shellCallDepth = TlsAlloc();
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

    if (g_server.shellCallDepth == TLS_OUT_OF_INDEXES || !RegisterOwnerClass(GetModuleHandleW(nullptr))) return 3;
    // The first thread is made ready before the first request comes.
    if (!StartThread()) return 3;
    const HANDLE watch = CreateThread(nullptr, 0, WatchMenus, nullptr, 0, nullptr);
    if (watch == nullptr) return 4;
    CloseHandle(watch);

    ReadRequests();
    EndOnceServed();
    return 0;
}
