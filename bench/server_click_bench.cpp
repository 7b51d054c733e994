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
#include "stand_in_host.h"
#include "timed_click.h"
#include "ui_driver.h"

namespace {

const double kTimeLimitSeconds = 45;
const DWORD kClickLimitMs = 10000;
const int kMaxFailedClicks = 10;
const int kMeasuredClicksPerTurn = 5;

enum Setup { kServer, kInProcess, kSetups };

using bench::ClickTimes;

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
    bench::TimeServerRequests(plugin);
    Turned turned;
    const ClickTimes first = bench::ClickFirstItem(windows.attachList, kClickLimitMs);
    turned.firstUs = first.menuUs;
    turned.menus = first.menuUs >= 0;
    std::vector<ClickTimes> clicks;
    for (int i = 0; i < kMeasuredClicksPerTurn && turned.menus; ++i) {
        clicks.push_back(bench::ClickFirstItem(windows.attachList, kClickLimitMs));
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

}  // namespace

int main() {
    g_pluginPath[kServer] = host::DefaultPluginPath();
    g_pluginPath[kInProcess] = host::CopyPluginAlone();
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
    host::RemovePluginAlone(g_pluginPath[kInProcess]);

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
