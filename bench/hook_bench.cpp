// The plug-in's message hook sits on every message of the host's UI thread.
// This program plays the host, posts one fixed stream of messages of mixed
// kinds to its main window and runs them through a GetMessage and
// DispatchMessage loop, under three set-ups measured in turn within each
// round: no hook at all, a hook that only calls CallNextHookEx, and the
// plug-in loaded. None of the messages is an unshifted right button press or
// double-click, or a key that brings up a menu, so the plug-in has nothing to
// do but pass them on, and can at best match the hook that does nothing.
//
// In each round also the plug-in's own time per message, in-process: the
// plug-in's hook procedure and the main window's relay (its code compiled
// into this program) called directly on the same stream, with a
// CallNextHookEx of zero cost behind the hook, against a hook that only calls
// it and the host's procedure called directly; the time that the relay alone
// adds to each of the main window's messages (with no menu up it jumps
// straight to the host's procedure, calling nothing); and their shares of
// the plug-in's time per message in the same round.

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench_stats.h"
#include "explorer_menu.h"
#include "hook.h"
#include "import_patch.h"
#include "main_window.h"
#include "plugin_state.h"
#include "stand_in_host.h"
#include "ui_driver.h"
#include "window_relay.h"

namespace {

// Short rounds: many of them give the median's interval more to go on than
// a few long ones, and a burst of load elsewhere spoils only one.
const int kMessagesPerRound = 512;  // 32 of each kind
const int kMessagesPerPost = 500;   // well below the posted-message queue's limit
const double kTimeLimitSeconds = 50;
const UINT kEndOfPost = WM_APP + 0x99;

struct Kind {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

// The stream: pointer movement, clicks (the right button only with Shift),
// keys, a context menu asked for with the mouse, timers, the host's own
// messages.
const Kind kStream[] = {
    {WM_MOUSEMOVE, 0, MAKELPARAM(30, 40)},
    {WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(31, 41)},
    {WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(30, 40)},
    {WM_LBUTTONUP, 0, MAKELPARAM(30, 40)},
    {WM_RBUTTONDOWN, MK_RBUTTON | MK_SHIFT, MAKELPARAM(30, 40)},
    {WM_RBUTTONUP, MK_SHIFT, MAKELPARAM(30, 40)},
    {WM_RBUTTONDBLCLK, MK_RBUTTON | MK_SHIFT, MAKELPARAM(30, 40)},
    {WM_CONTEXTMENU, 0, MAKELPARAM(30, 40)},
    {WM_MBUTTONDOWN, MK_MBUTTON, MAKELPARAM(30, 40)},
    {WM_MBUTTONUP, 0, MAKELPARAM(30, 40)},
    {WM_KEYDOWN, 'A', 1},
    {WM_CHAR, 'a', 1},
    {WM_KEYUP, 'A', static_cast<LPARAM>(0xC0000001u)},
    {WM_KEYUP, VK_APPS, static_cast<LPARAM>(0xC1000001u)},
    {WM_TIMER, 0x7777, 0},
    {WM_USER + 1, 0, 0},
    {WM_APP + 3, 7, 9},
    {WM_NULL, 0, 0},
};
const int kKinds = sizeof kStream / sizeof kStream[0];

// The hook that does nothing, from a DLL installed as the plug-in installs
// its own: under Wine a hook installed with a module handle costs a little
// more per message than one without.
HOOKPROC NoOpHook(HMODULE* module) {
    static HMODULE dll = nullptr;
    if (dll == nullptr) {
        wchar_t self[MAX_PATH];
        const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::wstring path(self, n);
        path = path.substr(0, path.rfind(L'\\') + 1) + L"noop_hook.dll";
        dll = LoadLibraryW(path.c_str());
    }
    *module = dll;
    FARPROC proc = dll ? GetProcAddress(dll, "NoOpHook@12") : nullptr;
    if (proc == nullptr && dll) proc = GetProcAddress(dll, "NoOpHook");
    return reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(proc));
}

// How many messages of that kind one round posts.
int PostedPerRound(UINT msg) {
    int n = 0;
    for (int i = 0; i < kMessagesPerRound; ++i) n += kStream[i % kKinds].msg == msg;
    return n;
}

// Posts and retrieves one round's messages; the time per message in µs.
double RunStream(HWND target) {
    const double start = bench::NowUs();
    int posted = 0;
    while (posted < kMessagesPerRound) {
        for (int i = 0; i < kMessagesPerPost && posted < kMessagesPerRound; ++i, ++posted) {
            const Kind& kind = kStream[posted % kKinds];
            PostMessageW(target, kind.msg, kind.wParam, kind.lParam);
        }
        PostMessageW(target, kEndOfPost, 0, 0);
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
            if (msg.message == kEndOfPost) break;
        }
    }
    return (bench::NowUs() - start) / kMessagesPerRound;
}

int g_hostCalls = 0;  // host functions called by the plug-in during the streams

enum Setup { kNoHook, kNoOpHook, kPlugin, kSetups };
const char* const kSetupNames[kSetups] = {"no hook", "no-op hook", "plug-in"};

double MeasureSetup(Setup setup) {
    HWND main = host::GetWindows().main;
    HHOOK hook = nullptr;
    if (setup == kNoOpHook) {
        HMODULE module = nullptr;
        HOOKPROC proc = NoOpHook(&module);
        if (proc == nullptr) {
            std::printf("noop_hook.dll did not load\n");
            ExitProcess(1);
        }
        hook = SetWindowsHookExW(WH_GETMESSAGE, proc, module, GetCurrentThreadId());
    }
    if (setup == kPlugin && host::LoadPlugin() == nullptr) {
        std::printf("the plug-in DLL did not load\n");
        ExitProcess(1);
    }
    if (setup == kPlugin &&
        reinterpret_cast<WNDPROC>(GetWindowLongPtrW(main, GWLP_WNDPROC)) == host::MainWindowProc()) {
        std::printf("the plug-in did not start in the host\n");
        ExitProcess(1);
    }
    // What the plug-in asked of the host while starting is not the stream's.
    host::ClearCalls();
    const double us = RunStream(main);
    g_hostCalls += static_cast<int>(host::Calls().size());
    if (hook) UnhookWindowsHookEx(hook);
    if (setup == kPlugin) host::UnloadPlugin();
    return us;
}

// The in-process stand-ins: a CallNextHookEx of zero cost, and the hook that
// only calls it.
LRESULT WINAPI ZeroCallNextHookEx(HHOOK, int, WPARAM, LPARAM) {
    return 0;
}

LRESULT CALLBACK NoOpHookInProcess(int code, WPARAM wParam, LPARAM lParam) {
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// The host's procedure in-process: a return.
LRESULT CALLBACK PreviousInProcess(HWND, UINT, WPARAM, LPARAM) {
    return 0;
}

struct InProcessPair {
    HOOKPROC hook;
    WNDPROC subclass;
};

// ns per message of one batch of the stream through the pair, called as the
// system calls them for a posted message of the main window: the hook as
// the message leaves the queue, then the window's procedure.
double InProcessBatchNs(const InProcessPair& pair, HWND target, int streams) {
    const double start = bench::NowUs();
    for (int r = 0; r < streams; ++r) {
        for (int i = 0; i < kMessagesPerRound; ++i) {
            const Kind& kind = kStream[i % kKinds];
            MSG msg = {target, kind.msg, kind.wParam, kind.lParam, 0, {0, 0}};
            pair.hook(HC_ACTION, PM_REMOVE, reinterpret_cast<LPARAM>(&msg));
            pair.subclass(msg.hwnd, msg.message, msg.wParam, msg.lParam);
        }
    }
    return 1000 * (bench::NowUs() - start) / (streams * kMessagesPerRound);
}

// The median of batch pairs of one against the other, in turns: ns per
// message that one takes more.
double MedianExtraNs(const InProcessPair& one, const InProcessPair& other, HWND target, int streams, int round) {
    const int kBatchPairs = 7;
    std::vector<double> extra;
    for (int pair = 0; pair < kBatchPairs; ++pair) {
        const bool oneFirst = (pair + round) % 2 == 0;
        const double first = InProcessBatchNs(oneFirst ? one : other, target, streams);
        const double second = InProcessBatchNs(oneFirst ? other : one, target, streams);
        extra.push_back(oneFirst ? first - second : second - first);
    }
    return bench::Median(extra);
}

struct InProcessFigures {
    double ownNs;           // the plug-in's hook and the relay, their own code
    double subclassCallNs;  // the relay alone, which the no-op hook's set-up lacks
};

// One round in-process. The plug-in's hook runs on a state of its own (the
// DLL's is not this program's) that names the host's windows and a record
// with no menu up; the relay passes on to the stand-in of the host's
// procedure, its switch off as between menus.
InProcessFigures InProcessRound(int round) {
    static ExplorerMenu menu = {};
    static PluginState state = {};
    static WindowRelay* relay = NewWindowRelay(PreviousInProcess, WindowProc, true, nullptr);
    if (relay == nullptr) {
        std::printf("no relay could be made\n");
        ExitProcess(1);
    }
    state.hwnd = host::GetWindows().main;
    state.hwndAttach = host::GetWindows().attachList;
    state.pExplorerMenu = &menu;
    state.prevWndProc = PreviousInProcess;
    state.unicode = true;
    g_boundPlugin = &state;
    const InProcessPair plugin = {GetMsgProc, RelayProc(relay)};
    const InProcessPair noOp = {NoOpHookInProcess, PreviousInProcess};
    const InProcessPair relayed = {NoOpHookInProcess, RelayProc(relay)};
    const HMODULE self = GetModuleHandleW(nullptr);
    void* realHook =
        bench::PatchImport(self, "user32.dll", "CallNextHookEx", reinterpret_cast<void*>(ZeroCallNextHookEx));
    if (realHook == nullptr) {
        std::printf("CallNextHookEx could not be replaced\n");
        ExitProcess(1);
    }
    InProcessFigures figures;
    figures.ownNs = MedianExtraNs(plugin, noOp, state.hwnd, 40, round);
    figures.subclassCallNs = MedianExtraNs(relayed, noOp, state.hwnd, 40, round);
    bench::PatchImport(self, "user32.dll", "CallNextHookEx", realHook);
    g_boundPlugin = nullptr;
    return figures;
}

}  // namespace

int main() {
    if (!host::Start({L"alpha.txt", L"beta.txt"})) {
        std::printf("the stand-in host did not start\n");
        return 1;
    }
    host::PumpUntilQuiet(100, 2000);

    // One round unmeasured: first-time costs of the loop and the DLL.
    for (int s = 0; s < kSetups; ++s) MeasureSetup(static_cast<Setup>(s));
    g_hostCalls = 0;
    const int shiftedBefore = host::CountMainMessages(WM_RBUTTONDOWN);

    std::vector<double> us[kSetups];
    std::vector<double> ownNs, subclassCallNs, pluginNs, extraNs;
    int rounds = 0;
    bench::RunRounds(bench::FigureTimeLimitUs(kTimeLimitSeconds), &us[kPlugin], &us[kNoOpHook], [&] {
        // The order of the set-ups turns from round to round, so that no
        // set-up always runs first or last.
        double round[kSetups];
        for (int i = 0; i < kSetups; ++i) {
            const Setup setup = static_cast<Setup>((rounds + i) % kSetups);
            round[setup] = MeasureSetup(setup);
        }
        for (int s = 0; s < kSetups; ++s) us[s].push_back(round[s]);
        const InProcessFigures inProcess = InProcessRound(rounds);
        ownNs.push_back(inProcess.ownNs);
        subclassCallNs.push_back(inProcess.subclassCallNs);
        pluginNs.push_back(1000 * round[kPlugin]);
        extraNs.push_back(1000 * (round[kPlugin] - round[kNoOpHook]));
        ++rounds;
    });
    const int shiftedSeen = host::CountMainMessages(WM_RBUTTONDOWN) - shiftedBefore;
    const int hostCalls = g_hostCalls;
    host::Stop();

    const long perSetup = static_cast<long>(rounds) * kMessagesPerRound;
    std::printf(
        "\nHook cost: %ld posted and retrieved messages per set-up (%d kinds, no unshifted "
        "right button press, no menu key), %d interleaved rounds\n\n",
        perSetup, kKinds, rounds);
    std::printf("  %-12s %14s %14s\n", "set-up", "us/message", "vs no-op hook");
    for (int s = 0; s < kSetups; ++s) {
        const double median = bench::Median(us[s]);
        std::printf("  %-12s %14.2f %14.3f\n", kSetupNames[s], median, median / bench::Median(us[kNoOpHook]));
    }
    std::printf("\n  host functions called by the plug-in for these messages: %d\n", hostCalls);
    std::printf("  shifted right-clicks that reached the host: %d of %ld\n", shiftedSeen,
                static_cast<long>(rounds) * kSetups * PostedPerRound(WM_RBUTTONDOWN));
    std::printf("\n  plug-in / no-op hook, median of the rounds' ratios:\n");

    bench::Result("hook_messages_per_setup", static_cast<double>(perSetup));
    bench::Result("hook_rounds", rounds);
    bench::Result("hook_us_per_message_no_hook", bench::Median(us[kNoHook]));
    bench::Result("hook_us_per_message_noop_hook", bench::Median(us[kNoOpHook]));
    bench::Result("hook_us_per_message_plugin", bench::Median(us[kPlugin]));
    bench::Result("hook_host_calls", hostCalls);
    bench::ReportRatio("hook_ratio", us[kPlugin], us[kNoOpHook]);

    // The plug-in's time per message that the no-op hook's set-up does not
    // spend: its own code, and the relay's.
    const bench::Interval own = bench::MedianInterval(ownNs);
    const bench::Interval share = bench::RatioInterval(ownNs, pluginNs);
    const bench::Interval subclass = bench::MedianInterval(subclassCallNs);
    const bench::Interval subclassShare = bench::RatioInterval(subclassCallNs, pluginNs);
    const bench::Interval extra = bench::MedianInterval(extraNs);
    std::printf(
        "\n  Per message, ns (medians of the rounds, 95 %% intervals; shares of the plug-in's time per message)\n\n");
    std::printf("  %-58s %9.1f  %9.1f .. %-9.1f\n", "plug-in over the no-op hook, end to end", extra.median, extra.lo,
                extra.hi);
    std::printf("  %-58s %9.2f  %9.2f .. %-9.2f %.4f %%\n", "the plug-in's own code (hook and relay), in-process",
                own.median, own.lo, own.hi, 100 * share.median);
    std::printf("  %-58s %9.2f  %9.2f .. %-9.2f %.4f %%\n", "the relay alone (no CallWindowProc), in-process",
                subclass.median, subclass.lo, subclass.hi, 100 * subclassShare.median);
    bench::ResultWithInterval("hook_extra_ns_per_message", extra);
    bench::ResultWithInterval("hook_own_ns_per_message", own);
    bench::ResultWithInterval("hook_own_share_pct", bench::Scaled(share, 100));
    bench::ResultWithInterval("hook_subclass_call_ns_per_message", subclass);
    bench::ResultWithInterval("hook_subclass_call_share_pct", bench::Scaled(subclassShare, 100));
    return hostCalls == 0 ? 0 : 1;
}
