#include "menu_key.h"

namespace {

// What the press that the plug-in took has still to bring.
struct TakenKey {
    WPARAM vk;  // 0 while no press is the plug-in's
    bool releasePending;
    bool contextMenuPending;
};

TakenKey g_taken = {};

// lParam of a key message: the key was already down.
const LPARAM kWasDown = 1 << 30;
// The position that WM_CONTEXTMENU carries when it comes from the keyboard.
const LPARAM kFromKeyboard = -1;

}  // namespace

bool IsAutoRepeat(const MSG& msg) {
    return (msg.lParam & kWasDown) != 0;
}

bool IsMenuKeyPress(const MSG& msg) {
    if (IsAutoRepeat(msg)) return false;
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    const bool ctrl = GetKeyState(VK_CONTROL) < 0;
    // Alt turns the context-menu key into WM_SYSKEYDOWN, and is flagged on
    // F10's WM_SYSKEYDOWN; the host's DefWindowProc makes a context menu of
    // Shift+F10 only without it. Shift alone with the context-menu key is the
    // host's; with Ctrl too it asks for Explorer's extended verbs.
    switch (msg.wParam) {
        case VK_APPS:
            return msg.message == WM_KEYDOWN && (!shift || ctrl);
        case VK_F10:
            return msg.message == WM_SYSKEYDOWN && shift && !(HIWORD(msg.lParam) & KF_ALTDOWN);
        default:
            return false;
    }
}

void NoteKeyTaken(const MSG& press) {
    g_taken.vk = press.wParam;
    g_taken.releasePending = true;
    g_taken.contextMenuPending = press.wParam == VK_APPS;
}

void ForgetTakenKey() {
    g_taken = TakenKey();
}

// No key goes down twice without a release between: until the release, a
// press of the taken key is its repeat. The repeat flag alone would not do:
// Wine forgets across a menu that a key is held, and the key's next repeat
// comes without the flag.
bool IsRepeatOfTakenKey(const MSG& msg) {
    return g_taken.releasePending && msg.wParam == g_taken.vk;
}

bool IsReleaseOfTakenKey(const MSG& msg) {
    if (!g_taken.releasePending || msg.wParam != g_taken.vk) return false;
    g_taken.releasePending = false;
    return true;
}

bool IsContextMenuOfTakenKey(const MSG& msg) {
    if (!g_taken.contextMenuPending || msg.lParam != kFromKeyboard) return false;
    g_taken.contextMenuPending = false;
    return true;
}
