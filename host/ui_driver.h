#pragma once

// Real input for the stand-in host, as a user gives it: the cursor moved with
// SetCursorPos, buttons and keys pressed with SendInput, and the host's
// message loop run until something has happened.

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace host {

// The middle of an item's label in screen coordinates. Successive calls for
// the same item alternate between two points a few pixels apart, so that two
// clicks in a row never make a double-click.
POINT ItemPoint(HWND list, int index);
// A point of the list's client area below its last item.
POINT EmptyListPoint(HWND list);

void MoveCursor(POINT pt);
// Presses and releases the right button at pt, with Shift held if asked.
void RightClick(POINT pt, bool shift = false);
void PressKey(WORD vk);

// Retrieves and dispatches this thread's messages until done() holds or the
// time is up. True when done() held.
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs);
// Retrieves and dispatches this thread's messages for the given time.
void PumpFor(DWORD ms);

// The popup menu that is up, or null.
HWND OpenMenuWindow();
HMENU OpenMenu();

struct MenuEntry {
    UINT id;            // 0 for a separator, -1 for a submenu
    std::wstring text;  // as the menu has it, '&' included
};
std::vector<MenuEntry> MenuEntries(HMENU menu);
// The text without its '&' markers.
std::wstring PlainText(const std::wstring& text);
// Chooses the open menu's entry of that plain text with its accelerator key
// (or the arrow keys and Enter when it has none). False when the entry is not
// in the menu.
bool ChooseMenuEntry(const std::wstring& plainText);

// The files on the clipboard as CF_HDROP, in their order there.
std::vector<std::wstring> ClipboardFiles();
void EmptyClipboardNow();

}  // namespace host
