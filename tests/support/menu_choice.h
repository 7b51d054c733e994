#pragma once

// Choosing an entry of the open menu: the shell's Copy in the user's
// language, and an entry with Shift or Ctrl held, as a user does: real input
// through the queue, in a way that Wine's menus and Wine's key state under an
// X server take as meant.

#include <windows.h>

#include <string>
#include <vector>

#include "ui_driver.h"

namespace host {

// Chooses the shell's Copy. Wine's shell speaks the user's language: "Copy",
// or "コピー(C)" under the Japanese code page. False when the menu has
// neither.
inline bool ChooseCopy() {
    return ChooseMenuEntry(L"Copy") || ChooseMenuEntry(L"\x30B3\x30D4\x30FC(C)");
}

// Shift or Ctrl held down with real input for as long as the object lives
// (0: no key). Wine brings its modifier keys in line with the X server's,
// where the key is up, whenever the pointer crosses into one of its windows,
// as it does when the menu closes under the pointer; so the pointer is first
// moved to the screen's corner, off every window, and the crossings that this
// brings are taken in before the key goes down.
class HeldModifier {
public:
    explicit HeldModifier(WORD vk) : vk_(vk) {
        if (vk_ == 0) return;
        SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1);
        const DWORD start = GetTickCount();
        MSG msg;
        while (GetTickCount() - start < 300) {
            PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
            Sleep(10);
        }
        Send(0);
    }
    ~HeldModifier() { Send(KEYEVENTF_KEYUP); }
    HeldModifier(const HeldModifier&) = delete;
    HeldModifier& operator=(const HeldModifier&) = delete;

private:
    void Send(DWORD flags) const {
        if (vk_ == 0) return;
        INPUT input = {};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = vk_;
        input.ki.dwFlags = flags;
        SendOneInput(input);
    }
    WORD vk_;
};

// Chooses the open menu's entry of that plain text with the arrow keys and
// then chooseKey: Space, which means the same with Shift or Ctrl held, or
// Enter, as a user presses it with no key held; an accelerator letter or
// Enter with Ctrl held chooses nothing in Wine's menus. False when the menu
// has no such entry.
inline bool ChooseMenuEntryByArrows(const std::wstring& plainText, WORD chooseKey = VK_SPACE) {
    const std::vector<MenuEntry> entries = MenuEntries(OpenMenu());
    for (size_t i = 0; i < entries.size(); ++i) {
        if (PlainText(entries[i].text) != plainText) continue;
        // Down from no selection lands on the first entry; separators are
        // skipped.
        for (size_t j = 0; j <= i; ++j) {
            if (entries[j].id != 0 || !entries[j].text.empty()) PressKey(VK_DOWN);
        }
        PressKey(chooseKey);
        return true;
    }
    return false;
}

}  // namespace host
