// Memory runs out on the right-click path: the plug-in runs in this program
// (the host), its hook and subclass installed by init, and a counting
// operator new fails the k-th allocation that the plug-in's own code makes
// during one right-click, for every k up to the number that the click needs,
// once or from then on. Each time nothing may leave the hook, each text is
// released once, every allocation of the click is freed (the item list
// among them), no item identifier is left allocated, and the next
// right-click brings the menu up as usual.

#include <gtest/gtest.h>
#include <windows.h>
#include <ole2.h>

#include <string>
#include <vector>

#include "click_cycle.h"
#include "counting_new.h"
#include "explorer_menu.h"
#include "hook.h"
#include "host_api.h"
#include "plugin_state.h"
#include "soak_support.h"
#include "stand_in_host.h"
#include "task_allocator_spy.h"
#include "ui_driver.h"

namespace {

// The host's side of every road out of the plug-in is marked, so that only
// the plug-in's own allocations are counted and made to fail.
int g_escaped = 0;
HHOOK g_hook = nullptr;
WNDPROC g_hostMainProc = nullptr;
WNDPROC g_hostListProc = nullptr;
EDA_GetAttachPathsFn g_getAttachPaths = nullptr;
EDA_ReleaseEdmaxBufferFn g_releaseBuffer = nullptr;
EDA_GetTempWindowsFn g_getTempWindows = nullptr;

LRESULT CALLBACK CountedHook(int code, WPARAM wParam, LPARAM lParam) {
    counting::InPlugin inPlugin;
    try {
        return GetMsgProc(code, wParam, lParam);
    } catch (...) {
        ++g_escaped;
        return CallNextHookEx(g_hook, code, wParam, lParam);
    }
}

LRESULT CALLBACK HostMainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    counting::OutsidePlugin outside;
    return CallWindowProcW(g_hostMainProc, hwnd, msg, wParam, lParam);
}

LRESULT CALLBACK HostListProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    counting::OutsidePlugin outside;
    return CallWindowProcW(g_hostListProc, hwnd, msg, wParam, lParam);
}

const char* __cdecl GetAttachPaths(int listFlag, int always1) {
    counting::OutsidePlugin outside;
    return g_getAttachPaths(listFlag, always1);
}
int __cdecl ReleaseBuffer() {
    counting::OutsidePlugin outside;
    return g_releaseBuffer();
}
int __cdecl GetTempWindows(HWND* a, HWND* b, HWND* c) {
    counting::OutsidePlugin outside;
    return g_getTempWindows(a, b, c);
}

struct Road {
    const char* name;
    std::vector<int> selected;  // before the click
    int clicked;                // the item under the cursor
};

// With attachments selected the host is asked once; with none, the item
// under the cursor is selected first and the host asked again.
const Road kRoads[] = {
    {"two attachments selected", {0, 2}, 0},
    {"nothing selected", {}, 1},
};

class FaultInjection : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host::Start({L"one.txt", L"two words.txt", L"three.dat"}));
        ASSERT_TRUE(spy::Install()) << "COM refused the allocation spy";
        HWND main = host::GetWindows().main;
        HWND list = host::GetWindows().attachList;
        g_hostMainProc =
            reinterpret_cast<WNDPROC>(SetWindowLongPtrW(main, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(HostMainProc)));
        g_hostListProc =
            reinterpret_cast<WNDPROC>(SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(HostListProc)));

        g_hInstance = GetModuleHandleW(nullptr);
        state_ = PluginState();
        init(&state_);
        ASSERT_NE(state_.hHook, nullptr) << "init installed no hook";
        ASSERT_NE(state_.pExplorerMenu, nullptr);
        // The plug-in's hook, called through one that marks its code.
        UnhookWindowsHookEx(state_.hHook);
        g_hook = SetWindowsHookExW(WH_GETMESSAGE, CountedHook, nullptr, GetCurrentThreadId());
        state_.hHook = g_hook;
        g_getAttachPaths = g_hostApi.EDA_GetAttachPaths;
        g_releaseBuffer = g_hostApi.EDA_ReleaseEdmaxBuffer;
        g_getTempWindows = g_hostApi.EDA_GetTempWindows;
        g_hostApi.EDA_GetAttachPaths = GetAttachPaths;
        g_hostApi.EDA_ReleaseEdmaxBuffer = ReleaseBuffer;
        g_hostApi.EDA_GetTempWindows = GetTempWindows;
        host::PumpUntilQuiet(100, 2000);
    }
    void TearDown() override {
        term(&state_);
        HWND main = host::GetWindows().main;
        if (main && g_hostMainProc) SetWindowLongPtrW(main, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_hostMainProc));
        HWND list = host::GetWindows().attachList;
        if (list && g_hostListProc) SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_hostListProc));
        host::Stop();
    }

    static HWND List() { return host::GetWindows().attachList; }

    soak::CycleOutcome ClickOn(const Road& road) {
        host::SelectItems(List(), road.selected);
        return soak::RightClickCycle(host::ItemPoint(List(), road.clicked));
    }

    // A right-click without faults: the menu comes up. The identifiers still
    // allocated afterwards are the level that every click returns to.
    long NormalClick(const Road& road) {
        counting::FailAt(0);
        const long allocatedBefore = spy::AllocatedBlocks();
        const soak::CycleOutcome o = ClickOn(road);
        EXPECT_GT(spy::AllocatedBlocks(), allocatedBefore) << "the spy saw none of the shell's identifiers";
        EXPECT_EQ(o.menusShown, 1) << "the right-click brings the menu up";
        EXPECT_EQ(o.releases, o.requests);
        return spy::LiveBlocks();
    }

    PluginState state_ = {};
};

TEST_F(FaultInjection, EveryAllocationOfTheRightClickMayFail) {
    long survived = 0;
    long allocationsOnPath = 0;
    for (const Road& road : kRoads) {
        SCOPED_TRACE(road.name);
        NormalClick(road);
        NormalClick(road);
        // The number of allocations that one click needs.
        counting::FailAt(0);
        ClickOn(road);
        const long count = counting::Allocations();
        ASSERT_GT(count, 0) << "the right-click path allocated nothing that could fail";
        allocationsOnPath += count;
        const long level = NormalClick(road);

        for (bool persistent : {false, true}) {
            for (long k = 1; k <= count; ++k) {
                SCOPED_TRACE(std::string(persistent ? "memory stays exhausted" : "one allocation fails") +
                             " from allocation " + std::to_string(k) + " of " + std::to_string(count));
                counting::FailAt(k, persistent);
                const long liveBefore = counting::Live();
                g_escaped = 0;
                const soak::CycleOutcome o = ClickOn(road);
                const long failures = counting::Failures();
                counting::FailAt(0);
                EXPECT_GE(failures, 1) << "the allocation was not reached";
                EXPECT_EQ(g_escaped, 0) << "an exception left the hook";
                EXPECT_EQ(o.releases, o.requests);
                EXPECT_TRUE(o.pairedInOrder);
                EXPECT_EQ(o.outstandingTexts, 0);
                EXPECT_EQ(counting::Live(), liveBefore) << "the click left allocations behind (the item list?)";
                EXPECT_FALSE(state_.pExplorerMenu->active) << "the menu was not ended";
                EXPECT_EQ(state_.pExplorerMenu->contextMenu, nullptr);
                EXPECT_EQ(state_.pExplorerMenu->hMenu, nullptr);
                EXPECT_EQ(NormalClick(road), level) << "item identifiers were left allocated";
                if (HasFailure()) return;
                ++survived;
            }
        }
    }
    soak::Result("faults_allocations_on_path", allocationsOnPath);
    soak::Result("faults_injected_and_survived", survived);
}

}  // namespace
