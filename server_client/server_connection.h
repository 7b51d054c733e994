#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>

#include "foreground_return.h"
#include "menu_click.h"
#include "server_messages.h"
#include "plugin_state.h"
#include "server_process.h"

// Whether this 32-bit process runs on a 64-bit Windows, where the menu server
// serves the menus.
bool OnSixtyFourBitWindows();

// The plug-in's connection to the menu server: one when this 32-bit process
// runs on a 64-bit Windows and the server's program lies beside the DLL
// (module), where nothing else is looked for; null otherwise, and then every
// menu is the in-process one. Nothing is started here: the server starts on
// the first click that needs it, never under the loader lock. The server is
// let go when the connection goes.
ServerConnectionHolder CreateServerConnection(HMODULE module);

// The client's connection to the menu server: one server for the client's
// process, started on the first request that needs it, kept for later ones,
// started anew after one that crashed or hung, and let go with the
// connection. Every call runs on the host's thread and returns within its
// bound. The server serves each menu on a thread of its own: a command under
// way there never keeps the next menu from coming, and a newer click's menu
// ends the one still up.
class ServerConnection {
public:
    ServerConnection() = default;
    ServerConnection(const ServerConnection&) = delete;
    ServerConnection& operator=(const ServerConnection&) = delete;
    ~ServerConnection() { End(); }

    // The program that serves the menus, by its full path; false when memory
    // ran out (the connection then has no program and answers Unavailable).
    bool SetProgram(const wchar_t* path);

    // Starts the server ahead of the first click, when none runs, waiting for
    // nothing: the first menu then finds it ready. Only the first call does
    // anything; a server that ends later starts again with the next click.
    void StartAhead();

    // Sends the request (its id and deadline are the connection's own) and waits
    // for the server's first answer for at most boundMs milliseconds, the
    // writing of the request included. While it waits, the messages that
    // other threads send to this thread's windows are handled (the server's
    // window taking the foreground sends some); no posted message is
    // retrieved. focus is the window that had the keyboard focus at the
    // click: it gets it back once the menu has gone (OnMenuClosed).
    MenuOutcome Ask(server_messages::MenuRequest& request, HWND focus, DWORD boundMs = kBoundMs);

    // The message that the server posts to the client's window once a
    // menu has gone (server_messages::kMenuClosedMessage); 0 when it could
    // not be registered.
    UINT MenuClosedMessage() const { return menuClosed_; }
    // The server's word that request id's menu has gone: the keyboard focus
    // goes back to the window that had it at the click, while that window's
    // top-level window is in front (a command's window or a program that it
    // started keeps what it took). The window that gets it is the one this
    // connection noted, never one that the message names.
    void OnMenuClosed(uint32_t id);

    // Lets the server go, at the plug-in's unload, waiting for nothing: a
    // command under way there is carried to its end, and the server ends
    // then, or with the client's process at the latest.
    void End();

    // The running server's process id, 0 when none runs.
    DWORD ServerProcessId() const { return server_.Running() ? server_.ProcessId() : 0; }

    // The server's bound for a first answer: a well-known file manager that
    // hosts the menu in a process of its own allows 3 s.
    static const DWORD kBoundMs = 2000;
    // How often the wait for an answer looks at the pipe when nothing woke it.
    static const DWORD kLookMs = 10;
    // A server not ready this long after its start is taken for hung and
    // ended; the next click starts a new one.
    static const DWORD kStartBoundMs = 30000;
    // A server that became ready during the click with less than this left
    // of the bound had no fair time for its menu: when the menu then does
    // not come in time it is kept, as one still starting is, and not taken
    // for hung (a loaded machine would otherwise start every click's server
    // cold). Past the deadline its menu never comes up.
    static const DWORD kMenuShareMs = 1000;

private:
    // Starts the server; false when it could not start, and then in
    // *forGood whether Windows refuses the program for good (not found, not
    // a program, blocked by policy or by an antivirus).
    bool Start(bool* forGood);
    // The next answer to the request id before deadline (the server's word
    // that it is ready, for id 0); false when the server broke the pipe,
    // ended, or did not answer in time (*timedOut). Answers to earlier
    // requests met on the way are noted.
    bool WaitForAnswer(uint32_t id, ULONGLONG deadline, server_messages::Answer* answer, bool* timedOut);
    // Reads one answer if a whole one is there; false when none is, and in
    // *broken whether the pipe broke.
    bool ReadAnswerIfThere(server_messages::Answer* answer, bool* broken);
    // Notes the answers already in the pipe, waiting for none.
    void ReadWaitingAnswers();
    void Note(const server_messages::Answer& answer);
    // Ends a server that failed: the next request starts a new one.
    void Fail(HWND client);

    std::unique_ptr<wchar_t[]> program_;
    ServerProcess server_;
    // While the server runs with a menu shown: the foreground back to the
    // client should the server end then.
    ForegroundReturn foreground_;
    uint32_t lastId_ = 0;
    bool startedAhead_ = false;
    bool refused_ = false;  // Windows refuses the program for good
    bool ready_ = false;    // the running server said it is ready
    ULONGLONG startedAt_ = 0;
    // Menus shown whose closing answer has not come yet: a menu or its
    // command may be under way in the server.
    uint32_t open_ = 0;
    // A request of a server kept though its menu did not come in time
    // (kMenuShareMs): counted in open_ until its answer comes, since its
    // thread may still be busy in the server; 0 for none.
    uint32_t lateId_ = 0;
    const UINT menuClosed_ = RegisterWindowMessageW(server_messages::kMenuClosedMessage);
    HWND focus_ = nullptr;
    uint32_t focusId_ = 0;
};
