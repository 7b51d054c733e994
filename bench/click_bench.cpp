// What a user waits for: from the right button press on an attachment to the
// moment its menu is up, which is when the menu first waits for input and
// sends its owner WM_ENTERIDLE. Measured with the plug-in loaded in the
// stand-in host, against the same press taken by the bench's bare handler
// (bare_click_handler.h), which makes the same shell calls and the same
// TrackPopupMenu with nothing of the plug-in. Same file, same folder, real
// input, interleaved round after round: in each round the plug-in is loaded
// for its turn and unloaded again, and the bare handler installed for its
// turn and removed again, in an order that turns from round to round.
//
// Every click is also cut into its phases and its calls out (call_timing.h):
// the plug-in's imports, the host's functions and the shell's objects are
// timed for both set-ups alike, so that the plug-in's extra time over the
// bare handler is accounted for call by call, round by round.

#include <windows.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "bare_click_handler.h"
#include "bench_stats.h"
#include "click_input.h"
#include "call_timing.h"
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

// µs from the press to the menu's first WM_ENTERIDLE, the menu then
// dismissed with Escape; negative when no menu came up. record gets the
// click's phases and calls.
double ClickToMenuUs(HWND list, bench::ClickRecord* record) {
    bool idle = false;
    double idleUs = 0;
    host::SetMenuIdleHandler([&] {
        if (idle) return;
        idleUs = bench::NowUs();
        bench::EndClick();
        idle = true;
        host::PressKey(VK_ESCAPE);
    });
    const POINT pt = host::ItemPoint(list, 0);
    bench::KeepFromDoubleClick(pt);
    host::MoveCursor(pt);
    // The move's own messages are not the click's.
    host::PumpUntilQuiet(10, 1000);
    host::ModalWatchdog watchdog(kClickLimitMs);
    bench::BeginClick();
    const double start = bench::NowUs();
    bench::SendMouse(MOUSEEVENTF_RIGHTDOWN);
    bench::SendMouse(MOUSEEVENTF_RIGHTUP);
    // The hook returns only once the menu has gone again.
    const bool over = host::PumpUntil([&] { return idle && host::OpenMenuWindow() == nullptr; }, kClickLimitMs);
    host::SetMenuIdleHandler(nullptr);
    bench::EndClick();
    *record = bench::LastClick();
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
// record gets the median of the measured clicks' records.
double Turn(Setup setup, const std::wstring& path, bench::ClickRecord* record) {
    const host::Windows& windows = host::GetWindows();
    if (setup == kPlugin) {
        if (host::LoadPlugin() == nullptr) {
            std::printf("the plug-in DLL did not load\n");
            ExitProcess(1);
        }
        if (!bench::TimePluginImports(host::Plugin())) {
            std::printf("the plug-in's imports could not be timed\n");
            ExitProcess(1);
        }
        host::ClearCalls();
    } else if (!bench::InstallBareClickHandler(windows.main, windows.attachList, path)) {
        std::printf("the bench's bare handler did not start\n");
        ExitProcess(1);
    }
    bench::ClickRecord unmeasured;
    bool menus = ClickToMenuUs(windows.attachList, &unmeasured) >= 0;
    std::vector<double> clicks;
    std::vector<bench::ClickRecord> records;
    for (int i = 0; i < kMeasuredClicksPerTurn && menus; ++i) {
        records.emplace_back();
        clicks.push_back(ClickToMenuUs(windows.attachList, &records.back()));
        menus = clicks.back() >= 0;
    }
    *record = bench::MedianRecord(records);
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
double TurnWithMenu(Setup setup, const std::wstring& path, bench::ClickRecord* record) {
    for (;;) {
        const double us = Turn(setup, path, record);
        if (us >= 0) return us;
        if (++g_counts.failedClicks > kMaxFailedClicks) {
            std::printf("%d right-clicks brought no menu\n", g_counts.failedClicks);
            ExitProcess(1);
        }
        Sleep(GetDoubleClickTime() + 50);
    }
}

// One row of the click's account: a phase, one call of it, or what the
// calls leave of it; the figure of one set-up's round.
struct Row {
    std::string name;
    std::string key;  // of its RESULT lines
    int phase;
    int slot;  // -1: the whole phase; kSlots: its rest
};

double RowUs(const Row& row, const bench::ClickRecord& record) {
    if (row.slot < 0) return record.phaseUs[row.phase];
    if (row.slot == bench::kSlots) return bench::Rest(record, row.phase);
    return record.slotUs[row.phase][row.slot];
}

std::string Key(const char* text) {
    std::string key;
    for (const char* c = text; *c; ++c) {
        if (std::isalnum(static_cast<unsigned char>(*c))) {
            key += *c;
        } else if (!key.empty() && key.back() != '_') {
            key += '_';
        }
    }
    while (!key.empty() && key.back() == '_') key.pop_back();
    return key;
}

// The rows that either set-up spent time in: every phase, each call that
// took time in some round, and the rest.
std::vector<Row> AccountRows(const std::vector<bench::ClickRecord> (&records)[kSetups]) {
    std::vector<Row> rows;
    for (int p = 0; p < bench::kPhases; ++p) {
        const std::string phase = "p" + std::to_string(p);
        rows.push_back({bench::PhaseName(p), phase, p, -1});
        for (int slot = 0; slot < bench::kSlots; ++slot) {
            bool used = false;
            for (const auto& setup : records) {
                for (const bench::ClickRecord& r : setup) used = used || r.calls[p][slot] > 0;
            }
            if (used)
                rows.push_back(
                    {std::string("  ") + bench::SlotName(slot), phase + "_" + Key(bench::SlotName(slot)), p, slot});
        }
        rows.push_back({"  rest: own code and untimed work", phase + "_rest", p, bench::kSlots});
    }
    return rows;
}

std::vector<double> RowValues(const Row& row, const std::vector<bench::ClickRecord>& records) {
    std::vector<double> values;
    for (const bench::ClickRecord& r : records) values.push_back(RowUs(row, r));
    return values;
}

int MedianCalls(const Row& row, const std::vector<bench::ClickRecord>& records) {
    if (row.slot < 0 || row.slot == bench::kSlots) return 0;
    std::vector<double> calls;
    for (const bench::ClickRecord& r : records) calls.push_back(r.calls[row.phase][row.slot]);
    return static_cast<int>(bench::Median(calls) + 0.5);
}

void ReportAccount(const std::vector<double> (&us)[kSetups],
                   const std::vector<bench::ClickRecord> (&records)[kSetups]) {
    std::printf(
        "\n  Where the extra time goes, per click in us: medians of the rounds; extra is the median of the rounds'\n"
        "  differences with its 95 %% interval. Medians do not add up, so the rows of a phase need not sum to it.\n\n");
    std::printf("  %-38s %10s %10s %10s  %-22s %s\n", "", "plug-in", "bare", "extra", "95 % interval", "calls");
    const bench::Interval total = bench::MedianInterval(bench::Differences(us[kPlugin], us[kBare]));
    std::printf("  %-38s %10.1f %10.1f %10.1f  %9.1f .. %-9.1f\n", "click to menu", bench::Median(us[kPlugin]),
                bench::Median(us[kBare]), total.median, total.lo, total.hi);
    std::vector<std::pair<std::string, bench::Interval>> results = {{"click_extra_us", total}};
    // The plug-in's calls of each kind per click, the median of its rounds.
    std::vector<std::pair<std::string, int>> calls;
    for (const Row& row : AccountRows(records)) {
        const std::vector<double> ours = RowValues(row, records[kPlugin]);
        const std::vector<double> bare = RowValues(row, records[kBare]);
        const bench::Interval extra = bench::MedianInterval(bench::Differences(ours, bare));
        std::printf("  %-38s %10.1f %10.1f %10.1f  %9.1f .. %-9.1f", row.name.c_str(), bench::Median(ours),
                    bench::Median(bare), extra.median, extra.lo, extra.hi);
        if (row.slot >= 0 && row.slot < bench::kSlots) {
            std::printf(" %d / %d", MedianCalls(row, records[kPlugin]), MedianCalls(row, records[kBare]));
            calls.push_back({"click_calls_" + row.key, MedianCalls(row, records[kPlugin])});
        }
        std::printf("\n");
        results.push_back({"click_extra_" + row.key + "_us", extra});
    }
    // The plug-in's own code on its way to the menu lies in what the calls
    // leave of its second phase. That rest also holds what both set-ups
    // spend there untimed (the code's first touch after the other turn, the
    // timing's own few ns a call), which the bare handler's rest shows: the
    // plug-in's own code is the difference, and at most its whole rest.
    const Row rest = {"", "", bench::kToMenuCall, bench::kSlots};
    const std::vector<double> ourRest = RowValues(rest, records[kPlugin]);
    const std::vector<double> ownUs = bench::Differences(ourRest, RowValues(rest, records[kBare]));
    const bench::Interval own = bench::MedianInterval(ownUs);
    const bench::Interval share = bench::RatioInterval(ownUs, us[kPlugin]);
    const bench::Interval bound = bench::MedianInterval(ourRest);
    const bench::Interval boundShare = bench::RatioInterval(ourRest, us[kPlugin]);
    std::printf(
        "\n  the plug-in's own code from the press to TrackPopupMenu: %.1f us (%.1f .. %.1f), %.3f %% (%.3f .. "
        "%.3f) of the click;\n  at most its whole rest, %.1f us (%.1f .. %.1f), %.3f %% (%.3f .. %.3f)\n\n",
        own.median, own.lo, own.hi, 100 * share.median, 100 * share.lo, 100 * share.hi, bound.median, bound.lo,
        bound.hi, 100 * boundShare.median, 100 * boundShare.lo, 100 * boundShare.hi);
    for (const auto& result : results) bench::ResultWithInterval(result.first.c_str(), result.second);
    for (const auto& call : calls) bench::Result(call.first.c_str(), call.second);
    bench::ResultWithInterval("click_own_us", own);
    bench::ResultWithInterval("click_own_share_pct", bench::Scaled(share, 100));
    bench::ResultWithInterval("click_own_bound_us", bound);
    bench::ResultWithInterval("click_own_bound_share_pct", bench::Scaled(boundShare, 100));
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
    host::SetCallTimer(bench::TimeHostCall);
    if (!bench::TimeShellObjects(path)) {
        std::printf("the shell's objects could not be timed\n");
        return 1;
    }

    // One round unmeasured: first-time costs of the DLL and the shell.
    bench::ClickRecord record;
    for (int s = 0; s < kSetups; ++s) TurnWithMenu(static_cast<Setup>(s), path, &record);
    g_counts = Counts();
    const int bareMenusBefore = bench::BareMenusShown();

    std::vector<double> us[kSetups];
    std::vector<bench::ClickRecord> records[kSetups];
    bench::RunRounds(bench::FigureTimeLimitUs(kTimeLimitSeconds), &us[kPlugin], &us[kBare], [&] {
        double round[kSetups];
        bench::ClickRecord roundRecords[kSetups];
        for (int i = 0; i < kSetups; ++i) {
            const Setup setup = static_cast<Setup>((us[kPlugin].size() + i) % kSetups);
            round[setup] = TurnWithMenu(setup, path, &roundRecords[setup]);
        }
        for (int s = 0; s < kSetups; ++s) {
            us[s].push_back(round[s]);
            records[s].push_back(roundRecords[s]);
        }
    });
    const int bareMenus = bench::BareMenusShown() - bareMenusBefore;
    host::SetCallTimer(nullptr);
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
    ReportAccount(us, records);
    return allTheirs ? 0 : 1;
}
