// A right-click on the host's attachment lists, end to end: the built plug-in
// in the stand-in host, real mouse and keyboard input under Wine. Each case
// checks what the plug-in asked of the host (requests for the attachment
// text, their releases, their arguments), whether the host's own window
// procedures saw the click, and which menu came up.

#include <optional>
#include <string>
#include <vector>

#include "plugin_host.h"

namespace e2e {
namespace {

const char kUnknownFolderText[] = "C:\\no such folder of the host\\alpha.txt\r\n";

enum class Where { Item1, EmptySpace, Preview };

class RightClickOnList : public PluginHost {
protected:
    POINT PointOf(Where where) {
        switch (where) {
            case Where::Item1:
                return host::ItemPoint(List(), 1);
            case Where::EmptySpace:
                return host::EmptyListPoint(List());
            case Where::Preview:
                break;
        }
        return Middle(Preview());
    }
};

// What becomes of the click, case by case.
TEST_F(RightClickOnList, WhatBecomesOfTheClick) {
    struct Row {
        const char* name;
        std::vector<int> selected;                        // before the click
        std::vector<std::optional<std::string>> answers;  // of the host, scripted; then its real selection
        Where where;
        Press press;
        // expected:
        int tempWindowCalls;
        int requests;
        bool hostSeesClick;
        bool menu;
        std::optional<std::vector<int>> selectedAfter;  // unset: the host's own click decides
    };
    const Row rows[] = {
        {"Shift held", {1}, {}, Where::Item1, Press::ShiftRight, 0, 0, true, false, std::nullopt},
        {"left button", {1}, {}, Where::Item1, Press::Left, 0, 0, true, false, std::nullopt},
        {"outside both lists", {1}, {}, Where::Preview, Press::Right, 1, 0, true, false, std::vector<int>{1}},
        {"no text, no item under the cursor",
         {},
         {},
         Where::EmptySpace,
         Press::Right,
         1,
         1,
         true,
         false,
         std::vector<int>{}},
        {"no text, item under the cursor, still no text",
         {},
         {"", ""},
         Where::Item1,
         Press::Right,
         1,
         2,
         false,
         false,
         std::vector<int>{1}},
        {"null text, item under the cursor, still null",
         {},
         {std::nullopt, std::nullopt},
         Where::Item1,
         Press::Right,
         1,
         2,
         false,
         false,
         std::vector<int>{1}},
        {"text on the first request, no item list",
         {1},
         {kUnknownFolderText},
         Where::Item1,
         Press::Right,
         1,
         1,
         true,
         false,
         std::nullopt},
        {"text after selecting, no item list",
         {},
         {"", kUnknownFolderText},
         Where::Item1,
         Press::Right,
         1,
         2,
         false,
         false,
         std::vector<int>{1}},
        {"selected attachment, item list built",
         {1},
         {},
         Where::Item1,
         Press::Right,
         1,
         1,
         false,
         true,
         std::vector<int>{1}},
        {"nothing selected, item under the cursor",
         {},
         {},
         Where::Item1,
         Press::Right,
         1,
         2,
         false,
         true,
         std::vector<int>{1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        host::SelectItems(List(), row.selected);
        host::ScriptedAnswers().assign(row.answers.begin(), row.answers.end());

        const ClickOutcome click = Click(PointOf(row.where), PressEscape, row.press);

        EXPECT_FALSE(click.watchdogFired);
        EXPECT_EQ(click.Count("EDA_GetTempWindows"), row.tempWindowCalls);
        if (!click.calls.empty()) {
            EXPECT_EQ(click.calls.front().function, "EDA_GetTempWindows");
        }
        EXPECT_EQ(click.Count("EDA_GetAttachPaths"), row.requests);
        EXPECT_TRUE(click.EachTextReleasedOnce());
        EXPECT_EQ(click.calls.size(), static_cast<size_t>(row.tempWindowCalls + 2 * row.requests))
            << "no other host function is called";
        for (const auto& args : click.PathRequests()) EXPECT_EQ(args, std::make_pair(1, 1));
        EXPECT_EQ(host::OutstandingTexts(), 0);
        EXPECT_TRUE(host::ScriptedAnswers().empty()) << "every scripted answer was asked for";
        EXPECT_EQ(click.hostSawClick, row.hostSeesClick);
        EXPECT_EQ(click.menus, row.menu ? 1 : 0);
        if (row.menu) {
            EXPECT_TRUE(click.HasEntry(L"Copy"));
        }
        if (row.selectedAfter) {
            EXPECT_EQ(host::SelectedItems(List()), *row.selectedAfter);
        }
        if (row.selected.empty() && row.selectedAfter == std::vector<int>{1}) {
            EXPECT_EQ(host::FocusedItem(List()), 1) << "the item under the cursor is focused";
        }
        host::ScriptedAnswers().clear();
    }
}

// The menu is for the selected attachments wherever the list is clicked, and
// the selection stays as it was.
TEST_F(RightClickOnList, UsesTheSelectionAndLeavesItAlone) {
    const struct {
        const char* name;
        Where where;
    } rows[] = {{"on an unselected item", Where::Item1}, {"on empty space", Where::EmptySpace}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        host::SelectItems(List(), {0, 2});
        host::EmptyClipboardNow();

        const ClickOutcome click = Click(PointOf(row.where), Choose(L"Copy"));

        EXPECT_FALSE(click.watchdogFired);
        EXPECT_EQ(click.menus, 1);
        EXPECT_EQ(click.Count("EDA_GetAttachPaths"), 1);
        EXPECT_TRUE(click.EachTextReleasedOnce());
        EXPECT_FALSE(click.hostSawClick);
        EXPECT_EQ(host::ClipboardFiles(), Paths({0, 2}));
        EXPECT_EQ(host::SelectedItems(List()), (std::vector<int>{0, 2}));
    }
}

TEST_F(RightClickOnList, WithNothingSelectedTheItemUnderTheCursorIsTheMenusItem) {
    host::SelectItems(List(), {});
    const ClickOutcome click = Click(host::ItemPoint(List(), 2), Choose(L"Copy"));

    EXPECT_FALSE(click.watchdogFired);
    EXPECT_EQ(click.PathRequests(), (std::vector<std::pair<int, int>>{{1, 1}, {1, 1}}));
    EXPECT_TRUE(click.EachTextReleasedOnce());
    EXPECT_EQ(click.menus, 1);
    EXPECT_FALSE(click.hostSawClick);
    EXPECT_EQ(host::SelectedItems(List()), std::vector<int>{2});
    EXPECT_EQ(host::FocusedItem(List()), 2);
    EXPECT_EQ(host::ClipboardFiles(), Paths({2}));
}

// A right-click that is looked at before it leaves the queue is handled once,
// when it is removed, and the host then finds WM_NULL in its place.
TEST_F(RightClickOnList, PeekedClickIsActedOnOnceAtItsRemoval) {
    host::SelectItems(List(), {1});
    ClickSession session(PressEscape);
    host::RightClick(host::ItemPoint(List(), 1));

    MSG msg = {};
    const DWORD start = GetTickCount();
    while (!PeekMessageW(&msg, nullptr, WM_RBUTTONDOWN, WM_RBUTTONDOWN, PM_NOREMOVE)) {
        ASSERT_LT(GetTickCount() - start, 3000u) << "the right button press never reached the queue";
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_RBUTTONDOWN, WM_RBUTTONDOWN, PM_NOREMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_RBUTTONDOWN));
    EXPECT_TRUE(host::Calls().empty()) << "a peeked click asks nothing of the host";

    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_RBUTTONDOWN, WM_RBUTTONDOWN, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_NULL)) << "the removed click is the plug-in's";
    DispatchMessageW(&msg);

    const ClickOutcome click = session.Finish();
    EXPECT_FALSE(click.watchdogFired);
    EXPECT_EQ(click.menus, 1);
    EXPECT_EQ(click.Count("EDA_GetTempWindows"), 1);
    EXPECT_EQ(click.Count("EDA_GetAttachPaths"), 1);
    EXPECT_TRUE(click.EachTextReleasedOnce());
}

// A right-click made while the plug-in's menu is up reaches the hook through
// the menu's own loop: it starts no second menu and asks nothing of the host.
TEST_F(RightClickOnList, ARightClickWhileTheMenuIsUpStartsNothing) {
    host::SelectItems(List(), {1});
    size_t callsWhenUp = 0;
    const ClickOutcome click = Click(host::ItemPoint(List(), 1), [&] {
        callsWhenUp = host::Calls().size();
        // Input is taken in order: the menu's loop takes the click before
        // the Escape that closes the menu. The menu opens upwards from the
        // cursor, so item 2, below it, stays uncovered.
        host::RightClick(host::ItemPoint(List(), 2));
        host::PressKey(VK_ESCAPE);
        return true;
    });

    EXPECT_FALSE(click.watchdogFired);
    EXPECT_EQ(callsWhenUp, 3u);
    EXPECT_EQ(click.calls.size(), 3u) << "the nested click called the host";
    EXPECT_EQ(click.Count("EDA_GetAttachPaths"), 1);
    EXPECT_TRUE(click.EachTextReleasedOnce());
    EXPECT_EQ(click.menus, 1);
    EXPECT_EQ(host::SelectedItems(List()), std::vector<int>{1});
}

// While the host has a temporary message window open, the plug-in asks with
// list flag 0 whichever list is clicked, and the menu belongs to the main
// window.
class RightClickWithTempWindow : public PluginHostWithTempWindow {};

TEST_F(RightClickWithTempWindow, AsksWithListFlag0AndTheMainWindowOwnsTheMenu) {
    const struct {
        const char* name;
        HWND list;
    } rows[] = {{"the temporary window's list", TempList()}, {"the main window's list", List()}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        host::SelectItems(List(), {0});
        host::SelectItems(TempList(), {1});
        host::EmptyClipboardNow();

        const ClickOutcome click = Click(host::ItemPoint(row.list, 1), Choose(L"Copy"));

        EXPECT_FALSE(click.watchdogFired);
        EXPECT_EQ(click.PathRequests(), (std::vector<std::pair<int, int>>{{0, 1}}));
        EXPECT_TRUE(click.EachTextReleasedOnce());
        EXPECT_EQ(click.menus, 1);
        EXPECT_EQ(click.menuOwner, Main());
        EXPECT_EQ(host::CountMainMessages(WM_INITMENUPOPUP), 0) << "the menu's messages went to the shell";
        EXPECT_FALSE(click.hostSawClick);
        // Flag 0 names the temporary window's list, so its selection is used.
        EXPECT_EQ(host::ClipboardFiles(), Paths({1}, host::TempAttachmentPaths()));
    }
}

}  // namespace
}  // namespace e2e
