#pragma once

#include <windows.h>

// The keyboard's own ways to a context menu: the context-menu key (VK_APPS)
// without Shift or with Ctrl+Shift, and F10 with Shift (Ctrl too or not).
// With Alt held either key is the system's.

// A WM_KEYDOWN or WM_SYSKEYDOWN flagged as the repeat of a key held down.
bool IsAutoRepeat(const MSG& msg);

// A new press, not a repeat, of one of the two.
bool IsMenuKeyPress(const MSG& msg);

// Once a press is the plug-in's, so is what the key goes on to make: its
// repeats, its release, and for the context-menu key the WM_CONTEXTMENU that
// the system posts (lParam -1) when the release leaves the queue while no
// menu is up. Noted before the menu comes up, since the menu's own loop may
// take the release; forgotten when the press went on to the host after all,
// and at the next new press of either key.
void NoteKeyTaken(const MSG& press);
void ForgetTakenKey();

// A press of the taken key before its release, flagged or not.
bool IsRepeatOfTakenKey(const MSG& msg);
// A WM_KEYUP or WM_SYSKEYUP, and a WM_CONTEXTMENU: true when it follows the
// taken press and is to be kept from the host. Each is taken once.
bool IsReleaseOfTakenKey(const MSG& msg);
bool IsContextMenuOfTakenKey(const MSG& msg);
