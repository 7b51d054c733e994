#pragma once

#include <windows.h>

#include <memory>

struct ExplorerMenu;
struct WindowRelay;
class ServerConnection;

// Ends a client's connection to the menu server: lets the server go and
// frees the connection (server_connection.cpp).
struct EndServerConnection {
    void operator()(ServerConnection* connection) const;
};
using ServerConnectionHolder = std::unique_ptr<ServerConnection, EndServerConnection>;

// The plug-in's one context record: every field null when created, filled by
// init and undone by term.
struct PluginState {
    HWND hwnd;                    // the host's main window: hooked, subclassed, owner of every menu
    HWND hwndAttach;              // the main window's attachment list-view
    HHOOK hHook;                  // null when the hook was not installed
    ExplorerMenu* pExplorerMenu;  // owning; null when its allocation failed
    WNDPROC prevWndProc;          // the main window's procedure before the subclass; null once it has ended
    WindowRelay* pRelay;          // the main window's procedure while subclassed; owning until left to the window
    bool unicode;                 // the main window's character set, which the subclass keeps
    ServerConnectionHolder serverConnection;  // null when every menu is shown in process
};

extern HINSTANCE g_hInstance;
// The record that DllMain makes at the load and frees at the unload; owning.
extern PluginState* g_loadedPlugin;
// The record that the hook and the window procedure serve, set once the host
// API is bound; not owning.
extern PluginState* g_boundPlugin;

void init(PluginState* state);
void term(PluginState* state);
