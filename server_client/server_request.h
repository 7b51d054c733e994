#pragma once

#include <windows.h>

#include "menu_click.h"

struct PluginState;
class ServerConnection;

// The server road: sends the click's items (by their full paths), its point
// (screen coordinates), its keys and which verbs the menu is to have to the
// server, and tells what became of the click. The list's top-level window (or
// else the owner) gets the foreground back once the menu has gone, and the
// window that has the keyboard focus now gets that back.
MenuOutcome ShowMenuThroughServer(ServerConnection& connection, const MenuClick& click);

// Starts the menu server ahead of the first click, once: when the pointer
// first moves over the main window's attachment list, or a key is first
// pressed there. The server then has its OLE, its desktop folder and a
// thread ready when the first right-click comes, and starts no shell
// extension for anything until a request names files. Nothing waits for it.
void StartServerAhead(PluginState& state, const MSG& msg);

// Whether msg is the server's word that a menu has gone, which the hook
// takes (the keyboard focus then goes back where the click found it).
bool TakeMenuClosed(PluginState& state, const MSG& msg);
