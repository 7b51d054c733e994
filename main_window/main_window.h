#pragma once

#include <windows.h>

struct PluginState;
struct WindowRelay;

// The main window's subclass procedure: hands a shell menu's messages to the
// shell while it is up. The relay calls it only while a ShellMenuRoute lives.
LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Subclasses the main window through a relay that keeps the window's
// character set and passes its messages to the host's procedure, or to
// WindowProc while a ShellMenuRoute lives; sets prevWndProc, pRelay and
// unicode. Nothing is installed when there is no window or no memory.
void SubclassMainWindow(PluginState* state);
// Puts the host's procedure back when the relay is still on top; under a
// later subclass the relay stays, passing every message to the host's
// procedure from then on.
void UnsubclassMainWindow(PluginState* state);

// For as long as it lives, the relay routes the main window's messages
// through WindowProc: from the moment the plug-in's menu comes up until it
// has gone.
class ShellMenuRoute {
public:
    // relay is the main window's, null when it has none.
    explicit ShellMenuRoute(WindowRelay* relay);
    explicit ShellMenuRoute(PluginState& state);
    ~ShellMenuRoute();
    ShellMenuRoute(const ShellMenuRoute&) = delete;
    ShellMenuRoute& operator=(const ShellMenuRoute&) = delete;

private:
    WindowRelay* relay_;
};
