#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>

#include "foreground_return.h"
#include "server_messages.h"
#include "server_process.h"

// What the menu server made of one click.
enum class ServerAnswer {
    Menu,         // the server's menu is coming up: the click is handled
    NoMenu,       // the server has no menu for these files: the click is the host's
    Busy,         // the server's menu or its command is still up: the click is the host's
    Failed,       // the server crashed, ended, refused or did not answer in time: the click is the
                  // host's, never the in-process menu's (that would load the faulty extension here)
    Unavailable,  // no server could be started: the in-process menu, as without one
};

// The client's side of the menu server: one server for the client's process,
// started on the first request that needs it, kept for later ones, started
// anew after one that crashed or hung, and ended with the road. Every call
// runs on the host's thread and returns within its bound.
class ServerRoad {
public:
    ServerRoad() = default;
    ServerRoad(const ServerRoad&) = delete;
    ServerRoad& operator=(const ServerRoad&) = delete;
    ~ServerRoad() { End(); }

    // The program that serves the menus, by its full path; false when memory
    // ran out (the road then has no program and answers Unavailable).
    bool SetProgram(const wchar_t* path);

    // Sends the request (its id and deadline are the road's own) and waits
    // for the server's first answer for at most boundMs milliseconds. While
    // it waits, the messages that other threads send to this thread's
    // windows are handled (the server's window taking the foreground sends
    // some); no posted message is retrieved.
    ServerAnswer Ask(server_messages::MenuRequest& request, DWORD boundMs = kBoundMs);

    // Whether the menu of the latest Menu answer, or its command, is still up;
    // reads the server's closing answer when it has come, without waiting.
    bool Busy();

    // Ends the server: at the plug-in's unload.
    void End();

    // The running server's process id, 0 when none runs.
    DWORD ServerProcessId() const { return server_.Running() ? server_.ProcessId() : 0; }

    // The server's bound for a first answer: a well-known file manager that
    // hosts the menu in a process of its own allows 3 s.
    static const DWORD kBoundMs = 2000;
    // How often the wait for an answer looks at the pipe when nothing woke it.
    static const DWORD kLookMs = 10;

private:
    // The next answer to the request id within boundMs; false when the server
    // broke the pipe, ended, or did not answer in time.
    bool WaitForAnswer(uint32_t id, DWORD boundMs, server_messages::Answer* answer);
    // Reads one answer if a whole one is there; false when none is, and in
    // *broken whether the pipe broke.
    bool ReadAnswerIfThere(server_messages::Answer* answer, bool* broken);
    void Fail();

    std::unique_ptr<wchar_t[]> program_;
    ServerProcess server_;
    // While a menu or its command is up: the foreground back to the client
    // should the server end then.
    ForegroundReturn foreground_;
    uint32_t lastId_ = 0;
    bool busy_ = false;
    uint32_t busyId_ = 0;
};

// Whether this 32-bit process runs on a 64-bit Windows, where the menu server
// serves the menus.
bool OnSixtyFourBitWindows();
