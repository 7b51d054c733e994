// Right-clicks by the thousand through the stand-in host with the built
// plug-in loaded and real input: each menu dismissed with Escape, or "Copy"
// chosen and the clipboard checked. Every click must pair its requests for
// the host's text with releases and leave the process's handles, memory and
// window objects where they were once the first clicks are done.
//
// SOAK_MODE=long: 2,000 Escape and 200 Copy cycles; otherwise 150 and 20.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "click_cycle.h"
#include "soak_support.h"
#include "stand_in_host.h"
#include "text_forms.h"
#include "ui_driver.h"

namespace {

const int kWarmUpCycles = 20;

// The selections that the cycles go through in turn, by item index.
const std::vector<std::vector<int>> kSelections = {{0}, {1, 2}, {0, 2, 3}, {3}, {0, 1, 2, 3}, {2}};

class RightClickSoak : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host::Start({L"one.txt", L"two words.txt", L"three.dat", L"four.log"}));
        ASSERT_NE(host::LoadPlugin(), nullptr) << "the plug-in DLL did not load";
        host::PumpUntilQuiet(100, 2000);
    }
    void TearDown() override { host::Stop(); }

    static HWND List() { return host::GetWindows().attachList; }

    // One cycle on the selection of its turn; failures name the cycle.
    void RunCycle(int cycle, const std::wstring& entry) {
        const std::vector<int>& selection = kSelections[cycle % kSelections.size()];
        host::SelectItems(List(), selection);
        if (!entry.empty()) host::EmptyClipboardNow();
        const soak::CycleOutcome o = soak::RightClickCycle(host::ItemPoint(List(), selection.front()), entry);
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        requests_ += o.requests;
        releases_ += o.releases;
        menus_ += o.menusShown;
        EXPECT_EQ(o.menusShown, 1);
        EXPECT_GT(o.menuEntries, 0);
        EXPECT_EQ(o.requests, 1) << "attachments are selected: one request";
        EXPECT_EQ(o.releases, o.requests);
        EXPECT_TRUE(o.pairedInOrder);
        EXPECT_EQ(o.outstandingTexts, 0);
        EXPECT_FALSE(o.hostSawPress);
        EXPECT_FALSE(o.timedOut);
        EXPECT_TRUE(o.scriptFound) << "no entry of that name in the menu";
        if (!entry.empty()) {
            std::vector<std::wstring> expected, got;
            for (int index : selection) expected.push_back(Lower(host::AttachmentPaths()[index]));
            for (const std::wstring& file : host::ClipboardFiles()) got.push_back(Lower(file));
            std::sort(expected.begin(), expected.end());
            std::sort(got.begin(), got.end());
            EXPECT_EQ(got, expected) << "the clipboard holds exactly the selected files";
        }
        EXPECT_EQ(host::SelectedItems(List()), selection) << "the selection is left as it was";
    }

    // Runs the cycles, the first ones unmeasured, and checks the levels.
    void Soak(const std::string& name, int cycles, const std::wstring& entry) {
        for (int i = 0; i < kWarmUpCycles; ++i) RunCycle(i, entry);
        ASSERT_FALSE(HasFailure()) << "the first cycles failed already";
        requests_ = releases_ = menus_ = 0;
        const soak::Levels before = soak::Measure();
        for (int i = 0; i < cycles && !HasFailure(); ++i) RunCycle(kWarmUpCycles + i, entry);
        const soak::Levels after = soak::Measure();
        soak::Result(name + "_cycles", cycles);
        soak::Result(name + "_menus", menus_);
        soak::Result(name + "_requests", requests_);
        soak::Result(name + "_releases", releases_);
        soak::Result(name + "_unpaired_texts", host::OutstandingTexts());
        EXPECT_TRUE(soak::ReportGrowth(name, before, after))
            << "after " << cycles << " cycles the process holds more than " << soak::kHandleBound << " handles, "
            << soak::kMemoryBound << " bytes or " << soak::kGuiObjectBound << " window objects above its level";
        EXPECT_EQ(requests_, releases_);
        EXPECT_EQ(menus_, cycles);
    }

    long long requests_ = 0;
    long long releases_ = 0;
    long long menus_ = 0;
};

TEST_F(RightClickSoak, EscapeCyclesLeaveNothingBehind) {
    Soak("escape", soak::Count(150, 2000), L"");
}

TEST_F(RightClickSoak, CopyCyclesPutExactlyTheSelectionOnTheClipboard) {
    Soak("copy", soak::Count(20, 200), L"Copy");
}

}  // namespace
