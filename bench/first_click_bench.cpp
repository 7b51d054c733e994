// The first right-click after the plug-in loads, against a warm one on the
// same road: through the menu server (the plug-in beside quillobrante64.exe)
// and in process (the same DLL alone in a folder of its own), in a 64-bit
// prefix. A round's figure is its first click over the median of its warm
// clicks.
//
// Each turn is a stand-in host of its own: this program again, run with
// "--turn" and the plug-in's path. Its first click then finds the host's
// process as a user's first click finds a client just started (no menu made
// in it yet, the plug-in just loaded), and no server of an earlier turn: the
// turn checks that none runs, and the next turn starts only once its own has
// gone. The turn loads the plug-in with the pointer outside the list, and
// before every click moves the pointer onto the attachment and lets it rest
// there kRestMs while the host's messages are handled, as a user's pointer
// rests on its way to clicking; so do the warm clicks, which differ from the
// first only in coming after it.
//
// Also what a started server that has served nothing costs while it waits:
// started as the plug-in starts it, its working set, its own memory and its
// threads once they have stopped changing; and the same of the turns'
// servers after their clicks.

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_stats.h"
#include "server_census.h"
#include "server_process.h"
#include "stand_in_host.h"
#include "timed_click.h"
#include "ui_driver.h"

namespace {

const double kTimeLimitSeconds = 40;
const DWORD kClickLimitMs = 10000;
const DWORD kRestMs = 300;
const DWORD kTurnLimitMs = 60000;
const DWORD kServerEndMs = 5000;
const int kMaxFailedTurns = 10;
const int kWarmClicksPerTurn = 3;
const wchar_t kServerName[] = L"quillobrante64.exe";

// ---- One turn, in a host process of its own ----

struct TurnTimes {
    double firstUs = -1;
    double warmUs = -1;  // median of the warm clicks
    // Through the server, the parts of the first click and the medians of
    // the warm ones' (µs): press to request (the host's thread), request to
    // ready (the hook returns once the server says its menu is ready), ready
    // to on screen. Negative in process.
    double firstParts[3] = {-1, -1, -1};
    double warmParts[3] = {-1, -1, -1};
    bench::ProcessCost served;  // the turn's server after its clicks; zero without one
};

const int kParts = 3;
const char* const kPartTitles[kParts] = {"press to request (the host's thread)", "request to ready (hook returns)",
                                         "ready to on screen"};
const char* const kPartNames[kParts] = {"press_to_request", "request_to_ready", "ready_to_screen"};

// The parts of a click through the server; all negative when one was not seen.
void PartsOf(const bench::ClickTimes& click, double* parts) {
    if (click.requestUs < 0 || click.readyUs < 0 || click.menuUs < 0) return;
    parts[0] = click.requestUs;
    parts[1] = click.readyUs - click.requestUs;
    parts[2] = click.menuUs - click.readyUs;
}

// A point beside the host's main window, off every list.
POINT OutsideTheLists(HWND main) {
    RECT rect;
    GetWindowRect(main, &rect);
    const POINT pt = {rect.right + 40, rect.bottom + 40};
    return pt;
}

// Exit code 0 and a "TURN" line on standard output when every click brought
// a menu.
int RunOneTurn(const std::wstring& pluginPath) {
    if (!bench::ProcessesNamed(kServerName).empty()) {
        std::printf("a server of an earlier turn still runs\n");
        return 2;
    }
    if (!host::Start({L"first click bench attachment.txt"})) {
        std::printf("the stand-in host did not start\n");
        return 1;
    }
    host::PumpUntilQuiet(100, 2000);
    const host::Windows& windows = host::GetWindows();
    host::SelectItems(windows.attachList, {0});
    host::MoveCursor(OutsideTheLists(windows.main));
    host::PumpUntilQuiet(10, 1000);
    const HMODULE plugin = host::LoadPlugin(pluginPath);
    if (plugin == nullptr) {
        std::printf("the plug-in DLL did not load\n");
        host::Stop();
        return 1;
    }
    bench::TimeServerRequests(plugin);
    TurnTimes times;
    const bench::ClickTimes firstClick = bench::ClickFirstItem(windows.attachList, kClickLimitMs, kRestMs);
    times.firstUs = firstClick.menuUs;
    PartsOf(firstClick, times.firstParts);
    std::vector<double> warm, warmParts[kParts];
    bool menus = times.firstUs >= 0;
    for (int i = 0; i < kWarmClicksPerTurn && menus; ++i) {
        const bench::ClickTimes click = bench::ClickFirstItem(windows.attachList, kClickLimitMs, kRestMs);
        warm.push_back(click.menuUs);
        menus = warm.back() >= 0;
        double parts[kParts] = {-1, -1, -1};
        PartsOf(click, parts);
        for (int part = 0; part < kParts; ++part) warmParts[part].push_back(parts[part]);
    }
    times.warmUs = bench::Median(warm);
    for (int part = 0; part < kParts && menus; ++part) times.warmParts[part] = bench::Median(warmParts[part]);
    const std::vector<DWORD> servers = bench::ProcessesNamed(kServerName);
    if (servers.size() == 1) times.served = bench::CostOf(servers[0]);
    host::Stop();
    if (!menus) {
        std::printf("a click brought no menu\n");
        return 1;
    }
    std::printf("TURN %.1f %.1f %.0f %.0f %d %.1f %.1f %.1f %.1f %.1f %.1f\n", times.firstUs, times.warmUs,
                times.served.workingSetKb, times.served.privateKb, times.served.threads, times.firstParts[0],
                times.firstParts[1], times.firstParts[2], times.warmParts[0], times.warmParts[1], times.warmParts[2]);
    return 0;
}

// ---- The rounds, in the coordinating process ----

std::wstring ThisProgram() {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    return std::wstring(path, length);
}

// Runs one turn in a host process of its own; its output in *output.
bool Turn(const std::wstring& pluginPath, TurnTimes* times, std::string* output) {
    SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
    UniqueHandle readEnd, writeEnd;
    if (!CreatePipe(readEnd.Receive(), writeEnd.Receive(), &inheritable, 0)) return false;
    SetHandleInformation(readEnd.Get(), HANDLE_FLAG_INHERIT, 0);
    std::wstring commandLine = L"\"" + ThisProgram() + L"\" --turn \"" + pluginPath + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writeEnd.Get();
    startup.hStdError = writeEnd.Get();
    PROCESS_INFORMATION started = {};
    if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &started)) {
        return false;
    }
    UniqueHandle process(started.hProcess);
    UniqueHandle thread(started.hThread);
    writeEnd.Reset();
    // The turn's output is short; reading it to the end also waits for the
    // turn, within its bound.
    const DWORD start = GetTickCount();
    output->clear();
    for (;;) {
        DWORD available = 0;
        if (!PeekNamedPipe(readEnd.Get(), nullptr, 0, nullptr, &available, nullptr)) break;
        if (available > 0) {
            char buffer[512];
            DWORD read = 0;
            if (!ReadFile(readEnd.Get(), buffer, sizeof buffer, &read, nullptr) || read == 0) break;
            output->append(buffer, read);
            continue;
        }
        if (GetTickCount() - start > kTurnLimitMs) {
            TerminateProcess(process.Get(), 1);
            output->append("the turn took too long and was ended\n");
            break;
        }
        Sleep(10);
    }
    WaitForSingleObject(process.Get(), kTurnLimitMs);
    DWORD code = 1;
    GetExitCodeProcess(process.Get(), &code);
    if (code != 0) output->append("exit code " + std::to_string(code));
    const size_t at = output->find("TURN ");
    if (code != 0 || at == std::string::npos) return false;
    return std::sscanf(output->c_str() + at, "TURN %lf %lf %lf %lf %d %lf %lf %lf %lf %lf %lf", &times->firstUs,
                       &times->warmUs, &times->served.workingSetKb, &times->served.privateKb, &times->served.threads,
                       &times->firstParts[0], &times->firstParts[1], &times->firstParts[2], &times->warmParts[0],
                       &times->warmParts[1], &times->warmParts[2]) == 11;
}

int g_failedTurns = 0;

// A turn again until one brings its menus, once the earlier turn's server has
// gone; the run ends when too many do not.
TurnTimes TurnWithMenus(const std::wstring& pluginPath) {
    for (;;) {
        if (!bench::WaitUntilNoneNamed(kServerName, kServerEndMs)) {
            std::printf("the server of an earlier turn did not end within %lu ms\n", kServerEndMs);
            ExitProcess(1);
        }
        TurnTimes times;
        std::string output;
        if (Turn(pluginPath, &times, &output)) return times;
        if (output.empty() || output.back() != '\n') output += '\n';
        std::printf("a turn failed: %s", output.c_str());
        if (++g_failedTurns > kMaxFailedTurns) {
            std::printf("%d turns brought no menus\n", g_failedTurns);
            ExitProcess(1);
        }
    }
}

struct Figure {
    const char* name;
    const char* title;
    std::wstring pluginPath;
};

void Measure(const Figure& figure) {
    // One turn unmeasured: what the session's first run of the programs
    // costs (the disk, Wine's own first loads) is no turn's.
    TurnWithMenus(figure.pluginPath);
    std::vector<double> first, warm, servedKb, servedThreads, firstParts[kParts], warmParts[kParts];
    bench::RunRounds(bench::FigureTimeLimitUs(kTimeLimitSeconds), &first, &warm, [&] {
        const TurnTimes times = TurnWithMenus(figure.pluginPath);
        first.push_back(times.firstUs);
        warm.push_back(times.warmUs);
        if (times.firstParts[0] >= 0 && times.warmParts[0] >= 0) {
            for (int part = 0; part < kParts; ++part) {
                firstParts[part].push_back(times.firstParts[part]);
                warmParts[part].push_back(times.warmParts[part]);
            }
        }
        servedKb.push_back(times.served.workingSetKb);
        servedThreads.push_back(times.served.threads);
    });
    std::printf(
        "\n%s: first right-click after the plug-in loads over the median of %d warm ones, the pointer "
        "resting %lu ms on the attachment before each; a host process per round, %d rounds\n\n",
        figure.title, kWarmClicksPerTurn, kRestMs, static_cast<int>(first.size()));
    std::printf("  ms, Wine figures (median of the rounds): first %.2f, warm %.2f\n", bench::Median(first) / 1000,
                bench::Median(warm) / 1000);
    std::printf("  turns that failed and were done again: %d\n", g_failedTurns);
    bench::ReportRatio(figure.name, first, warm);
    const std::string name = figure.name;
    bench::Result((name + "_first_ms").c_str(), bench::Median(first) / 1000);
    bench::Result((name + "_warm_ms").c_str(), bench::Median(warm) / 1000);
    const bench::Interval extra = bench::Scaled(bench::MedianInterval(bench::Differences(first, warm)), 0.001);
    std::printf("  the first click's extra: %.2f ms (%.2f .. %.2f)\n", extra.median, extra.lo, extra.hi);
    bench::ResultWithInterval((name + "_extra_ms").c_str(), extra);
    if (!firstParts[0].empty()) {
        // Where the first click's extra goes: the host's thread (the
        // plug-in's code running for the first time in the host) or the
        // server (its first menu).
        std::printf("\n  the click's parts, ms (medians of %d rounds): first, warm, the first's extra\n\n",
                    static_cast<int>(firstParts[0].size()));
        for (int part = 0; part < kParts; ++part) {
            const bench::Interval partExtra =
                bench::Scaled(bench::MedianInterval(bench::Differences(firstParts[part], warmParts[part])), 0.001);
            std::printf("  %-38s %8.2f %8.2f %8.2f (%.2f .. %.2f)\n", kPartTitles[part],
                        bench::Median(firstParts[part]) / 1000, bench::Median(warmParts[part]) / 1000, partExtra.median,
                        partExtra.lo, partExtra.hi);
            bench::ResultWithInterval((name + "_" + kPartNames[part] + "_extra_ms").c_str(), partExtra);
        }
        std::printf("\n");
    }
    if (bench::Median(servedThreads) > 0) {
        std::printf("  the turn's server after its clicks: working set %.0f KiB, %.0f threads\n",
                    bench::Median(servedKb), bench::Median(servedThreads));
    }
}

// A server started as the plug-in starts one, left waiting for a request:
// its cost once its threads and working set have stopped changing.
bench::ProcessCost IdleServerCost(const std::wstring& program) {
    ServerProcess server;
    if (!server.Start(program.c_str())) return bench::ProcessCost();
    bench::ProcessCost cost, previous;
    for (int look = 0; look < 40; ++look) {
        Sleep(100);
        cost = bench::CostOf(server.Process(), server.ProcessId());
        if (look >= 5 && cost.threads == previous.threads && cost.workingSetKb == previous.workingSetKb) break;
        previous = cost;
    }
    server.Stop();
    return cost;
}

void MeasureIdleServer(const std::wstring& program) {
    const int kServers = 3;
    std::vector<double> kb, privateKb, threads;
    for (int i = 0; i < kServers; ++i) {
        if (!bench::WaitUntilNoneNamed(kServerName, kServerEndMs)) break;
        const bench::ProcessCost cost = IdleServerCost(program);
        if (cost.threads == 0) continue;
        kb.push_back(cost.workingSetKb);
        privateKb.push_back(cost.privateKb);
        threads.push_back(cost.threads);
    }
    std::printf("\nA started menu server that has served nothing, waiting (median of %d servers):\n\n",
                static_cast<int>(kb.size()));
    if (kb.empty()) {
        std::printf("  no server could be measured\n");
        return;
    }
    std::printf("  working set %.0f KiB, own memory %.0f KiB, %.0f threads\n", bench::Median(kb),
                bench::Median(privateKb), bench::Median(threads));
    bench::Result("idle_server_working_set_kb", bench::Median(kb));
    bench::Result("idle_server_private_kb", bench::Median(privateKb));
    bench::Result("idle_server_threads", bench::Median(threads));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--turn") == 0) {
        int count = 0;
        wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
        const int code = count == 3 ? RunOneTurn(wide[2]) : 1;
        LocalFree(wide);
        std::fflush(stdout);
        return code;
    }
    const std::wstring serverPlugin = host::DefaultPluginPath();
    const std::wstring program = serverPlugin.substr(0, serverPlugin.rfind(L'\\') + 1) + kServerName;
    if (GetFileAttributesW(program.c_str()) == INVALID_FILE_ATTRIBUTES) {
        std::printf("no menu server beside the plug-in\n");
        return 1;
    }
    const std::wstring alone = host::CopyPluginAlone();
    if (alone.empty()) {
        std::printf("the plug-in could not be copied into a folder of its own\n");
        return 1;
    }
    Measure({"first_click_ratio_server", "Through the menu server", serverPlugin});
    Measure({"first_click_ratio_in_process", "In process (no server beside the DLL)", alone});
    host::RemovePluginAlone(alone);
    MeasureIdleServer(program);
    std::printf("\n");
    return 0;
}
