// What a user waits for when the menu comes from the menu server: from the
// right button press on an attachment to the server's menu being up, against
// the same press with the plug-in's in-process menu, in a 64-bit prefix.
// The plug-in beside quillobrante64.exe takes the server road; the same DLL
// copied alone into a folder of its own takes the in-process road. Same
// file, real input, interleaved round after round, each set-up loaded for
// its turn and unloaded again, in an order that turns from round to round.
//
// The in-process menu is up at its first WM_ENTERIDLE, as in click_bench;
// the server's menu is up when its popup window of the server's process is
// visible, which the bench looks for every millisecond once the hook
// returned.
// A server click is cut into: the press to the request (the plug-in's work
// on the host's thread, seen as its first WriteFile of the click), the
// request to the hook's return on "menu ready", and the hook's return to the
// menu on screen. The first click of a turn starts the server: its extra
// time over the turn's warm clicks is printed apart.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_stats.h"
#include "click_input.h"
#include "import_patch.h"
#include "stand_in_host.h"
#include "ui_driver.h"

namespace {

const double kTimeLimitSeconds = 45;
const DWORD kClickLimitMs = 10000;
const int kMaxFailedClicks = 10;
const int kMeasuredClicksPerTurn = 5;

enum Setup { kServer, kInProcess, kSetups };

// The times of one click, in µs from the press; negative when not seen.
struct ClickTimes {
    double requestUs = -1;  // the plug-in's first WriteFile
    double readyUs = -1;    // the press comes out of the hook as WM_NULL
    double menuUs = -1;     // the menu is up
};

double g_pressUs = 0;
double g_requestUs = -1;

using WriteFileFn = BOOL(WINAPI*)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED);
WriteFileFn g_writeFile = nullptr;

BOOL WINAPI TimedWriteFile(HANDLE file, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED overlapped) {
    if (g_requestUs < 0) g_requestUs = bench::NowUs();
    return g_writeFile(file, data, size, written, overlapped);
}

HWND ServerMenuWindow() {
    return host::OtherProcessMenuWindow();
}

// One press on the list's first item, the menu that comes closed with
// Escape; times unset when no menu came.
ClickTimes Click(HWND list) {
    ClickTimes times;
    bool idle = false;
    host::SetMenuIdleHandler([&] {
        if (idle) return;
        times.menuUs = bench::NowUs() - g_pressUs;
        idle = true;
        host::PressKey(VK_ESCAPE);
    });
    const POINT pt = host::ItemPoint(list, 0);
    bench::KeepFromDoubleClick(pt);
    host::MoveCursor(pt);
    host::PumpUntilQuiet(10, 1000);
    host::ModalWatchdog watchdog(kClickLimitMs);
    g_requestUs = -1;
    g_pressUs = bench::NowUs();
    bench::SendMouse(MOUSEEVENTF_RIGHTDOWN);
    bench::SendMouse(MOUSEEVENTF_RIGHTUP);
    // The pump of the bench's own: it sees the press come out of the hook,
    // and looks for the server's menu every millisecond.
    bool serverMenu = false;
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < kClickLimitMs) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_NULL && msg.hwnd == list && times.readyUs < 0) {
                times.readyUs = bench::NowUs() - g_pressUs;
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (idle) break;
        if (times.readyUs >= 0 && ServerMenuWindow() != nullptr) {
            times.menuUs = bench::NowUs() - g_pressUs;
            serverMenu = true;
            host::PressKey(VK_ESCAPE);
            break;
        }
        // A millisecond between looks: looking without pause would keep
        // Wine's server busy with this process while the other one needs it.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
    }
    if (serverMenu) host::PumpUntil([] { return ServerMenuWindow() == nullptr; }, kClickLimitMs);
    host::PumpUntil([] { return host::OpenMenuWindow() == nullptr; }, kClickLimitMs);
    host::SetMenuIdleHandler(nullptr);
    times.requestUs = g_requestUs >= 0 ? g_requestUs - g_pressUs : -1;
    if (watchdog.Fired()) times.menuUs = -1;
    return times;
}

struct Turned {
    bool menus = false;
    double firstUs = 0;  // the turn's first click
    ClickTimes median;   // of the measured clicks
};

std::wstring g_pluginPath[kSetups];
int g_failedClicks = 0;

double MedianOf(const std::vector<ClickTimes>& clicks, double ClickTimes::*field) {
    std::vector<double> values;
    for (const ClickTimes& c : clicks) values.push_back(c.*field);
    return bench::Median(values);
}

Turned Turn(Setup setup) {
    const host::Windows& windows = host::GetWindows();
    const HMODULE plugin = host::LoadPlugin(g_pluginPath[setup]);
    if (plugin == nullptr) {
        std::printf("the plug-in DLL did not load\n");
        ExitProcess(1);
    }
    void* original = bench::PatchImport(plugin, "kernel32.dll", "WriteFile", reinterpret_cast<void*>(TimedWriteFile));
    if (original != nullptr) g_writeFile = reinterpret_cast<WriteFileFn>(original);
    Turned turned;
    const ClickTimes first = Click(windows.attachList);
    turned.firstUs = first.menuUs;
    turned.menus = first.menuUs >= 0;
    std::vector<ClickTimes> clicks;
    for (int i = 0; i < kMeasuredClicksPerTurn && turned.menus; ++i) {
        clicks.push_back(Click(windows.attachList));
        turned.menus = clicks.back().menuUs >= 0 && (setup != kServer || clicks.back().readyUs >= 0);
    }
    if (turned.menus) {
        turned.median.requestUs = MedianOf(clicks, &ClickTimes::requestUs);
        turned.median.readyUs = MedianOf(clicks, &ClickTimes::readyUs);
        turned.median.menuUs = MedianOf(clicks, &ClickTimes::menuUs);
    }
    host::UnloadPlugin();
    host::PumpUntilQuiet(20, 1000);
    return turned;
}

Turned TurnWithMenu(Setup setup) {
    for (;;) {
        const Turned turned = Turn(setup);
        if (turned.menus) return turned;
        if (++g_failedClicks > kMaxFailedClicks) {
            std::printf("%d right-clicks brought no menu\n", g_failedClicks);
            ExitProcess(1);
        }
        Sleep(GetDoubleClickTime() + 50);
    }
}

void ReportPart(const char* name, const char* key, const std::vector<double>& values) {
    const bench::Interval part = bench::MedianInterval(values);
    std::printf("  %-44s %9.2f  %9.2f .. %-9.2f\n", name, part.median / 1000, part.lo / 1000, part.hi / 1000);
    bench::ResultWithInterval(key, bench::Scaled(part, 0.001));
}

// The in-process road: the DLL alone in a folder of its own, so that no
// server lies beside it.
std::wstring CopyPluginAlone() {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring folder = std::wstring(temp) + L"quillo-bench-alone-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring path = folder + L"\\quillobrante.dll";
    return CopyFileW(host::DefaultPluginPath().c_str(), path.c_str(), FALSE) ? path : std::wstring();
}

void RemovePluginAlone(const std::wstring& path) {
    DeleteFileW(path.c_str());
    RemoveDirectoryW(path.substr(0, path.rfind(L'\\')).c_str());
}

}  // namespace

int main() {
    g_pluginPath[kServer] = host::DefaultPluginPath();
    g_pluginPath[kInProcess] = CopyPluginAlone();
    if (g_pluginPath[kInProcess].empty()) {
        std::printf("the plug-in could not be copied into a folder of its own\n");
        return 1;
    }
    if (!host::Start({L"server bench attachment.txt"})) {
        std::printf("the stand-in host did not start\n");
        return 1;
    }
    host::PumpUntilQuiet(100, 2000);
    host::SelectItems(host::GetWindows().attachList, {0});

    // One round unmeasured: first-time costs of the DLL, the shell and the
    // server's program.
    for (int s = 0; s < kSetups; ++s) TurnWithMenu(static_cast<Setup>(s));

    std::vector<double> us[kSetups];
    std::vector<double> toRequest, toReady, toScreen, firstExtra;
    bench::RunRounds(bench::FigureTimeLimitUs(kTimeLimitSeconds), &us[kServer], &us[kInProcess], [&] {
        Turned round[kSetups];
        for (int i = 0; i < kSetups; ++i) {
            const Setup setup = static_cast<Setup>((us[kServer].size() + i) % kSetups);
            round[setup] = TurnWithMenu(setup);
        }
        for (int s = 0; s < kSetups; ++s) us[s].push_back(round[s].median.menuUs);
        const ClickTimes& server = round[kServer].median;
        toRequest.push_back(server.requestUs);
        toReady.push_back(server.readyUs - server.requestUs);
        toScreen.push_back(server.menuUs - server.readyUs);
        firstExtra.push_back(round[kServer].firstUs - server.menuUs);
    });
    host::Stop();
    RemovePluginAlone(g_pluginPath[kInProcess]);

    std::printf(
        "\nClick to menu through the menu server: SendInput right button press on an attachment to the server's "
        "menu up, against the in-process menu's first WM_ENTERIDLE; 64-bit prefix, %d interleaved rounds; in each, "
        "a turn per set-up of one first click and %d measured\n\n",
        static_cast<int>(us[kServer].size()), kMeasuredClicksPerTurn);
    std::printf("  ms, Wine figures (median of the rounds): server %.2f, in process %.2f\n",
                bench::Median(us[kServer]) / 1000, bench::Median(us[kInProcess]) / 1000);
    std::printf("  clicks that brought no menu and were done again: %d\n", g_failedClicks);
    std::printf("\n  server / in process, median of the rounds' ratios:\n");
    const bench::Interval ratio = bench::ReportRatio("click_to_menu_server", us[kServer], us[kInProcess]);
    bench::Result("click_to_menu_server_ms", bench::Median(us[kServer]) / 1000);
    bench::Result("click_to_menu_in_process_ms", bench::Median(us[kInProcess]) / 1000);
    std::printf("\n  The server's click, ms: medians of the rounds with their 95 %% intervals\n\n");
    ReportPart("press to request (the host's thread)", "server_click_press_to_request_ms", toRequest);
    ReportPart("request to ready (hook returns)", "server_click_request_to_ready_ms", toReady);
    ReportPart("ready to on screen", "server_click_ready_to_screen_ms", toScreen);
    ReportPart("first click's extra (starting the server)", "server_click_first_extra_ms", firstExtra);
    std::printf("\n  the server's click at most 1.5 times the in-process one: %s\n\n",
                ratio.hi <= 1.5       ? "yes, the whole interval"
                : ratio.median <= 1.5 ? "the median only"
                                      : "no");
    return 0;
}
