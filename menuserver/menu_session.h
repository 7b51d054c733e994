#pragma once

#include <windows.h>

#include <cstdint>

#include "server_messages.h"

struct BoundFolder;
struct ExplorerMenu;

// What one request tells the rest of the server while it is served: the
// answers that the client reads, the first as soon as it is known
// (kMenuReady, kNoMenu), the second (kMenuDone) once the menu and its
// command are over; and when the menu goes up and leaves the screen, which
// bounds the time during which a thread that stops answering is taken for a
// hung menu. showing(true) answers whether the menu may come up at all.
struct MenuSessionSink {
    void (*send)(const server_messages::Answer& answer, void* context);
    bool (*showing)(bool up, void* context);
    void* context;
};

// Serves one menu request on the calling thread, an STA thread of its own
// that owns owner (a hidden window of the server's, placed over the
// client's): takes the foreground for owner before any shell extension
// runs, builds the Explorer menu for the request's files, answers whether
// it comes, shows it at the click, carries out the chosen command, gives the
// foreground back to the client's window when the server still has it, and
// tells the client's window that the menu has gone. A request past its
// deadline gets no menu. latest keeps the folder bound for the latest
// request of this thread, for its next one.
void ServeMenuRequest(const server_messages::MenuRequest& request, ExplorerMenu* menu, BoundFolder* latest, HWND owner,
                      const MenuSessionSink& sink);
