/*
 * Drives the user interface with injected mouse and keyboard input and looks at what comes up:
 * menus, dialogs and the clipboard. Clicks and key presses go through SendOneInput and return
 * without waiting for a window to handle them, so a thread that owns the target window runs one of
 * the pump functions afterwards. Menus and dialogs are found afresh by window class on each
 * request, and ChooseMenuEntry builds on that lookup to read the open menu and pick the keys to
 * press. The right-click functions share one record of the last press, which decides whether a
 * click has to wait.
 */
#include "ui_driver.h"

#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <cstdlib>
#include <map>

namespace host {

namespace {

// Carries no position, so the button acts wherever the cursor is; callers set the cursor first.
void SendMouse(DWORD flags) {
    INPUT input = {};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    SendOneInput(input);
}

// Waits out the double-click time when a press of the same button comes close
// in place to the previous one.
void SpaceFromPreviousPress(POINT pt, POINT& lastPt, DWORD& lastTime) {
    // Unsigned subtraction keeps the difference right when the tick count wraps.
    const DWORD since = GetTickCount() - lastTime;
    const DWORD needed = GetDoubleClickTime() + 50;
    const bool closeBy = abs(pt.x - lastPt.x) <= GetSystemMetrics(SM_CXDOUBLECLK) &&
                         abs(pt.y - lastPt.y) <= GetSystemMetrics(SM_CYDOUBLECLK);
    if (lastTime != 0 && closeBy && since < needed) Sleep(needed - since);
    lastPt = pt;
    lastTime = GetTickCount();
}

// The id stays 0 when the window is already gone, which matches no running program, so the answer
// is then false.
bool OfThisProcess(HWND hwnd) {
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    return pid == GetCurrentProcessId();
}

struct WindowSearch {
    const wchar_t* className;
    bool ofThisProcess;  // else of another process
    HWND found;
};

// Returning FALSE ends the enumeration at the first match; otherwise found keeps the null it
// started with.
BOOL CALLBACK FindVisibleOfClass(HWND hwnd, LPARAM param) {
    WindowSearch* search = reinterpret_cast<WindowSearch*>(param);
    wchar_t cls[16] = {};
    GetClassNameW(hwnd, cls, 16);
    if (lstrcmpW(cls, search->className) == 0 && IsWindowVisible(hwnd) &&
        OfThisProcess(hwnd) == search->ofThisProcess) {
        search->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

HWND FindVisible(const wchar_t* className, bool ofThisProcess = true) {
    WindowSearch search = {className, ofThisProcess, nullptr};
    EnumWindows(FindVisibleOfClass, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The cancel is posted, not sent, so the calling thread does not wait for the dialog's thread. It
// returns TRUE even after a match, so that further dialogs are reached too.
BOOL CALLBACK CancelDialog(HWND hwnd, LPARAM) {
    wchar_t cls[16] = {};
    GetClassNameW(hwnd, cls, 16);
    if (lstrcmpW(cls, L"#32770") == 0 && OfThisProcess(hwnd)) PostMessageW(hwnd, WM_COMMAND, IDCANCEL, 0);
    return TRUE;
}

void SendKey(WORD vk, bool up) {
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = vk;
    input.ki.dwFlags = (up ? KEYEVENTF_KEYUP : 0) | (vk == VK_APPS ? KEYEVENTF_EXTENDEDKEY : 0);
    SendOneInput(input);
}

// The previous right button press of the driver.
POINT g_lastRightPt;
DWORD g_lastRightTime = 0;

// Shift goes down before the button and up after it, so that the whole click happens with it held.
// The press record is left to the callers.
void PressRight(POINT pt, bool shift) {
    SetCursorPos(pt.x, pt.y);
    if (shift) SendKey(VK_SHIFT, false);
    SendMouse(MOUSEEVENTF_RIGHTDOWN);
    SendMouse(MOUSEEVENTF_RIGHTUP);
    if (shift) SendKey(VK_SHIFT, true);
}

}  // namespace

POINT ItemPoint(HWND list, int index) {
    static std::map<std::pair<HWND, int>, bool> shifted;
    RECT rc = {};
    // LVM_GETITEMRECT reads the wanted part of the item from the left field before it overwrites
    // the rectangle.
    rc.left = LVIR_LABEL;
    SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&rc));
    bool& shift = shifted[{list, index}];
    shift = !shift;
    POINT pt = {rc.left + 12 + (shift ? 8 : 0), (rc.top + rc.bottom) / 2};
    ClientToScreen(list, &pt);
    return pt;
}

POINT EmptyListPoint(HWND list) {
    static bool shift = false;
    shift = !shift;
    RECT client;
    GetClientRect(list, &client);
    POINT pt = {client.left + 20 + (shift ? 8 : 0), client.bottom - 8};
    const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    if (count > 0) {
        RECT last = {};
        last.left = LVIR_BOUNDS;
        SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(count - 1), reinterpret_cast<LPARAM>(&last));
        // With the last item ending at 100 and the client area at 300, the point is at 200.
        if (last.bottom + 4 < client.bottom) pt.y = (last.bottom + client.bottom) / 2;
    }
    ClientToScreen(list, &pt);
    return pt;
}

bool SendOneInput(INPUT input) {
    if (SendInput(1, &input, sizeof input) == 1) return true;
    // Only a refusal for access is retried, once, and only if the desktop switch succeeded.
    if (GetLastError() != ERROR_ACCESS_DENIED || !SwitchDesktop(GetThreadDesktop(GetCurrentThreadId()))) return false;
    return SendInput(1, &input, sizeof input) == 1;
}

void DestroyWithoutHiding(HWND hwnd) {
    SetWindowLongPtrW(hwnd, GWL_STYLE, GetWindowLongPtrW(hwnd, GWL_STYLE) & ~WS_VISIBLE);
    DestroyWindow(hwnd);
}

void MoveCursor(POINT pt) {
    SetCursorPos(pt.x, pt.y);
}

void RightClick(POINT pt, bool shift) {
    SpaceFromPreviousPress(pt, g_lastRightPt, g_lastRightTime);
    PressRight(pt, shift);
}

// Records the press without waiting, so that a later RightClick nearby still spaces itself from
// this one.
void RightClickAtOnce(POINT pt, bool shift) {
    g_lastRightPt = pt;
    g_lastRightTime = GetTickCount();
    PressRight(pt, shift);
}

void LeftClick(POINT pt) {
    // Kept apart from the right button's record, since presses of different buttons do not pair
    // into a double-click.
    static POINT lastPt;
    static DWORD lastTime = 0;
    SpaceFromPreviousPress(pt, lastPt, lastTime);
    SetCursorPos(pt.x, pt.y);
    SendMouse(MOUSEEVENTF_LEFTDOWN);
    SendMouse(MOUSEEVENTF_LEFTUP);
}

void PressKey(WORD vk) {
    SendKey(vk, false);
    SendKey(vk, true);
}

void KeyDown(WORD vk) {
    SendKey(vk, false);
}

void KeyUp(WORD vk) {
    SendKey(vk, true);
}

bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
            // Tested after each message, so that a state which the next message would undo is not
            // missed.
            if (done()) return true;
        }
        if (done()) return true;
        const DWORD elapsed = GetTickCount() - start;
        if (elapsed >= timeoutMs) return false;
        // Waits 20 ms at most, so that a condition that changes without a message is noticed too;
        // near the end it waits only what is left, 10 ms when 990 of 1000 have passed.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, timeoutMs - elapsed < 20 ? timeoutMs - elapsed : 20, QS_ALLINPUT);
    }
}

void PumpFor(DWORD ms) {
    PumpUntil([] { return false; }, ms);
}

// Quiet is counted from the start, so with no messages at all it returns true after quietMs. Timer
// messages are dispatched but do not restart the count, or a repeating timer could keep it from
// ever going quiet.
bool PumpUntilQuiet(DWORD quietMs, DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    DWORD lastMessage = start;
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
            if (msg.message != WM_TIMER) lastMessage = GetTickCount();
        }
        const DWORD now = GetTickCount();
        if (now - lastMessage >= quietMs) return true;
        if (now - start >= timeoutMs) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

ModalWatchdog::ModalWatchdog(DWORD timeoutMs) {
    thread_ = std::thread([this, timeoutMs] {
        const DWORD start = GetTickCount();
        while (!stop_) {
            Sleep(20);
            if (GetTickCount() - start < timeoutMs) continue;
            fired_ = true;
            EndMenu();
            EnumWindows(CancelDialog, 0);
            Sleep(200);
        }
    });
}

// The thread uses this object's flags, so it must be joined before they go. It sees stop_ only
// between its sleeps, so this can block briefly.
ModalWatchdog::~ModalWatchdog() {
    stop_ = true;
    thread_.join();
}

HWND OpenMenuWindow() {
    return FindVisible(L"#32768");
}

HWND OtherProcessMenuWindow() {
    return FindVisible(L"#32768", false);
}

HWND OpenDialogWindow() {
    return FindVisible(L"#32770");
}

HMENU OpenMenu() {
    HWND window = OpenMenuWindow();
    return window ? reinterpret_cast<HMENU>(SendMessageW(window, MN_GETHMENU, 0, 0)) : nullptr;
}

// A null menu gives a count of -1, so the loop does not run and the list is empty.
std::vector<MenuEntry> MenuEntries(HMENU menu) {
    std::vector<MenuEntry> entries;
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        wchar_t text[256] = {};
        GetMenuStringW(menu, static_cast<UINT>(i), text, 256, MF_BYPOSITION);
        entries.push_back({GetMenuItemID(menu, i), text});
    }
    return entries;
}

// An '&' is dropped and the character after it kept as it is, so "&Copy" gives "Copy" and "A && B"
// gives "A & B".
std::wstring PlainText(const std::wstring& text) {
    std::wstring plain;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'&' && i + 1 < text.size()) {
            plain += text[++i];
        } else if (text[i] != L'&') {
            plain += text[i];
        }
    }
    return plain;
}

bool ChooseMenuEntry(const std::wstring& plainText) {
    const std::vector<MenuEntry> entries = MenuEntries(OpenMenu());
    int position = -1;
    std::map<wchar_t, int> accelerators;
    for (size_t i = 0; i < entries.size(); ++i) {
        const std::wstring& text = entries[i].text;
        const size_t amp = text.find(L'&');
        // Letters are counted without regard to case, because a letter shared by two entries only
        // moves the selection between them and chooses neither.
        if (amp != std::wstring::npos && amp + 1 < text.size()) ++accelerators[towupper(text[amp + 1])];
        if (PlainText(text) == plainText) position = static_cast<int>(i);
    }
    if (position < 0) return false;
    const std::wstring& text = entries[position].text;
    const size_t amp = text.find(L'&');
    if (amp != std::wstring::npos && amp + 1 < text.size() && accelerators[towupper(text[amp + 1])] == 1 &&
        iswalnum(text[amp + 1])) {
        // For A to Z and 0 to 9 the virtual key code equals the character code.
        PressKey(static_cast<WORD>(towupper(text[amp + 1])));
        return true;
    }
    // Down from no selection lands on the first entry; separators are skipped.
    for (int i = 0; i <= position; ++i) {
        // For Open, a separator and Copy, reaching Copy at position 2 takes two presses.
        if (entries[i].id != 0 || !entries[i].text.empty()) PressKey(VK_DOWN);
    }
    PressKey(VK_RETURN);
    return true;
}

std::vector<std::wstring> ClipboardFiles() {
    std::vector<std::wstring> files;
    if (!OpenClipboard(nullptr)) return files;
    HANDLE data = GetClipboardData(CF_HDROP);
    if (data) {
        HDROP drop = static_cast<HDROP>(GlobalLock(data));
        if (drop) {
            const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
            for (UINT i = 0; i < count; ++i) {
                // Paths may be longer than MAX_PATH.
                std::wstring path(DragQueryFileW(drop, i, nullptr, 0) + 1, L'\0');
                path.resize(DragQueryFileW(drop, i, &path[0], static_cast<UINT>(path.size())));
                files.push_back(path);
            }
            GlobalUnlock(data);
        }
    }
    // The data handle stays the clipboard's, so it is unlocked but not freed.
    CloseClipboard();
    return files;
}

void EmptyClipboardNow() {
    if (OpenClipboard(nullptr)) {
        EmptyClipboard();
        CloseClipboard();
    }
}

}  // namespace host
