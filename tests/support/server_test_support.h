#pragma once

// What the tests of the menu server share, in a 64-bit Wine prefix: the
// programs beside the test program, the server's popup menu, and the 64-bit
// test shell extension with a folder of its own.

#include <windows.h>

#include <cstdio>
#include <string>

#include "extension_record.h"
#include "ui_driver.h"

namespace server_test {

inline std::wstring BesideThisProgram(const wchar_t* name) {
    wchar_t self[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path(self, n);
    return path.substr(0, path.rfind(L'\\') + 1) + name;
}

inline std::wstring ServerProgram() {
    return BesideThisProgram(L"quillobrante64.exe");
}

struct MenuSearch {
    DWORD processId;
    HWND found;
};

inline BOOL CALLBACK FindMenuOf(HWND hwnd, LPARAM param) {
    MenuSearch* search = reinterpret_cast<MenuSearch*>(param);
    wchar_t name[16] = {};
    GetClassNameW(hwnd, name, 16);
    DWORD processId = 0;
    GetWindowThreadProcessId(hwnd, &processId);
    if (lstrcmpW(name, L"#32768") != 0 || !IsWindowVisible(hwnd) || processId != search->processId) return TRUE;
    search->found = hwnd;
    return FALSE;
}

inline DWORD ForegroundProcessId() {
    DWORD processId = 0;
    GetWindowThreadProcessId(GetForegroundWindow(), &processId);
    return processId;
}

// The popup menu of that process once it is up and the process is in front
// (within 3 s), or null. Keys pressed with SendInput go to the thread in
// front: pressed before the menu's process has the foreground, they go to
// whichever window had it.
inline HWND MenuWindowOf(DWORD processId) {
    MenuSearch search = {processId, nullptr};
    host::PumpUntil(
        [&] {
            search.found = nullptr;
            EnumWindows(FindMenuOf, reinterpret_cast<LPARAM>(&search));
            return search.found != nullptr && ForegroundProcessId() == processId;
        },
        3000);
    if (search.found != nullptr && ForegroundProcessId() != processId) {
        fprintf(stderr, "menu of process %lu up, but process %lu in front\n", processId, ForegroundProcessId());
        return nullptr;
    }
    return search.found;
}

// Runs a command line and waits for it; its exit code, or -1.
inline int RunAndWait(std::wstring commandLine) {
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child = {};
    if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child)) {
        return -1;
    }
    DWORD code = static_cast<DWORD>(-1);
    if (WaitForSingleObject(child.hProcess, 60000) == WAIT_OBJECT_0) GetExitCodeProcess(child.hProcess, &code);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    return static_cast<int>(code);
}

// The 64-bit test shell extension, registered for the machine in the 64-bit
// registry view only, and a folder of its own: a 64-bit process gets the
// extension's menu for its files, a 32-bit one cannot load it. The files: a
// plain one, and those whose names make the extension crash, hang or take
// long at one step.
class Extension64Folder {
public:
    static constexpr const wchar_t* kFiles[] = {L"a.txt",           L"crash-query.txt", L"hang-query.txt",
                                                L"crash-draw.txt",  L"hang-draw.txt",   L"crash-invoke.txt",
                                                L"hang-invoke.txt", L"slow-query.txt"};

    Extension64Folder() {
        registered_ = RunAndWait(L"C:\\windows\\sysnative\\regsvr32.exe /s /n /i:machine \"" +
                                 BesideThisProgram(L"quillo_test_extension64.dll") + L"\"") == 0;
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        folder_ = std::wstring(temp) + L"quillo-extension64-" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(folder_.c_str(), nullptr);
        for (const wchar_t* name : kFiles) {
            const HANDLE file = CreateFileW(Path(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
            if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
        }
        WritePrivateProfileStringW(L".ShellClassInfo", L"CLSID", test_extension::kFolderClsidText,
                                   Path(L"desktop.ini").c_str());
    }
    ~Extension64Folder() {
        for (const wchar_t* name : kFiles) DeleteFileW(Path(name).c_str());
        DeleteFileW(Path(L"desktop.ini").c_str());
        RemoveDirectoryW(folder_.c_str());
    }
    Extension64Folder(const Extension64Folder&) = delete;
    Extension64Folder& operator=(const Extension64Folder&) = delete;

    bool Registered() const { return registered_; }
    std::wstring Path(const wchar_t* name) const { return folder_ + L"\\" + name; }

private:
    bool registered_ = false;
    std::wstring folder_;
};

}  // namespace server_test
