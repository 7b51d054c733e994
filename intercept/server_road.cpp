#include "server_road.h"

#include <cstring>
#include <new>

#include "trace.h"

using server_messages::Answer;
using server_messages::MenuRequest;

bool OnSixtyFourBitWindows() {
    BOOL wow64 = FALSE;
    return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

bool ServerRoad::SetProgram(const wchar_t* path) {
    const size_t length = wcslen(path);
    program_.reset(new (std::nothrow) wchar_t[length + 1]);
    if (!program_) return false;
    std::memcpy(program_.get(), path, (length + 1) * sizeof(wchar_t));
    return true;
}

ServerAnswer ServerRoad::Ask(MenuRequest& request, DWORD boundMs) {
    if (Busy()) {
        Trace("server: busy with request %u", busyId_);
        return ServerAnswer::Busy;
    }
    if (server_.Running() && WaitForSingleObject(server_.Process(), 0) == WAIT_OBJECT_0) {
        Trace("server: ended since the last request");
        foreground_.Stop();
        server_.Stop(0);
    }
    if (!server_.Running() && (!program_ || !server_.Start(program_.get()))) return ServerAnswer::Unavailable;

    request.id = ++lastId_;
    request.deadline = GetTickCount64() + boundMs;
    server_messages::Message message;
    if (!server_messages::EncodeMenuRequest(request, &message)) {
        Trace("server: request %u not encoded", request.id);
        return ServerAnswer::Failed;
    }
    // The server's menu takes the foreground: the host, in front now, lets it.
    AllowSetForegroundWindow(server_.ProcessId());
    DWORD written = 0;
    if (!WriteFile(server_.ToServer(), message.bytes.get(), static_cast<DWORD>(message.size), &written, nullptr) ||
        written != message.size) {
        Trace("server: request %u not sent (%lu)", request.id, GetLastError());
        Fail();
        return ServerAnswer::Failed;
    }
    Answer answer = {};
    if (!WaitForAnswer(request.id, boundMs, &answer)) {
        Fail();
        return ServerAnswer::Failed;
    }
    switch (answer.kind) {
        case server_messages::kMenuReady:
            Trace("server: request %u, menu of %u entries", request.id, answer.value);
            busy_ = true;
            busyId_ = request.id;
            foreground_.Watch(server_.Process(), reinterpret_cast<HWND>(static_cast<uintptr_t>(request.clientWindow)));
            return ServerAnswer::Menu;
        case server_messages::kNoMenu:
            return ServerAnswer::NoMenu;
        default:
            Trace("server: request %u refused", request.id);
            return ServerAnswer::Failed;
    }
}

bool ServerRoad::Busy() {
    while (busy_) {
        Answer answer = {};
        bool broken = false;
        if (!ReadAnswerIfThere(&answer, &broken)) {
            if (broken) {
                Trace("server: gone during request %u", busyId_);
                Fail();
            }
            break;
        }
        if (answer.kind == server_messages::kMenuDone && answer.id == busyId_) {
            Trace("server: request %u done, command %u, [%x]", answer.id, answer.value, answer.result);
            busy_ = false;
            foreground_.Stop();
        }
    }
    return busy_;
}

void ServerRoad::End() {
    busy_ = false;
    foreground_.Stop();
    server_.Stop();
}

bool ServerRoad::ReadAnswerIfThere(Answer* answer, bool* broken) {
    DWORD available = 0;
    *broken = !PeekNamedPipe(server_.FromServer(), nullptr, 0, nullptr, &available, nullptr);
    if (*broken || available < server_messages::kAnswerBytes) return false;
    uint8_t bytes[server_messages::kAnswerBytes];
    DWORD read = 0;
    if (!ReadFile(server_.FromServer(), bytes, sizeof bytes, &read, nullptr) || read != sizeof bytes ||
        !server_messages::DecodeAnswer(bytes, answer)) {
        *broken = true;
        return false;
    }
    return true;
}

bool ServerRoad::WaitForAnswer(uint32_t id, DWORD boundMs, Answer* answer) {
    const ULONGLONG end = GetTickCount64() + boundMs;
    const HANDLE handles[] = {server_.Process(), server_.Answered()};
    const DWORD waits = handles[1] != nullptr ? 2 : 1;
    bool ended = false;
    for (;;) {
        bool broken = false;
        while (ReadAnswerIfThere(answer, &broken)) {
            if (answer->id == id) return true;
        }
        if (broken || ended) {
            Trace("server: gone waiting for request %u", id);
            return false;
        }
        const ULONGLONG now = GetTickCount64();
        if (now >= end) {
            Trace("server: no answer to request %u within %lu ms", id, boundMs);
            return false;
        }
        // An anonymous pipe cannot be waited on: the wait ends at once when
        // the server has written an answer (it sets the event), when it
        // ends, or when a message is sent to this thread. The pipe is looked
        // at anyway every few milliseconds, for a server that sets no event.
        const DWORD left = static_cast<DWORD>(end - now);
        const DWORD woke = MsgWaitForMultipleObjectsEx(waits, handles, left < kLookMs ? left : kLookMs,
                                                       QS_SENDMESSAGE, 0);
        if (woke == WAIT_OBJECT_0) {
            // Ended: what it wrote before may still be in the pipe.
            ended = true;
            continue;
        }
        if (woke == WAIT_OBJECT_0 + waits) {
            // Handles the sent messages alone; nothing is taken from the queue.
            MSG msg;
            PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        }
    }
}

void ServerRoad::Fail() {
    busy_ = false;
    // A server that failed is ended by its job: the next request starts a
    // new one.
    foreground_.Stop();
    server_.Stop(0);
}
