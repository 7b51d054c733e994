#include "server_connection.h"

#include <cstring>
#include <new>

#include "plugin_state.h"
#include "trace.h"

using server_messages::Answer;
using server_messages::MenuRequest;

namespace {

const wchar_t kServerProgram[] = L"quillobrante64.exe";

// The full path of the server's program beside module; null when the module's
// own path is not known or memory ran out.
std::unique_ptr<wchar_t[]> ProgramBeside(HMODULE module) {
    const DWORD room = 32768;
    std::unique_ptr<wchar_t[]> path(new (std::nothrow) wchar_t[room + 32]);
    if (!path) return path;
    const DWORD length = GetModuleFileNameW(module, path.get(), room);
    if (length == 0 || length >= room) return nullptr;
    wchar_t* slash = wcsrchr(path.get(), L'\\');
    if (slash == nullptr) return nullptr;
    std::memcpy(slash + 1, kServerProgram, sizeof kServerProgram);
    return path;
}

}  // namespace

ServerConnectionHolder CreateServerConnection(HMODULE module) {
    if (!OnSixtyFourBitWindows()) return nullptr;
    std::unique_ptr<wchar_t[]> program = ProgramBeside(module);
    if (!program) return nullptr;
    const DWORD attributes = GetFileAttributesW(program.get());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        Trace("server: no program beside the DLL");
        return nullptr;
    }
    ServerConnectionHolder connection(new (std::nothrow) ServerConnection());
    if (connection && !connection->SetProgram(program.get())) return nullptr;
    return connection;
}

// Its destructor lets the server go.
void EndServerConnection::operator()(ServerConnection* connection) const {
    delete connection;
}

bool OnSixtyFourBitWindows() {
    BOOL wow64 = FALSE;
    return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

bool ServerConnection::SetProgram(const wchar_t* path) {
    const size_t length = wcslen(path);
    program_.reset(new (std::nothrow) wchar_t[length + 1]);
    if (!program_) return false;
    std::memcpy(program_.get(), path, (length + 1) * sizeof(wchar_t));
    return true;
}

namespace {

// Winerror's codes that MinGW's headers lack.
const DWORD kVirusInfected = 225;              // ERROR_VIRUS_INFECTED
const DWORD kVirusDeleted = 226;               // ERROR_VIRUS_DELETED
const DWORD kInvalidImageHash = 577;           // ERROR_INVALID_IMAGE_HASH
const DWORD kElevationRequired = 740;          // ERROR_ELEVATION_REQUIRED
const DWORD kDisabledNoSaferUiByPolicy = 786;  // ERROR_ACCESS_DISABLED_NO_SAFER_UI_BY_POLICY

// CreateProcess's errors for a program that Windows will not run however
// often it is asked: missing, not a program for this Windows, or blocked by
// policy, by code integrity or by an antivirus. Any other failure (memory,
// handles, a loaded machine) is taken as passing.
bool RefusedForGood(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_ACCESS_DENIED:
        case ERROR_BAD_EXE_FORMAT:
        case ERROR_EXE_MACHINE_TYPE_MISMATCH:
        case ERROR_INVALID_EXE_SIGNATURE:
        case kVirusInfected:
        case kVirusDeleted:
        case kInvalidImageHash:
        case kElevationRequired:
        case kDisabledNoSaferUiByPolicy:
        case ERROR_ACCESS_DISABLED_BY_POLICY:
            return true;
        default:
            return false;
    }
}

}  // namespace

bool ServerConnection::Start(bool* forGood) {
    *forGood = false;
    ready_ = false;
    open_ = 0;
    lateId_ = 0;
    if (!program_) {
        *forGood = true;
        return false;
    }
    if (server_.Start(program_.get())) {
        startedAt_ = GetTickCount64();
        return true;
    }
    const DWORD error = server_.StartError();
    *forGood = RefusedForGood(error);
    Trace(*forGood ? "server: refused for good (%lu): menus in process" : "server: not started (%lu), for now", error);
    if (*forGood) refused_ = true;
    return false;
}

void ServerConnection::StartAhead() {
    if (startedAhead_) return;
    startedAhead_ = true;
    bool forGood = false;
    if (!refused_ && !server_.Running()) Start(&forGood);
}

MenuOutcome ServerConnection::Ask(MenuRequest& request, HWND focus, DWORD boundMs) {
    const HWND client = reinterpret_cast<HWND>(static_cast<uintptr_t>(request.clientWindow));
    const ULONGLONG deadline = GetTickCount64() + boundMs;
    startedAhead_ = true;
    if (refused_) return MenuOutcome::Unavailable;
    if (server_.Running() && WaitForSingleObject(server_.Process(), 0) == WAIT_OBJECT_0) {
        Trace("server: ended since the last request");
        foreground_.Stop();
        server_.Stop();
        open_ = 0;
        lateId_ = 0;
    }
    if (!server_.Running()) {
        bool forGood = false;
        if (!Start(&forGood)) return forGood ? MenuOutcome::Unavailable : MenuOutcome::Failed;
    }
    bool timedOut = false;
    Answer answer = {};
    ULONGLONG readyAt = 0;  // when the server said it is ready, when that was during this click
    if (!ready_) {
        // A server that is still starting (an antivirus scanning the
        // program, a cold disk) is kept for the next click.
        if (!WaitForAnswer(0, deadline, &answer, &timedOut)) {
            if (timedOut && GetTickCount64() - startedAt_ < kStartBoundMs) {
                Trace("server: still starting");
                return MenuOutcome::Starting;
            }
            Fail(client);
            return MenuOutcome::Failed;
        }
        readyAt = GetTickCount64();
    }

    request.id = ++lastId_;
    request.deadline = deadline;
    server_messages::Message message;
    if (!server_messages::EncodeMenuRequest(request, &message)) {
        Trace("server: request %u not encoded", request.id);
        return MenuOutcome::Failed;
    }
    // The server's menu takes the foreground: the host, in front now, lets it.
    AllowSetForegroundWindow(server_.ProcessId());
    if (!server_.Write(message.bytes.get(), static_cast<DWORD>(message.size), deadline)) {
        Trace("server: request %u not sent", request.id);
        Fail(client);
        return MenuOutcome::Failed;
    }
    if (!WaitForAnswer(request.id, deadline, &answer, &timedOut)) {
        if (timedOut && readyAt != 0 && readyAt + kMenuShareMs > deadline &&
            WaitForSingleObject(server_.Process(), 0) == WAIT_TIMEOUT) {
            Trace("server: ready late in the bound, no menu in time: kept for the next click");
            if (lateId_ == 0) ++open_;
            lateId_ = request.id;
            return MenuOutcome::Starting;
        }
        Fail(client);
        return MenuOutcome::Failed;
    }
    switch (answer.kind) {
        case server_messages::kMenuReady: {
            Trace("server: request %u, menu of %u entries", request.id, answer.value);
            ++open_;
            focus_ = focus;
            focusId_ = request.id;
            // The host, in front and the receiver of the click, may give the
            // foreground to any window: the server's owner gets it for sure,
            // whatever input came since the server was allowed to take it.
            const HWND owner = reinterpret_cast<HWND>(static_cast<uintptr_t>(answer.window));
            if (owner != nullptr && GetForegroundWindow() != owner) {
                const BOOL given = SetForegroundWindow(owner);
                Trace("server: request %u, foreground given to its menu: %d", request.id, given);
            }
            foreground_.Watch(server_.Process(), client);
            return MenuOutcome::Shown;
        }
        case server_messages::kNoMenu:
            return MenuOutcome::NoMenu;
        default:
            Trace("server: request %u refused", request.id);
            return MenuOutcome::Failed;
    }
}

void ServerConnection::OnMenuClosed(uint32_t id) {
    if (id != focusId_ || focus_ == nullptr) return;
    const HWND focus = focus_;
    focus_ = nullptr;
    if (!IsWindow(focus) || GetFocus() == focus) return;
    if (GetForegroundWindow() != GetAncestor(focus, GA_ROOT)) return;
    Trace("server: request %u, the focus back where the click found it", id);
    SetFocus(focus);
}

void ServerConnection::End() {
    foreground_.Stop();
    focus_ = nullptr;
    if (!server_.Running()) return;
    ReadWaitingAnswers();
    server_.LetGo(open_ > 0);
    open_ = 0;
    lateId_ = 0;
}

void ServerConnection::Note(const Answer& answer) {
    if (answer.kind == server_messages::kServerReady) ready_ = true;
    if (lateId_ != 0 && answer.id == lateId_ && answer.kind != server_messages::kMenuReady) {
        // Its thread is done with it: the count it held is given back.
        lateId_ = 0;
        if (open_ > 0) --open_;
        return;
    }
    if (answer.kind == server_messages::kMenuDone) {
        Trace("server: request %u done, command %u, [%x]", answer.id, answer.value, answer.result);
        if (open_ > 0) --open_;
    }
}

void ServerConnection::ReadWaitingAnswers() {
    Answer answer = {};
    bool broken = false;
    while (ReadAnswerIfThere(&answer, &broken)) Note(answer);
}

bool ServerConnection::ReadAnswerIfThere(Answer* answer, bool* broken) {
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

bool ServerConnection::WaitForAnswer(uint32_t id, ULONGLONG deadline, Answer* answer, bool* timedOut) {
    *timedOut = false;
    const HANDLE handles[] = {server_.Process(), server_.Answered()};
    const DWORD waits = handles[1] != nullptr ? 2 : 1;
    bool ended = false;
    for (;;) {
        bool broken = false;
        while (ReadAnswerIfThere(answer, &broken)) {
            Note(*answer);
            if (answer->id == id && answer->kind != server_messages::kMenuDone) return true;
        }
        if (broken || ended) {
            Trace("server: gone waiting for request %u", id);
            return false;
        }
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline) {
            Trace("server: no answer to request %u in time", id);
            *timedOut = true;
            return false;
        }
        // An anonymous pipe cannot be waited on: the wait ends at once when
        // the server has written an answer (it sets the event), when it
        // ends, or when a message is sent to this thread. The pipe is looked
        // at anyway every few milliseconds, for a server that sets no event.
        const DWORD left = static_cast<DWORD>(deadline - now);
        const DWORD woke =
            MsgWaitForMultipleObjectsEx(waits, handles, left < kLookMs ? left : kLookMs, QS_SENDMESSAGE, 0);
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

void ServerConnection::Fail(HWND client) {
    // Ended here, with its job or without one: the next request starts a
    // new server. A menu of the one ended leaves the screen with it, and
    // the foreground, nobody's then, goes back to the client.
    foreground_.Stop();
    HANDLE process = nullptr;
    DuplicateHandle(GetCurrentProcess(), server_.Process(), GetCurrentProcess(), &process, SYNCHRONIZE, FALSE, 0);
    server_.Stop();
    open_ = 0;
    lateId_ = 0;
    focus_ = nullptr;
    if (process != nullptr) {
        // Ends within milliseconds of TerminateProcess: the wait is bounded
        // all the same, and runs on the host's thread, never under the
        // loader lock.
        WaitForSingleObject(process, 500);
        CloseHandle(process);
        if (GetForegroundWindow() == nullptr && IsWindow(client)) SetForegroundWindow(client);
    }
}
