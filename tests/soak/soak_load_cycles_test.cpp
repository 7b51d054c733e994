// The host loads and unloads the built plug-in again and again. After each
// unload the main window's procedure is the host's own and a right-click
// reaches the host untouched; on a sample of the cycles a right-click is
// driven with the plug-in loaded too (its menu comes up) and after the unload
// (the host gets the click, the plug-in asks nothing). Handles, memory and
// TLS slots stay at their level: an unload gives back all that the load took.
//
// SOAK_MODE=long: 1,000 cycles; otherwise 100.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "click_cycle.h"
#include "soak_support.h"
#include "stand_in_host.h"
#include "ui_driver.h"

namespace {

const int kWarmUpCycles = 10;
const int kSampleEvery = 25;

// The index that the next TlsAlloc would hand out: the slots that loads and
// unloads have taken and not given back. A process has about 1,088.
DWORD NextTlsIndex() {
    const DWORD index = TlsAlloc();
    if (index != TLS_OUT_OF_INDEXES) TlsFree(index);
    return index;
}
const DWORD kTlsSlotsNearlyGone = 1000;

WNDPROC MainProcNow() {
    return reinterpret_cast<WNDPROC>(GetWindowLongPtrW(host::GetWindows().main, GWLP_WNDPROC));
}

class LoadCycles : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host::Start({L"one.txt", L"two.txt"}));
        host::PumpUntilQuiet(100, 2000);
    }
    void TearDown() override { host::Stop(); }

    static HWND List() { return host::GetWindows().attachList; }

    void RunCycle(int cycle, bool sampled) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        ASSERT_NE(host::LoadPlugin(), nullptr);
        EXPECT_NE(MainProcNow(), host::MainWindowProc()) << "loaded: the main window is subclassed";
        if (sampled) {
            host::SelectItems(List(), {0});
            const soak::CycleOutcome o = soak::RightClickCycle(host::ItemPoint(List(), 0));
            EXPECT_EQ(o.menusShown, 1) << "loaded: the plug-in's menu comes up";
            EXPECT_EQ(o.requests, o.releases);
            EXPECT_FALSE(o.hostSawPress);
        }
        host::UnloadPlugin();
        EXPECT_EQ(GetModuleHandleW(L"quillobrante.dll"), nullptr) << "unloaded: the DLL is gone";
        EXPECT_EQ(MainProcNow(), host::MainWindowProc()) << "unloaded: the window procedure is the host's own";
        if (sampled) {
            host::SelectItems(List(), {1});
            const soak::CycleOutcome o = soak::RightClickCycle(host::ItemPoint(List(), 1));
            EXPECT_TRUE(o.hostSawPress) << "unloaded: the right-click reaches the host";
            EXPECT_EQ(o.menusShown, 0);
            EXPECT_EQ(o.requests + o.releases, 0) << "unloaded: nothing is asked of the host";
            ++sampled_;
        }
        host::PumpUntilQuiet(5, 500);
    }

    int sampled_ = 0;
};

TEST_F(LoadCycles, EachUnloadGivesTheHostItsWindowBack) {
    const int cycles = soak::Count(100, 1000);

    for (int i = 0; i < kWarmUpCycles; ++i) RunCycle(i, true);
    ASSERT_FALSE(HasFailure()) << "the first cycles failed already";
    sampled_ = 0;
    const soak::Levels before = soak::Measure();
    const DWORD tlsBefore = NextTlsIndex();
    int done = 0;
    bool tlsNearlyGone = false;
    for (; done < cycles && !HasFailure(); ++done) {
        RunCycle(kWarmUpCycles + done, done % kSampleEvery == 0);
        // Past this the next loads would end the process: stop and say why.
        tlsNearlyGone = NextTlsIndex() >= kTlsSlotsNearlyGone;
        if (tlsNearlyGone) break;
    }
    const DWORD tlsAfter = NextTlsIndex();
    // The clicks of the last sample leave their traces too; one more quiet
    // moment before the levels are read.
    host::PumpUntilQuiet(50, 2000);
    const soak::Levels after = soak::Measure();
    soak::Result("load_cycles", done);
    soak::Result("load_cycles_sampled_with_clicks", sampled_);
    soak::Result("load_tls_slot_growth", static_cast<long long>(tlsAfter) - static_cast<long long>(tlsBefore));
    EXPECT_FALSE(tlsNearlyGone) << "after " << done << " cycles the process is nearly out of TLS slots";
    EXPECT_EQ(tlsAfter, tlsBefore) << "each load of the plug-in takes a TLS slot that its unload does not give back: "
                                      "a host that loads it about 1,080 times ends";
    EXPECT_TRUE(soak::ReportGrowth("load", before, after)) << "load and unload leave handles or memory behind";
    EXPECT_EQ(done, cycles);
}

}  // namespace

// The measure that the soak programs read sees what a leak would leave: a
// block taken from the heap, a few small blocks, pages taken directly.
TEST(SoakLevels, TheMemoryMeasureSeesWhatIsKept) {
    struct Row {
        const char* name;
        size_t blocks;
        size_t bytes;
        bool virtualPages;
    };
    const Row rows[] = {
        {"one large heap block", 1, 4 * 1024 * 1024, false},
        {"many small heap blocks", 40000, 100, false},
        {"pages taken directly", 1, 4 * 1024 * 1024, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const soak::Levels before = soak::Measure();
        std::vector<void*> kept;
        for (size_t i = 0; i < row.blocks; ++i) {
            void* block = row.virtualPages ? VirtualAlloc(nullptr, row.bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE)
                                           : HeapAlloc(GetProcessHeap(), 0, row.bytes);
            ASSERT_NE(block, nullptr);
            std::memset(block, 1, row.bytes);
            kept.push_back(block);
        }
        const soak::Levels after = soak::Measure();
        EXPECT_GE(after.committedBytes - before.committedBytes, static_cast<long long>(row.blocks * row.bytes));
        EXPECT_FALSE(soak::ReportGrowth("measure", before, after));
        for (void* block : kept) {
            if (row.virtualPages) {
                VirtualFree(block, 0, MEM_RELEASE);
            } else {
                HeapFree(GetProcessHeap(), 0, block);
            }
        }
    }
}
