// What a user waits for: from the right button press on an attachment to the
// moment its menu is up, which is when the menu first waits for input and
// sends its owner WM_ENTERIDLE. Measured with the plug-in loaded in the
// stand-in host, against the same press taken by the bench's bare handler
// (bare_click_handler.h), which makes the same shell calls and the same
// TrackPopupMenu with nothing of the plug-in. Same file, same folder, real
// input, interleaved round after round: in each round the plug-in is loaded
// for its turn and unloaded again, and the bare handler installed for its
// turn and removed again, in an order that turns from round to round.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bare_click_handler.h"
#include "bench_stats.h"
#include "stand_in_host.h"
#include "ui_driver.h"

namespace {

const double kTimeLimitSeconds = 45;
const DWORD kClickLimitMs = 10000;
const int kMaxFailedClicks = 10;
// A turn's figure is the median of a few clicks: loading and unloading cost
// far more than a click, and one slow click does not decide a round.
const int kMeasuredClicksPerTurn = 5;

enum Setup { kPlugin, kBare, kSetups };

void SendMouse(DWORD flags) {
    INPUT input = {};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    SendInput(1, &input, sizeof input);
}

// Two presses close in time and place would make a double-click, which
// neither handler takes: ItemPoint alternates between two points of the item
// further apart than the double-click rectangle, and a press that still
// comes close to the previous one waits out the double-click time first.
void KeepFromDoubleClick(POINT pt) {
    static POINT lastPt;
    static DWORD lastTime = 0;
    const DWORD since = GetTickCount() - lastTime;
    const DWORD needed = GetDoubleClickTime() + 50;
    const bool closeBy = std::abs(pt.x - lastPt.x) <= GetSystemMetrics(SM_CXDOUBLECLK) &&
                         std::abs(pt.y - lastPt.y) <= GetSystemMetrics(SM_CYDOUBLECLK);
    if (lastTime != 0 && closeBy && since < needed) Sleep(needed - since);
    lastPt = pt;
    lastTime = GetTickCount();
}

// µs from the press to the menu's first WM_ENTERIDLE, the menu then
// dismissed with Escape; negative when no menu came up.
double ClickToMenuUs(HWND list) {
    bool idle = false;
    double idleUs = 0;
    host::SetMenuIdleHandler([&] {
        if (idle) return;
        idleUs = bench::NowUs();
        idle = true;
        host::PressKey(VK_ESCAPE);
    });
    const POINT pt = host::ItemPoint(list, 0);
    KeepFromDoubleClick(pt);
    host::MoveCursor(pt);
    // The move's own messages are not the click's.
    host::PumpUntilQuiet(10, 1000);
    host::ModalWatchdog watchdog(kClickLimitMs);
    const double start = bench::NowUs();
    SendMouse(MOUSEEVENTF_RIGHTDOWN);
    SendMouse(MOUSEEVENTF_RIGHTUP);
    // The hook returns only once the menu has gone again.
    const bool over = host::PumpUntil([&] { return idle && host::OpenMenuWindow() == nullptr; }, kClickLimitMs);
    host::SetMenuIdleHandler(nullptr);
    return over && !watchdog.Fired() ? idleUs - start : -1;
}

struct Counts {
    int pluginClicks = 0;
    int pluginRequests = 0;  // EDA_GetAttachPaths during the plug-in's clicks
    int bareClicks = 0;
    int failedClicks = 0;
};

Counts g_counts;

// One set-up's turn: set up, one click unmeasured (what the first click
// after loading costs is not what a user waits for all day), the median of
// the measured ones, and undo. Negative when a click brought no menu.
double Turn(Setup setup, const std::wstring& path) {
    const host::Windows& windows = host::GetWindows();
    if (setup == kPlugin) {
        if (host::LoadPlugin() == nullptr) {
            std::printf("the plug-in DLL did not load\n");
            ExitProcess(1);
        }
        host::ClearCalls();
    } else if (!bench::InstallBareClickHandler(windows.main, windows.attachList, path)) {
        std::printf("the bench's bare handler did not start\n");
        ExitProcess(1);
    }
    bool menus = ClickToMenuUs(windows.attachList) >= 0;
    std::vector<double> clicks;
    for (int i = 0; i < kMeasuredClicksPerTurn && menus; ++i) {
        clicks.push_back(ClickToMenuUs(windows.attachList));
        menus = clicks.back() >= 0;
    }
    const int clicked = 1 + static_cast<int>(clicks.size());
    if (setup == kPlugin) {
        g_counts.pluginClicks += clicked;
        g_counts.pluginRequests += host::CountCalls("EDA_GetAttachPaths");
        host::UnloadPlugin();
    } else {
        g_counts.bareClicks += clicked;
        bench::RemoveBareClickHandler();
    }
    host::PumpUntilQuiet(20, 1000);
    return menus ? bench::Median(clicks) : -1;
}

// A turn again until its click brings a menu; the run ends when too many
// do not.
double TurnWithMenu(Setup setup, const std::wstring& path) {
    for (;;) {
        const double us = Turn(setup, path);
        if (us >= 0) return us;
        if (++g_counts.failedClicks > kMaxFailedClicks) {
            std::printf("%d right-clicks brought no menu\n", g_counts.failedClicks);
            ExitProcess(1);
        }
        Sleep(GetDoubleClickTime() + 50);
    }
}

}  // namespace

int main() {
    if (!host::Start({L"click bench attachment.txt", L"second attachment.txt"})) {
        std::printf("the stand-in host did not start\n");
        return 1;
    }
    host::PumpUntilQuiet(100, 2000);
    const host::Windows& windows = host::GetWindows();
    // The plug-in's menu is for the selection, the bare one for this file.
    host::SelectItems(windows.attachList, {0});
    const std::wstring path = host::AttachmentPaths()[0];

    // One round unmeasured: first-time costs of the DLL and the shell.
    for (int s = 0; s < kSetups; ++s) TurnWithMenu(static_cast<Setup>(s), path);
    g_counts = Counts();
    const int bareMenusBefore = bench::BareMenusShown();

    std::vector<double> us[kSetups];
    bench::RunRounds(bench::FigureTimeLimitUs(kTimeLimitSeconds), &us[kPlugin], &us[kBare], [&] {
        double round[kSetups];
        for (int i = 0; i < kSetups; ++i) {
            const Setup setup = static_cast<Setup>((us[kPlugin].size() + i) % kSetups);
            round[setup] = TurnWithMenu(setup, path);
        }
        for (int s = 0; s < kSetups; ++s) us[s].push_back(round[s]);
    });
    const int bareMenus = bench::BareMenusShown() - bareMenusBefore;
    host::Stop();

    // Each menu came from the set-up whose turn it was.
    const bool allTheirs = g_counts.pluginRequests == g_counts.pluginClicks && bareMenus == g_counts.bareClicks;
    std::printf(
        "\nClick to menu: SendInput right button press on an attachment to the menu's first WM_ENTERIDLE, "
        "%d interleaved rounds; in each, a turn per set-up of one unmeasured click and %d measured\n\n",
        static_cast<int>(us[kPlugin].size()), kMeasuredClicksPerTurn);
    std::printf("  ms, Wine figures (median of the rounds): plug-in %.2f, bare handler %.2f\n",
                bench::Median(us[kPlugin]) / 1000, bench::Median(us[kBare]) / 1000);
    std::printf("  plug-in clicks / requests for the paths: %d / %d\n", g_counts.pluginClicks, g_counts.pluginRequests);
    std::printf("  bare handler clicks / menus: %d / %d\n", g_counts.bareClicks, bareMenus);
    std::printf("  clicks that brought no menu and were done again: %d\n", g_counts.failedClicks);
    std::printf("\n  plug-in / bare handler, median of the rounds' ratios:\n");
    bench::ReportRatio("click_to_menu", us[kPlugin], us[kBare]);
    bench::Result("click_to_menu_ms_plugin", bench::Median(us[kPlugin]) / 1000);
    bench::Result("click_to_menu_ms_bare", bench::Median(us[kBare]) / 1000);
    return allTheirs ? 0 : 1;
}
