// A host process that ends with the built plug-in loaded and a menu up (the
// menu's shell objects held): the plug-in's detach at process exit undoes
// nothing. A probe DLL that the host loaded before the plug-in, and that the
// loader therefore detaches after it, finds the main window's procedure as
// it was while the plug-in ran.

#include <string>

#include "plugin_host.h"

namespace e2e {
namespace {

const wchar_t kReportVariable[] = L"QUILLO_EXIT_REPORT";

typedef void(__cdecl* WatchAtExitFn)(HWND, const wchar_t*);

std::wstring BesideThisProgram(const wchar_t* name) {
    wchar_t self[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path(self, n);
    return path.substr(0, path.rfind(L'\\') + 1) + name;
}

// The ending host: run by ProcessExit in a process of its own, never alone.
TEST(EndingHost, ExitsWithAMenuUp) {
    wchar_t report[MAX_PATH] = {};
    if (GetEnvironmentVariableW(kReportVariable, report, MAX_PATH) == 0) GTEST_SKIP() << "run by ProcessExit";
    HMODULE probe = LoadLibraryW(BesideThisProgram(L"exit_probe.dll").c_str());
    ASSERT_NE(probe, nullptr) << "no probe DLL";
    const WatchAtExitFn watch =
        reinterpret_cast<WatchAtExitFn>(reinterpret_cast<void*>(GetProcAddress(probe, "WatchAtExit")));
    ASSERT_NE(watch, nullptr);
    ASSERT_TRUE(host::Start({L"alpha.txt", L"beta notes.txt"}));
    ASSERT_NE(host::LoadPlugin(), nullptr);
    host::PumpUntilQuiet(100, 2000);
    const HWND main = host::GetWindows().main;
    watch(main, report);

    host::SelectItems(host::GetWindows().attachList, {1});
    Click(host::ItemPoint(host::GetWindows().attachList, 1), [] {
        ExitProcess(0);
        return true;
    });
    ADD_FAILURE() << "the menu never came up";
}

TEST(ProcessExit, TheEndingProcessKeepsTheSubclass) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring report =
        std::wstring(temp) + L"quillo-exit-report-" + std::to_wstring(GetCurrentProcessId()) + L".txt";
    DeleteFileW(report.c_str());

    std::wstring command = L"\"" + BesideThisProgram(L"process_exit_test.exe") + L"\" --gtest_filter=EndingHost.*";
    SetEnvironmentVariableW(kReportVariable, report.c_str());
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child = {};
    const BOOL started =
        CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child);
    SetEnvironmentVariableW(kReportVariable, nullptr);
    ASSERT_TRUE(started) << "the ending host did not start";
    const DWORD waited = WaitForSingleObject(child.hProcess, 60000);
    DWORD exitCode = 0;
    GetExitCodeProcess(child.hProcess, &exitCode);
    if (waited != WAIT_OBJECT_0) TerminateProcess(child.hProcess, 1);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    ASSERT_EQ(waited, WAIT_OBJECT_0) << "the ending host did not end";
    EXPECT_EQ(exitCode, 0u) << "the ending host did not end by its own ExitProcess";

    char verdict[64] = {};
    HANDLE file = CreateFileW(report.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << "the probe wrote no verdict";
    DWORD read = 0;
    ReadFile(file, verdict, sizeof verdict - 1, &read, nullptr);
    CloseHandle(file);
    DeleteFileW(report.c_str());
    EXPECT_EQ(std::string(verdict), "kept") << "the plug-in's detach at process exit changed the main window";
}

}  // namespace
}  // namespace e2e
