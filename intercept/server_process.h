#pragma once

#include <windows.h>

// A handle that is closed exactly once, when its holder goes.
class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(HANDLE handle) : handle_(handle) {}
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    ~UniqueHandle() { Reset(); }
    void Reset(HANDLE handle = nullptr) {
        if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
        handle_ = handle;
    }
    HANDLE Get() const { return handle_; }
    HANDLE* Receive() {
        Reset();
        return &handle_;
    }
    explicit operator bool() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_ = nullptr;
};

// The menu server as its client holds it: the process, the job object that
// ends it when the client's process ends, the client's ends of the two
// anonymous pipes (the server's standard input and output), and the event
// that the server sets after each answer. Moving the holder is not needed:
// one client holds one server.
class ServerProcess {
public:
    ServerProcess() = default;
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;
    ~ServerProcess() { Stop(); }

    // Starts the program at path (a full path; nothing is searched), with
    // only its two pipe ends and the answer event inherited, in a job that
    // ends it with the client. False when it could not be started; nothing is
    // then left open.
    bool Start(const wchar_t* path);
    // Closes the client's ends of the pipes: the server ends by itself, once
    // it has left what "Copy" put on the clipboard there for after it.
    void CloseChannel();
    // Closes the channel, gives the server up to endMs milliseconds to end by
    // itself, then closes the job, which ends it in any case.
    void Stop(DWORD endMs = kEndMs);

    // What a server is given to end by itself.
    static const DWORD kEndMs = 1000;

    bool Running() const { return static_cast<bool>(process_); }
    HANDLE Process() const { return process_.Get(); }
    DWORD ProcessId() const { return processId_; }
    HANDLE ToServer() const { return toServer_.Get(); }
    HANDLE FromServer() const { return fromServer_.Get(); }
    // Set by the server after each answer it writes (auto-reset).
    HANDLE Answered() const { return answered_.Get(); }

private:
    UniqueHandle process_;
    UniqueHandle job_;
    UniqueHandle toServer_;
    UniqueHandle fromServer_;
    UniqueHandle answered_;
    DWORD processId_ = 0;
};
