#include "timed_click.h"

#include "bench_stats.h"
#include "click_input.h"
#include "import_patch.h"
#include "stand_in_host.h"
#include "ui_driver.h"

namespace bench {

namespace {

double g_pressUs = 0;
double g_requestUs = -1;

using WriteFileFn = BOOL(WINAPI*)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED);
WriteFileFn g_writeFile = nullptr;

BOOL WINAPI TimedWriteFile(HANDLE file, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED overlapped) {
    if (g_requestUs < 0) g_requestUs = NowUs();
    return g_writeFile(file, data, size, written, overlapped);
}

}  // namespace

void TimeServerRequests(HMODULE plugin) {
    void* original = PatchImport(plugin, "kernel32.dll", "WriteFile", reinterpret_cast<void*>(TimedWriteFile));
    if (original != nullptr) g_writeFile = reinterpret_cast<WriteFileFn>(original);
}

ClickTimes ClickFirstItem(HWND list, DWORD limitMs, DWORD restMs) {
    ClickTimes times;
    bool idle = false;
    host::SetMenuIdleHandler([&] {
        if (idle) return;
        times.menuUs = NowUs() - g_pressUs;
        idle = true;
        host::PressKey(VK_ESCAPE);
    });
    const POINT pt = host::ItemPoint(list, 0);
    KeepFromDoubleClick(pt);
    host::MoveCursor(pt);
    // The move's own messages are not the click's.
    if (restMs > 0) {
        host::PumpFor(restMs);
    } else {
        host::PumpUntilQuiet(10, 1000);
    }
    host::ModalWatchdog watchdog(limitMs);
    g_requestUs = -1;
    g_pressUs = NowUs();
    SendMouse(MOUSEEVENTF_RIGHTDOWN);
    SendMouse(MOUSEEVENTF_RIGHTUP);
    // The pump of the bench's own: it sees the press come out of the hook,
    // and looks for the server's menu every millisecond.
    bool serverMenu = false;
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < limitMs) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_NULL && msg.hwnd == list && times.readyUs < 0) {
                times.readyUs = NowUs() - g_pressUs;
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (idle) break;
        if (times.readyUs >= 0 && host::OtherProcessMenuWindow() != nullptr) {
            times.menuUs = NowUs() - g_pressUs;
            serverMenu = true;
            host::PressKey(VK_ESCAPE);
            break;
        }
        // A millisecond between looks: looking without pause would keep
        // Wine's server busy with this process while the other one needs it.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
    }
    if (serverMenu) host::PumpUntil([] { return host::OtherProcessMenuWindow() == nullptr; }, limitMs);
    host::PumpUntil([] { return host::OpenMenuWindow() == nullptr; }, limitMs);
    host::SetMenuIdleHandler(nullptr);
    times.requestUs = g_requestUs >= 0 ? g_requestUs - g_pressUs : -1;
    if (watchdog.Fired()) times.menuUs = -1;
    return times;
}

}  // namespace bench
