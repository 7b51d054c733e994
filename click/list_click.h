#pragma once

#include <windows.h>

#include "explorer_menu.h"

struct PluginState;

// One click on an attachment list, by the mouse or the keyboard, once the
// message is known to be for one of the lists: asks the host for the
// selected attachments (the host's text), builds their item list, chooses
// the road (the menu server on a 64-bit Windows, the in-process menu when no
// server can serve at all) and shows their Explorer menu at pt (screen
// coordinates), carrying out the chosen command. When the host reports
// nothing selected, the item pressed on (pressedItem, negative for none and
// for a key) becomes the selection and the host is asked again. msg becomes
// WM_NULL only when a menu came up: whenever none can be shown, the host gets
// the message and shows its own, and an item selected here stays selected.
// True when the menu server's menu is coming up (the hook returns before it
// is over).
bool ShowListMenu(PluginState& state, MSG& msg, HWND list, int listFlag, POINT pt, int pressedItem, MenuVerbs verbs);
