#include "menu_threads.h"

#include <ole2.h>

#include "explorer_menu.h"
#include "item_list.h"
#include "menu_session.h"
#include "owner_window.h"
#include "trace.h"

using namespace server_messages;

namespace {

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
    HANDLE output = nullptr;
    HANDLE answered = nullptr;  // the client's event, set after each answer
    CRITICAL_SECTION lock;      // the threads' records, and the writing of answers
    MenuThread threads[kMaxMenuThreads];
    bool closed = false;      // the client's end of the pipe has closed
    uint32_t handedOver = 0;  // requests handed to a thread so far
    bool told = false;        // the client was told that the server is ready
};
Server g_server;

class Locked {
public:
    Locked() { EnterCriticalSection(&g_server.lock); }
    ~Locked() { LeaveCriticalSection(&g_server.lock); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
};

}  // namespace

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

namespace {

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

}  // namespace

bool StartMenuThread() {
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

bool HandOver(std::unique_ptr<DecodedRequest>& request) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        {
            Locked locked;
            for (MenuThread& record : g_server.threads) {
                if (record.thread != nullptr && !record.ended && record.menuUp && record.owner != nullptr) {
                    EndMenuOf(record.owner);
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
        if (!StartMenuThread()) return false;
    }
    return false;
}

namespace {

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

}  // namespace

bool StartWatch() {
    const HANDLE watch = CreateThread(nullptr, 0, WatchMenus, nullptr, 0, nullptr);
    if (watch == nullptr) return false;
    CloseHandle(watch);
    return true;
}

void EndOnceServed() {
    {
        Locked locked;
        g_server.closed = true;
        for (MenuThread& record : g_server.threads) {
            if (record.thread == nullptr || record.ended) continue;
            if (record.menuUp && record.owner != nullptr) EndMenuOf(record.owner);
            if (record.idle && !record.request) SetEvent(record.wake);  // no request: the end
        }
    }
    for (MenuThread& record : g_server.threads) {
        if (record.thread != nullptr) WaitForSingleObject(record.thread, INFINITE);
    }
}

void InitMenuThreads(HANDLE output, HANDLE answered) {
    InitializeCriticalSection(&g_server.lock);
    g_server.output = output;
    g_server.answered = answered;
}
