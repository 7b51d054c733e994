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

// One pipe whose end for the child (childEnd, read or write) is inheritable
// and whose end for the client is not.
bool MakePipe(UniqueHandle* read, UniqueHandle* write, const UniqueHandle* childEnd) {
    if (!CreatePipe(read->Receive(), write->Receive(), nullptr, 0)) return false;
    return SetHandleInformation(childEnd->Get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT) != FALSE;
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

}  // namespace

bool ServerProcess::Start(const wchar_t* path) {
    Stop(0);
    UniqueHandle serverIn, serverOut;
    // The server reads what the client writes into toServer_, and writes
    // what the client reads from fromServer_.
    if (!MakePipe(&serverIn, &toServer_, &serverIn) || !MakePipe(&fromServer_, &serverOut, &serverOut)) {
        Trace("server: no pipe (%lu)", GetLastError());
        Stop(0);
        return false;
    }
    // Inherited by the server at the same value, which its command line names.
    answered_.Reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    if (!answered_ || !SetHandleInformation(answered_.Get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
        Trace("server: no answer event (%lu)", GetLastError());
        Stop(0);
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
        Stop(0);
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
    // Suspended until it is in the job, so that nothing it does escapes it.
    if (!CreateProcessW(path, commandLine.get(), nullptr, nullptr, TRUE,
                        CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT | CREATE_NO_WINDOW, nullptr, nullptr,
                        &startup.StartupInfo, &started)) {
        Trace("server: not started (%lu)", GetLastError());
        Stop(0);
        return false;
    }
    // The client's own copy is inherited by nothing else from now on.
    SetHandleInformation(answered_.Get(), HANDLE_FLAG_INHERIT, 0);
    process_.Reset(started.hProcess);
    UniqueHandle thread(started.hThread);
    processId_ = started.dwProcessId;
    // Without the job (a client in a job that allows none of its own, before
    // Windows 8), the server still ends when its pipe closes with the client.
    if (job_ && !AssignProcessToJobObject(job_.Get(), process_.Get())) {
        Trace("server: not in its job (%lu)", GetLastError());
        job_.Reset();
    }
    if (ResumeThread(thread.Get()) == static_cast<DWORD>(-1)) {
        Trace("server: not resumed (%lu)", GetLastError());
        TerminateProcess(process_.Get(), 1);
        Stop(0);
        return false;
    }
    // serverIn and serverOut close here: the server holds the only other
    // ends, so its end of the pipe breaks for the client as soon as it ends.
    Trace("server: started %lu", processId_);
    return true;
}

void ServerProcess::CloseChannel() {
    toServer_.Reset();
    fromServer_.Reset();
}

void ServerProcess::Stop(DWORD endMs) {
    CloseChannel();
    answered_.Reset();
    if (process_ && endMs != 0) WaitForSingleObject(process_.Get(), endMs);
    job_.Reset();
    process_.Reset();
    processId_ = 0;
}
