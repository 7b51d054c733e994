#include "x_keyboard.h"

#include <string>

namespace host {

namespace {

// The X key names of the keys the tests hold.
const char* KeySym(WORD vk) {
    switch (vk) {
        case VK_APPS:
            return "Menu";
        case VK_F10:
            return "F10";
        case VK_SHIFT:
            return "Shift_L";
        case VK_CONTROL:
            return "Control_L";
        case VK_MENU:
            return "Alt_L";
        case VK_ESCAPE:
            return "Escape";
    }
    return nullptr;
}

// The Unix name of a file of the Windows side, through Wine's own export.
std::string UnixName(const std::wstring& path) {
    using UnixFileName = char*(CDECL*)(const WCHAR*);
    const auto toUnix = reinterpret_cast<UnixFileName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!toUnix) return {};
    char* unix = toUnix(path.c_str());
    if (!unix) return {};
    std::string name(unix);
    HeapFree(GetProcessHeap(), 0, unix);
    return name;
}

// Runs xdotool with the argument from a Unix shell. Wine starts a Unix
// program with no process handle to wait on, so the shell writes xdotool's
// exit status into a file, which is awaited here.
bool RunXdotool(const std::string& argument) {
    wchar_t temp[MAX_PATH];
    wchar_t mark[MAX_PATH];
    if (!GetTempPathW(MAX_PATH, temp) || !GetTempFileNameW(temp, L"xk", 0, mark)) return false;
    DeleteFileW(mark);
    const std::string markUnix = UnixName(mark);
    if (markUnix.empty()) return false;
    // The shell's argument 0 is the file's name, so that it is quoted once.
    std::string command =
        "Z:\\bin\\sh -c \"xdotool " + argument + " 2>/dev/null; echo $? >\\\"$0\\\"\" \"" + markUnix + "\"";
    std::wstring wide(command.begin(), command.end());
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, &wide[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        return false;
    }
    if (process.hThread) CloseHandle(process.hThread);
    if (process.hProcess) CloseHandle(process.hProcess);
    char status[8] = {};
    DWORD read = 0;
    const DWORD start = GetTickCount();
    for (;;) {
        const HANDLE file = CreateFileW(mark, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, 0, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            const BOOL ok = ReadFile(file, status, sizeof status - 1, &read, nullptr);
            CloseHandle(file);
            if (ok && read > 0 && status[read - 1] == '\n') break;
        }
        if (GetTickCount() - start > 10000) return false;
        Sleep(2);
    }
    DeleteFileW(mark);
    return status[0] == '0' && status[1] == '\n';
}

bool XKey(WORD vk, const char* action) {
    const char* sym = KeySym(vk);
    return sym && RunXdotool(std::string(action) + " " + sym);
}

}  // namespace

bool XKeyDown(WORD vk) {
    return XKey(vk, "keydown");
}

bool XKeyUp(WORD vk) {
    return XKey(vk, "keyup");
}

}  // namespace host
