#pragma once

#include <windows.h>

#include "unique_handle.h"

// The menu server as its client holds it: the process, the job object that
// ends it when the client's process ends, the client's ends of its two pipes
// (a named pipe that the client writes its requests into, overlapped, so
// that every write is bounded; an anonymous one that it reads the answers
// from), and the event that the server sets after each answer. Moving the
// holder is not needed: one client holds one server.
class ServerProcess {
public:
    ServerProcess() = default;
    ~ServerProcess() { LetGo(false); }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Starts the program at path (a full path; nothing is searched), with
    // only its two pipe ends and the answer event inherited, in a job that
    // ends it with the client. False when it could not be started; nothing is
    // then left open, and StartError() tells CreateProcess's error (0 when
    // the start failed before it).
    bool Start(const wchar_t* path);
    DWORD StartError() const { return startError_; }
    // Closes the client's ends of the pipes: the server ends by itself, once
    // the commands under way there have returned.
    void CloseChannel();
    // Ends the server now, with its job or without one (a client in a job
    // that allows none of its own), and closes everything. Waits for nothing.
    void Stop();
    // Lets the server go, waiting for nothing: the pipes close, so that the
    // server ends by itself once its commands have returned (an idle one at
    // once, a starting one as soon as it is up). With commandsUnderWay the
    // job stays open until the client's process ends, which ends the server
    // then at the latest; without, the job is closed without ending it (a
    // process ended while it is still starting can hang under Wine, holding
    // what it inherited).
    void LetGo(bool commandsUnderWay);

    // Writes size bytes to the server before deadline (GetTickCount64),
    // handling the messages that other threads send to this thread's windows
    // meanwhile; false when the pipe broke, the server ended, or the bytes
    // were not all taken in time (the write is then cancelled).
    bool Write(const void* bytes, DWORD size, ULONGLONG deadline);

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
    UniqueHandle written_;  // the overlapped write's event
    DWORD processId_ = 0;
    DWORD startError_ = 0;
};
