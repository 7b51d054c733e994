#include "server_process.h"

#include <cstring>
#include <memory>

#include "server_messages.h"
#include "trace.h"

namespace {

// A job that ends its processes when its last handle closes: the client's,
// however its process ends. A program that a command of the server starts
// ("Open" starting an editor) breaks away from it and outlives the client.
bool MakeJob(UniqueHandle* job) {
    job->Reset(CreateJobObjectW(nullptr, nullptr));
    if (!*job) return false;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_SILENT_BREAKAWAY_OK;
    if (SetInformationJobObject(job->Get(), JobObjectExtendedLimitInformation, &limits, sizeof limits)) return true;
    job->Reset();
    return false;
}

// The pipe of the requests: a named pipe of one instance, whose end for the
// client writes overlapped (so that a server that does not read cannot hold
// the client's thread) and whose end for the server reads as a plain file.
// The name is this process's and unique to this start; the client opens the
// server's end itself at once, so no one else can be connected to it.
bool MakeRequestPipe(UniqueHandle* clientEnd, UniqueHandle* serverEnd) {
    static LONG starts = 0;
    LARGE_INTEGER now = {};
    QueryPerformanceCounter(&now);
    wchar_t name[96];
    wsprintfW(name, L"\\\\.\\pipe\\Quillobrante-%lu-%lu-%08lx", GetCurrentProcessId(),
              static_cast<unsigned long>(InterlockedIncrement(&starts)), static_cast<unsigned long>(now.LowPart));
    const DWORD kBufferBytes = 64 * 1024;
    clientEnd->Reset(CreateNamedPipeW(name, PIPE_ACCESS_OUTBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                      PIPE_TYPE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, kBufferBytes, 0, 0,
                                      nullptr));
    if (!*clientEnd) return false;
    serverEnd->Reset(CreateFileW(name, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    return static_cast<bool>(*serverEnd);
}

// Whether every handle could be made inheritable (on) or not (off).
bool SetInheritable(HANDLE* handles, size_t count, bool on) {
    bool all = true;
    for (size_t i = 0; i < count; ++i) {
        if (!SetHandleInformation(handles[i], HANDLE_FLAG_INHERIT, on ? HANDLE_FLAG_INHERIT : 0)) all = false;
    }
    return all;
}

// The attribute list that names the only handles the child inherits.
class InheritList {
public:
    explicit InheritList(HANDLE* handles, size_t count) {
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        buffer_.reset(new (std::nothrow) char[size]);
        if (!buffer_) return;
        auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer_.get());
        if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) {
            buffer_.reset();
            return;
        }
        list_ = list;
        if (!UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles, count * sizeof(HANDLE),
                                       nullptr, nullptr)) {
            DeleteProcThreadAttributeList(list_);
            list_ = nullptr;
        }
    }
    InheritList(const InheritList&) = delete;
    InheritList& operator=(const InheritList&) = delete;
    ~InheritList() {
        if (list_) DeleteProcThreadAttributeList(list_);
    }
    LPPROC_THREAD_ATTRIBUTE_LIST Get() const { return list_; }

private:
    std::unique_ptr<char[]> buffer_;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

// Stops the process's holder when it goes, unless dismissed.
class StopUnlessStarted {
public:
    explicit StopUnlessStarted(ServerProcess& process) : process_(&process) {}
    StopUnlessStarted(const StopUnlessStarted&) = delete;
    StopUnlessStarted& operator=(const StopUnlessStarted&) = delete;
    ~StopUnlessStarted() {
        if (process_) process_->Stop();
    }
    void Dismiss() { process_ = nullptr; }

private:
    ServerProcess* process_;
};

}  // namespace

bool ServerProcess::Start(const wchar_t* path) {
    Stop();
    startError_ = 0;
    UniqueHandle serverIn, serverOut;
    // Whatever a start that does not get through has opened is closed again,
    // and a process it created is ended.
    StopUnlessStarted stopper(*this);
    // The server reads what the client writes into toServer_, and writes
    // what the client reads from fromServer_. None of these handles is
    // inheritable but during the CreateProcess below.
    if (!MakeRequestPipe(&toServer_, &serverIn) ||
        !CreatePipe(fromServer_.Receive(), serverOut.Receive(), nullptr, 0)) {
        Trace("server: no pipe (%lu)", GetLastError());
        return false;
    }
    // Inherited by the server at the same value, which its command line names.
    answered_.Reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    written_.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!answered_ || !written_) {
        Trace("server: no answer event (%lu)", GetLastError());
        return false;
    }
    if (!MakeJob(&job_)) Trace("server: no job (%lu)", GetLastError());

    HANDLE inherited[] = {serverIn.Get(), serverOut.Get(), answered_.Get()};
    InheritList inherit(inherited, 3);
    const size_t length = wcslen(path);
    const size_t switchRoom = 64;
    std::unique_ptr<wchar_t[]> commandLine(new (std::nothrow) wchar_t[length + 4 + switchRoom]);
    if (inherit.Get() == nullptr || !commandLine) {
        Trace("server: no attribute list");
        return false;
    }
    commandLine[0] = L'"';
    std::memcpy(commandLine.get() + 1, path, length * sizeof(wchar_t));
    commandLine[length + 1] = L'"';
    commandLine[length + 2] = L' ';
    // Without the switch the server still answers; the client then finds
    // each answer when it next looks at the pipe.
    if (!server_messages::FormatAnswerEvent(answered_.Get(), commandLine.get() + length + 3, switchRoom)) {
        commandLine[length + 2] = L'\0';
    }

    STARTUPINFOEXW startup = {};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = serverIn.Get();
    startup.StartupInfo.hStdOutput = serverOut.Get();
    startup.lpAttributeList = inherit.Get();
    PROCESS_INFORMATION started = {};
    // Inheritable for this call alone: another thread of the client that
    // starts a process with every inheritable handle meanwhile could take
    // them, and the server's end would then never break when it ends.
    // Suspended until it is in the job, so that nothing it does escapes it.
    const bool inheritable = SetInheritable(inherited, 3, true);
    const BOOL created =
        inheritable && CreateProcessW(path, commandLine.get(), nullptr, nullptr, TRUE,
                                      CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT | CREATE_NO_WINDOW, nullptr,
                                      nullptr, &startup.StartupInfo, &started);
    const DWORD error = GetLastError();
    SetInheritable(inherited, 3, false);
    if (!created) {
        Trace("server: not started (%lu)", error);
        startError_ = inheritable ? error : 0;
        return false;
    }
    process_.Reset(started.hProcess);
    UniqueHandle thread(started.hThread);
    processId_ = started.dwProcessId;
    // Without the job (a client in a job that allows none of its own, before
    // Windows 8), the server still ends when its pipe closes with the client,
    // and the client ends one it gives up on itself.
    if (job_ && !AssignProcessToJobObject(job_.Get(), process_.Get())) {
        Trace("server: not in its job (%lu)", GetLastError());
        job_.Reset();
    }
    if (ResumeThread(thread.Get()) == static_cast<DWORD>(-1)) {
        Trace("server: not resumed (%lu)", GetLastError());
        return false;
    }
    // serverIn and serverOut close here: the server holds the only other
    // ends, so its end of the pipe breaks for the client as soon as it ends.
    Trace("server: started %lu", processId_);
    stopper.Dismiss();
    return true;
}

void ServerProcess::CloseChannel() {
    toServer_.Reset();
    fromServer_.Reset();
}

void ServerProcess::Stop() {
    CloseChannel();
    answered_.Reset();
    written_.Reset();
    if (process_) TerminateProcess(process_.Get(), 1);
    job_.Reset();
    process_.Reset();
    processId_ = 0;
}

void ServerProcess::LetGo(bool commandsUnderWay) {
    CloseChannel();
    answered_.Reset();
    written_.Reset();
    // Kept open for good: the client's process closes it as it ends, and the
    // job then ends a server whose command has still not returned.
    if (commandsUnderWay) job_.Release();
    if (job_) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_SILENT_BREAKAWAY_OK;
        SetInformationJobObject(job_.Get(), JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }
    job_.Reset();
    process_.Reset();
    processId_ = 0;
}

bool ServerProcess::Write(const void* bytes, DWORD size, ULONGLONG deadline) {
    if (!toServer_ || !written_) return false;
    OVERLAPPED overlapped = {};
    overlapped.hEvent = written_.Get();
    ResetEvent(written_.Get());
    if (!WriteFile(toServer_.Get(), bytes, size, nullptr, &overlapped) && GetLastError() != ERROR_IO_PENDING) {
        Trace("server: request not sent (%lu)", GetLastError());
        return false;
    }
    const HANDLE handles[] = {written_.Get(), process_.Get()};
    bool done = false;
    for (;;) {
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline) break;
        const DWORD woke =
            MsgWaitForMultipleObjectsEx(2, handles, static_cast<DWORD>(deadline - now), QS_SENDMESSAGE, 0);
        if (woke == WAIT_OBJECT_0) {
            done = true;
            break;
        }
        if (woke != WAIT_OBJECT_0 + 2) break;  // the server ended, or the wait failed
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
    DWORD written = 0;
    if (!done) {
        // The bytes stay the caller's only once the write has let go of them.
        CancelIoEx(toServer_.Get(), &overlapped);
        GetOverlappedResult(toServer_.Get(), &overlapped, &written, TRUE);
        Trace("server: request not taken in time (%lu of %lu bytes)", written, size);
        return false;
    }
    return GetOverlappedResult(toServer_.Get(), &overlapped, &written, FALSE) && written == size;
}
