#include "ui_driver.h"

#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <map>

namespace host {

namespace {

void SendMouse(DWORD flags) {
    INPUT input = {};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    SendInput(1, &input, sizeof input);
}

void SendKey(WORD vk, bool up) {
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = vk;
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    SendInput(1, &input, sizeof input);
}

}  // namespace

POINT ItemPoint(HWND list, int index) {
    static std::map<std::pair<HWND, int>, bool> shifted;
    RECT rc = {};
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
        if (last.bottom + 4 < client.bottom) pt.y = (last.bottom + client.bottom) / 2;
    }
    ClientToScreen(list, &pt);
    return pt;
}

void MoveCursor(POINT pt) { SetCursorPos(pt.x, pt.y); }

void RightClick(POINT pt, bool shift) {
    SetCursorPos(pt.x, pt.y);
    if (shift) SendKey(VK_SHIFT, false);
    SendMouse(MOUSEEVENTF_RIGHTDOWN);
    SendMouse(MOUSEEVENTF_RIGHTUP);
    if (shift) SendKey(VK_SHIFT, true);
}

void PressKey(WORD vk) {
    SendKey(vk, false);
    SendKey(vk, true);
}

bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
            if (done()) return true;
        }
        if (done()) return true;
        const DWORD elapsed = GetTickCount() - start;
        if (elapsed >= timeoutMs) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, timeoutMs - elapsed < 20 ? timeoutMs - elapsed : 20, QS_ALLINPUT);
    }
}

void PumpFor(DWORD ms) {
    PumpUntil([] { return false; }, ms);
}

BOOL CALLBACK FindMenuWindow(HWND hwnd, LPARAM out) {
    wchar_t cls[16] = {};
    GetClassNameW(hwnd, cls, 16);
    if (lstrcmpW(cls, L"#32768") == 0 && IsWindowVisible(hwnd)) {
        *reinterpret_cast<HWND*>(out) = hwnd;
        return FALSE;
    }
    return TRUE;
}

HWND OpenMenuWindow() {
    HWND found = nullptr;
    EnumWindows(FindMenuWindow, reinterpret_cast<LPARAM>(&found));
    return found;
}

HMENU OpenMenu() {
    HWND window = OpenMenuWindow();
    return window ? reinterpret_cast<HMENU>(SendMessageW(window, MN_GETHMENU, 0, 0)) : nullptr;
}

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
        if (amp != std::wstring::npos && amp + 1 < text.size()) ++accelerators[towupper(text[amp + 1])];
        if (PlainText(text) == plainText) position = static_cast<int>(i);
    }
    if (position < 0) return false;
    const std::wstring& text = entries[position].text;
    const size_t amp = text.find(L'&');
    if (amp != std::wstring::npos && amp + 1 < text.size() && accelerators[towupper(text[amp + 1])] == 1 &&
        iswalnum(text[amp + 1])) {
        PressKey(static_cast<WORD>(towupper(text[amp + 1])));
        return true;
    }
    // Down from no selection lands on the first entry; separators are skipped.
    for (int i = 0; i <= position; ++i) {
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
                wchar_t path[MAX_PATH * 2] = {};
                DragQueryFileW(drop, i, path, MAX_PATH * 2);
                files.push_back(path);
            }
            GlobalUnlock(data);
        }
    }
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
