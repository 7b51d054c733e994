#pragma once

// Real input for the stand-in host, as a user gives it: the cursor moved with
// SetCursorPos, buttons and keys pressed with SendInput, and the host's
// message loop run until something has happened.

#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace host {

// The middle of an item's label in screen coordinates. Successive calls for
// the same item alternate between two points a few pixels apart, so that two
// clicks in a row never make a double-click.
POINT ItemPoint(HWND list, int index);
// A point of the list's client area below its last item.
POINT EmptyListPoint(HWND list);

// Sends one input as SendInput does; false when it was not sent. Wine 10
// refuses input (ERROR_ACCESS_DENIED) from a process whose desktop is not its
// window station's input desktop, and in some runs of the tests a test
// program's desktop is not: this thread's desktop is then made the input
// desktop (SwitchDesktop) and the input sent again.
bool SendOneInput(INPUT input);

void MoveCursor(POINT pt);
// Presses and releases the right button at pt, with Shift held if asked. A
// click close in place to the previous one waits out the double-click time
// first, so that it arrives as WM_RBUTTONDOWN and not WM_RBUTTONDBLCLK.
void RightClick(POINT pt, bool shift = false);
// The same at once, however close to the previous press: the system may
// report it as WM_RBUTTONDBLCLK.
void RightClickAtOnce(POINT pt, bool shift = false);
// The same with the left button.
void LeftClick(POINT pt);
void PressKey(WORD vk);
// A key pressed or released on its own, for a key held across other input.
// The context-menu key goes as the extended key that it is on a keyboard.
void KeyDown(WORD vk);
void KeyUp(WORD vk);

// Destroys a top-level window that a test is done with, without hiding it
// first. Wine 8 hides a shown window by asking the window manager, and with
// none on the display (the tests' virtual displays) waits 2 s for its answer;
// a window that is no longer WS_VISIBLE goes without that wait. For the end
// of a test only: what DestroyWindow does to a shown window is not what the
// test sees.
void DestroyWithoutHiding(HWND hwnd);

// Retrieves and dispatches this thread's messages until done() holds or the
// time is up. True when done() held.
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs);
// Retrieves and dispatches this thread's messages for the given time.
void PumpFor(DWORD ms);
// Retrieves and dispatches this thread's messages until none but timer
// messages has come for quietMs, or the time is up. True when it went quiet.
bool PumpUntilQuiet(DWORD quietMs, DWORD timeoutMs);

// Bounds a modal loop that input should have ended: once the time is up, a
// thread of its own ends any popup menu of this process and cancels every
// dialog of this process, again and again until the watchdog goes.
class ModalWatchdog {
public:
    explicit ModalWatchdog(DWORD timeoutMs);
    ~ModalWatchdog();
    ModalWatchdog(const ModalWatchdog&) = delete;
    ModalWatchdog& operator=(const ModalWatchdog&) = delete;
    // True when the time ran out and the watchdog had to step in.
    bool Fired() const { return fired_; }

private:
    std::atomic<bool> stop_{false};
    std::atomic<bool> fired_{false};
    std::thread thread_;
};

// The popup menu that is up, or null.
HWND OpenMenuWindow();
// The popup menu of another process that is up (the menu server's), or null.
HWND OtherProcessMenuWindow();
// A visible dialog (class #32770) of this process, or null.
HWND OpenDialogWindow();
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
