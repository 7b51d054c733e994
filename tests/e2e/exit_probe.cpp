// A DLL that a test program loads before the plug-in, so that when the
// process ends the loader detaches it after the plug-in: what it finds then is
// what the plug-in's own detach left behind. It looks at one thing, the main
// window's procedure, and writes its verdict to a file.

#include <windows.h>

namespace {

HWND g_window = nullptr;
LONG_PTR g_procedure = 0;  // the window's procedure when the watch began
wchar_t g_report[MAX_PATH] = {};

LONG_PTR ProcedureOf(HWND window) {
    return IsWindowUnicode(window) ? GetWindowLongPtrW(window, GWLP_WNDPROC) : GetWindowLongPtrA(window, GWLP_WNDPROC);
}

void Report(const char* verdict) {
    HANDLE file = CreateFileW(g_report, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, verdict, lstrlenA(verdict), &written, nullptr);
    CloseHandle(file);
}

}  // namespace

// From now on, the window's procedure is watched; the verdict goes to
// reportPath when the process ends: "kept" when the procedure is still the
// one it is now.
extern "C" __declspec(dllexport) void __cdecl WatchAtExit(HWND window, const wchar_t* reportPath) {
    g_window = window;
    g_procedure = ProcedureOf(window);
    lstrcpynW(g_report, reportPath, MAX_PATH);
}

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_DETACH && reserved != nullptr && g_report[0] != 0) {
        if (!IsWindow(g_window)) {
            Report("window gone");
        } else {
            Report(ProcedureOf(g_window) == g_procedure ? "kept" : "changed");
        }
    }
    return TRUE;
}
