// A menu server that is slow to start, as one is when an antivirus scans the
// new program or the disk is cold: it waits (kStartMs, or the milliseconds
// that QUILLO_SLOW_START_MS gives), then runs the real server beside it with
// the same pipes, the same answer event and the same switches, and ends as
// that one ends.

#include <windows.h>

#include <string>

namespace {

const DWORD kStartMs = 2500;

// The command line after the program's own name.
const wchar_t* Switches(const wchar_t* commandLine) {
    const wchar_t* at = commandLine;
    if (*at == L'"') {
        for (++at; *at != L'\0' && *at != L'"'; ++at) {
        }
        if (*at == L'"') ++at;
    } else {
        while (*at != L'\0' && *at != L' ') ++at;
    }
    while (*at == L' ') ++at;
    return at;
}

}  // namespace

int main() {
    wchar_t ms[16] = {};
    const DWORD given = GetEnvironmentVariableW(L"QUILLO_SLOW_START_MS", ms, 16);
    Sleep(given > 0 && given < 16 ? static_cast<DWORD>(_wtoi(ms)) : kStartMs);
    wchar_t self[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring server(self, length);
    server = server.substr(0, server.rfind(L'\\') + 1) + L"quillobrante64.exe";
    std::wstring commandLine = L"\"" + server + L"\" " + Switches(GetCommandLineW());
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    PROCESS_INFORMATION started = {};
    if (!CreateProcessW(server.c_str(), &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &started)) {
        return 2;
    }
    CloseHandle(started.hThread);
    WaitForSingleObject(started.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(started.hProcess, &code);
    return static_cast<int>(code);
}
