#pragma once

#include <windows.h>

#include <cstdint>

#include "server_messages.h"

struct BoundFolder;
struct ExplorerMenu;

// What one request came to: the answers that the client reads, the first
// as soon as it is known (kMenuReady, kNoMenu), the second (kMenuDone) once
// the menu and its command are over.
using SendAnswer = void (*)(const server_messages::Answer& answer, void* context);

// Serves one menu request on the server's thread: builds the Explorer menu
// for the request's files, answers whether it comes, shows it at the click
// over owner (a hidden window of the server's, placed over the client's),
// carries out the chosen command, and gives the foreground back to the
// client's window when the server still has it. A request past its deadline
// gets no menu. latest keeps the folder bound for the latest request, for
// the next one.
void ServeMenuRequest(const server_messages::MenuRequest& request, ExplorerMenu* menu, BoundFolder* latest,
                      HWND owner, SendAnswer send, void* context);
