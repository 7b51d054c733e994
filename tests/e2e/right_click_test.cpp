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

// What the plug-in asks of the host for one click.
enum class Asked {
    Nothing,    // not a single call: the press is not one the plug-in takes
    WhichList,  // only which list is the temporary window's
    TextOnce,   // that, and the attachment text once
    TextTwice,  // that, and the text again once the item pressed on is selected
};
int TempWindowCalls(Asked asked) {
    return asked == Asked::Nothing ? 0 : 1;
}
int TextRequests(Asked asked) {
    return asked == Asked::TextTwice ? 2 : asked == Asked::TextOnce ? 1 : 0;
}

// What the click comes to.
enum class Becomes {
    HostsClick,  // no menu: the host's own procedures get the click
    Menu,        // the plug-in's menu: the host never sees the click
};

// What becomes of the click, case by case. Whenever no menu comes up the host
// gets the click, and an item that the plug-in selected stays selected.
TEST_F(RightClickOnList, WhatBecomesOfTheClick) {
    struct Row {
        const char* name;
        std::vector<int> selected;                        // before the click
        std::vector<std::optional<std::string>> answers;  // of the host, scripted; then its real selection
        Where where;
        Press press;
        // expected:
        Asked asked;
        Becomes becomes;
        std::optional<std::vector<int>> selectedAfter;  // unset: the host's own click decides
    };
    const Row rows[] = {
        {"Shift held", {1}, {}, Where::Item1, Press::ShiftRight, Asked::Nothing, Becomes::HostsClick, std::nullopt},
        {"left button", {1}, {}, Where::Item1, Press::Left, Asked::Nothing, Becomes::HostsClick, std::nullopt},
        {"outside both lists",
         {1},
         {},
         Where::Preview,
         Press::Right,
         Asked::WhichList,
         Becomes::HostsClick,
         std::vector<int>{1}},
        {"no text, no item under the cursor",
         {},
         {},
         Where::EmptySpace,
         Press::Right,
         Asked::TextOnce,
         Becomes::HostsClick,
         std::vector<int>{}},
        {"no text, item under the cursor, still no text",
         {},
         {"", ""},
         Where::Item1,
         Press::Right,
         Asked::TextTwice,
         Becomes::HostsClick,
         std::vector<int>{1}},
        {"null text, item under the cursor, still null",
         {},
         {std::nullopt, std::nullopt},
         Where::Item1,
         Press::Right,
         Asked::TextTwice,
         Becomes::HostsClick,
         std::vector<int>{1}},
        {"text on the first request, no item list",
         {1},
         {kUnknownFolderText},
         Where::Item1,
         Press::Right,
         Asked::TextOnce,
         Becomes::HostsClick,
         std::nullopt},
        {"text after selecting, no item list",
         {},
         {"", kUnknownFolderText},
         Where::Item1,
         Press::Right,
         Asked::TextTwice,
         Becomes::HostsClick,
         std::vector<int>{1}},
        {"selected attachment, item list built",
         {1},
         {},
         Where::Item1,
         Press::Right,
         Asked::TextOnce,
         Becomes::Menu,
         std::vector<int>{1}},
        {"nothing selected, item under the cursor: selected before the host is asked",
         {},
         {},
         Where::Item1,
         Press::Right,
         Asked::TextOnce,
         Becomes::Menu,
         std::vector<int>{1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        host::SelectItems(List(), row.selected);
        host::ScriptedAnswers().assign(row.answers.begin(), row.answers.end());

        const ClickOutcome click = Click(PointOf(row.where), PressEscape, row.press);

        EXPECT_FALSE(click.watchdogFired);
        const int tempWindowCalls = TempWindowCalls(row.asked);
        const int requests = TextRequests(row.asked);
        EXPECT_EQ(click.Count("EDA_GetTempWindows"), tempWindowCalls);
        if (!click.calls.empty()) {
            EXPECT_EQ(click.calls.front().function, "EDA_GetTempWindows");
        }
        EXPECT_EQ(click.Count("EDA_GetAttachPaths"), requests);
        EXPECT_TRUE(click.EachTextReleasedOnce());
        EXPECT_EQ(click.calls.size(), static_cast<size_t>(tempWindowCalls + 2 * requests))
            << "no other host function is called";
        for (const auto& args : click.PathRequests()) EXPECT_EQ(args, std::make_pair(1, 1));
        EXPECT_EQ(host::OutstandingTexts(), 0);
        EXPECT_TRUE(host::ScriptedAnswers().empty()) << "every scripted answer was asked for";
        EXPECT_EQ(click.hostSawClick, row.becomes == Becomes::HostsClick);
        EXPECT_EQ(click.menus, row.becomes == Becomes::Menu ? 1 : 0);
        if (row.becomes == Becomes::Menu) {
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

// A right button press on a list, as the list-view itself handles it and the
// plug-in handles it before asking the host: the item pressed on takes the
// focus; without Ctrl, an item outside the selection becomes the selection
// alone; on an item of the selection, or with Ctrl (Shift too or not: Ctrl+Shift
// brings the extended verbs), the selection stays. On
// empty space the plug-in leaves the selection as it is (the list-view
// clears it). Each row: the selection and focus after the press, and the
// files that the menu's Copy puts on the clipboard.
struct PressCase {
    const char* name;
    std::vector<int> selected;  // before the press; nothing is focused
    int item;                   // pressed on; -1: empty list space
    bool ctrl;
    // expected:
    std::vector<int> selectedAfter;
    int focusedAfter;  // -1: none
    std::vector<int> menuFor;
    int requests;        // a second one when the first text was empty
    bool shift = false;  // with Ctrl
};

const PressCase kPressCases[] = {
    {"two selected, a press on a third", {0, 2}, 1, false, {1}, 1, {1}, 1},
    {"two selected, a press on one of them", {0, 2}, 2, false, {0, 2}, 2, {0, 2}, 1},
    {"two selected, a press on empty space", {0, 2}, -1, false, {0, 2}, -1, {0, 2}, 1},
    {"one selected, a press on another", {2}, 0, false, {0}, 0, {0}, 1},
    {"nothing selected, a press on an item", {}, 1, false, {1}, 1, {1}, 1},
    {"Ctrl, two selected, a press on a third", {0, 2}, 1, true, {0, 2}, 1, {0, 2}, 1},
    {"Ctrl, two selected, a press on one of them", {0, 2}, 0, true, {0, 2}, 0, {0, 2}, 1},
    {"Ctrl, nothing selected, a press on an item", {}, 1, true, {1}, 1, {1}, 2},
    {"Ctrl+Shift, two selected, a press on a third", {0, 2}, 1, true, {0, 2}, 1, {0, 2}, 1, true},
    {"Ctrl+Shift, nothing selected, a press on an item", {}, 1, true, {1}, 1, {1}, 2, true},
};

POINT PressPoint(HWND list, int item) {
    return item < 0 ? host::EmptyListPoint(list) : host::ItemPoint(list, item);
}

void RightPress(POINT pt, const PressCase& row) {
    if (row.ctrl) host::KeyDown(VK_CONTROL);
    if (row.shift) host::KeyDown(VK_SHIFT);
    host::RightClick(pt);
    if (row.shift) host::KeyUp(VK_SHIFT);
    if (row.ctrl) host::KeyUp(VK_CONTROL);
}

void ExpectTheMenuForWhatWasPressed(HWND list, const std::vector<std::wstring>& paths) {
    for (const PressCase& row : kPressCases) {
        SCOPED_TRACE(row.name);
        host::SelectItems(list, row.selected);
        host::EmptyClipboardNow();

        ClickSession session(Choose(L"Copy"));
        RightPress(PressPoint(list, row.item), row);
        const ClickOutcome click = session.Finish();

        EXPECT_FALSE(click.watchdogFired);
        EXPECT_EQ(click.menus, 1);
        EXPECT_EQ(click.Count("EDA_GetAttachPaths"), row.requests);
        EXPECT_TRUE(click.EachTextReleasedOnce());
        EXPECT_FALSE(click.hostSawClick);
        EXPECT_EQ(host::SelectedItems(list), row.selectedAfter);
        EXPECT_EQ(host::FocusedItem(list), row.focusedAfter);
        std::vector<std::wstring> files;
        for (int index : row.menuFor) files.push_back(paths[index]);
        EXPECT_EQ(host::ClipboardFiles(), files);
    }
}

TEST_F(RightClickOnList, TheMenuIsForWhatWasPressed) {
    ExpectTheMenuForWhatWasPressed(List(), host::AttachmentPaths());
}

// The rows' selection and focus on an item are comctl32's own: the same
// presses on the host's list without the plug-in.
class RightPressWithoutThePlugin : public PluginHost {
protected:
    bool LoadsPlugin() const override { return false; }
};

TEST_F(RightPressWithoutThePlugin, TheListViewSelectsAsTheRowsSay) {
    for (const PressCase& row : kPressCases) {
        if (row.item < 0) continue;
        SCOPED_TRACE(row.name);
        host::SelectItems(List(), row.selected);
        RightPress(host::ItemPoint(List(), row.item), row);
        host::PumpUntilQuiet(250, 3000);
        // The plug-in's second request selects the item when nothing was.
        const bool secondRequest = row.requests == 2;
        if (secondRequest) {
            EXPECT_EQ(host::SelectedItems(List()), std::vector<int>{}) << "the list-view selected nothing";
        } else {
            EXPECT_EQ(host::SelectedItems(List()), row.selectedAfter);
        }
        EXPECT_EQ(host::FocusedItem(List()), row.focusedAfter);
    }
}

// A press is handled where it was made: taken from the queue once the cursor
// has moved on (the host's thread was busy), it is judged by its own point
// and window, and its menu comes up where it was made.
TEST_F(RightClickOnList, APressIsHandledWhereItWasMade) {
    const struct {
        const char* name;
        bool onItem;  // the press on item 1, else on the preview pane
        // expected:
        int requests;
        bool menu;
    } rows[] = {
        {"made on the main window outside the lists, removed with the cursor over an attachment", false, 0, false},
        {"made on an attachment, removed with the cursor outside the lists", true, 1, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        host::SelectItems(List(), {});
        const POINT item = host::ItemPoint(List(), 1);
        const POINT preview = Middle(Preview());
        const POINT pressedAt = row.onItem ? item : preview;
        POINT menuAt = {};
        ClickSession session(AtMenuPoint(&menuAt, PressEscape));
        host::RightClick(pressedAt);

        MSG msg = {};
        const DWORD start = GetTickCount();
        while (!PeekMessageW(&msg, nullptr, WM_RBUTTONDOWN, WM_RBUTTONDOWN, PM_NOREMOVE)) {
            ASSERT_LT(GetTickCount() - start, 3000u) << "the right button press never reached the queue";
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        }
        host::MoveCursor(row.onItem ? preview : item);
        ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_RBUTTONDOWN, WM_RBUTTONDOWN, PM_REMOVE));
        // The preview pane lets presses through to the main window.
        const HWND delivered = row.onItem ? List() : Main();
        EXPECT_EQ(msg.hwnd, delivered);
        EXPECT_EQ(msg.message, static_cast<UINT>(row.menu ? WM_NULL : WM_RBUTTONDOWN))
            << "the host gets its press exactly when no menu came up";
        DispatchMessageW(&msg);
        const ClickOutcome click = session.Finish();

        EXPECT_FALSE(click.watchdogFired);
        EXPECT_EQ(click.Count("EDA_GetTempWindows"), 1);
        EXPECT_EQ(click.Count("EDA_GetAttachPaths"), row.requests);
        EXPECT_TRUE(click.EachTextReleasedOnce());
        EXPECT_EQ(click.menus, row.menu ? 1 : 0);
        EXPECT_EQ(host::SelectedItems(List()), row.onItem ? std::vector<int>{1} : std::vector<int>{});
        if (row.menu) {
            EXPECT_EQ(menuAt.x, pressedAt.x) << "the menu came up at the cursor, not at the press";
            EXPECT_EQ(menuAt.y, pressedAt.y);
        }
    }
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

// While the host has a temporary message window open, each list is asked
// for with its own flag: 1 for the main window's list, 0 for the temporary
// window's. The host answers flag 0 with the temporary window's selection,
// so a click on the main list asked so would bring up a menu, and a Delete,
// for a file of the other window. The menu belongs to the main window.
class RightClickWithTempWindow : public PluginHostWithTempWindow {};

TEST_F(RightClickWithTempWindow, AsksForTheClickedListAndTheMainWindowOwnsTheMenu) {
    const struct {
        const char* name;
        HWND list;
        int listFlag;
        std::vector<std::wstring> files;
    } rows[] = {{"the temporary window's list", TempList(), 0, Paths({1}, host::TempAttachmentPaths())},
                {"the main window's list", List(), 1, Paths({1})}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        host::SelectItems(List(), {0});
        host::SelectItems(TempList(), {0});
        host::EmptyClipboardNow();

        const ClickOutcome click = Click(host::ItemPoint(row.list, 1), Choose(L"Copy"));

        EXPECT_FALSE(click.watchdogFired);
        EXPECT_EQ(click.PathRequests(), (std::vector<std::pair<int, int>>{{row.listFlag, 1}}));
        EXPECT_TRUE(click.EachTextReleasedOnce());
        EXPECT_EQ(click.menus, 1);
        EXPECT_EQ(click.menuOwner, Main());
        EXPECT_EQ(host::CountMainMessages(WM_INITMENUPOPUP), 0) << "the menu's messages went to the shell";
        EXPECT_FALSE(click.hostSawClick);
        // The press selected the item pressed on, in the list pressed on.
        EXPECT_EQ(host::ClipboardFiles(), row.files);
    }
}

// The temporary window's list, with three attachments of its own: the same
// presses, the same selections and menus.
class RightClickInTheTempWindow : public PluginHost {
protected:
    void SetUp() override {
        PluginHost::SetUp();
        ASSERT_TRUE(host::OpenTempWindow({L"delta.txt", L"epsilon.txt", L"zeta.txt"}));
        host::PumpUntilQuiet(100, 2000);
    }
};

TEST_F(RightClickInTheTempWindow, TheMenuIsForWhatWasPressed) {
    ExpectTheMenuForWhatWasPressed(TempList(), host::TempAttachmentPaths());
}

}  // namespace
}  // namespace e2e
