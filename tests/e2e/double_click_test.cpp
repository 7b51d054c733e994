// A quick second right-click at the same place, end to end: the system
// reports it as WM_RBUTTONDBLCLK, and the plug-in takes it exactly as a
// right button press (Shift, the selection, one menu at a time). A long
// double-click time makes the second press a double-click however loaded the
// machine is.

#include <memory>
#include <string>
#include <vector>

#include "double_click_time.h"
#include "plugin_host.h"

namespace e2e {
namespace {

using host::DoubleClickTime;

const UINT kLongDoubleClickMs = 5000;

class SecondRightClick : public PluginHostWithQueueSpy {
protected:
    static bool HostSawDoubleClick() {
        return host::CountListMessages(WM_RBUTTONDBLCLK) > 0 || host::CountMainMessages(WM_RBUTTONDBLCLK) > 0;
    }
};

TEST_F(SecondRightClick, IsTakenAsAPress) {
    const DoubleClickTime longer(kLongDoubleClickMs);
    ASSERT_EQ(GetDoubleClickTime(), kLongDoubleClickMs);
    const struct {
        const char* name;
        std::vector<int> selectedFirst;   // before the first press
        std::vector<int> selectedSecond;  // before the second
        int item;                         // both presses on it
        bool shift;                       // both presses with Shift
        // expected of the second press:
        int requests;
        bool menu;
        bool hostSeesDoubleClick;
        std::vector<int> selectedAfter;
    } rows[] = {
        {"an attachment selected", {1}, {1}, 1, false, 1, true, false, {1}},
        {"nothing selected at the second press: the item is selected", {}, {}, 2, false, 1, true, false, {2}},
        {"another attachment selected at the second press: the item becomes the selection",
         {2},
         {0},
         2,
         false,
         1,
         true,
         false,
         {2}},
        {"Shift held for both", {1}, {1}, 1, true, 0, false, true, {1}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const POINT pt = host::ItemPoint(List(), row.item);
        host::SelectItems(List(), row.selectedFirst);
        const ClickOutcome first = Click(pt, PressEscape, row.shift ? Press::ShiftRight : Press::Right);
        EXPECT_EQ(first.menus, row.shift ? 0 : 1);

        host::SelectItems(List(), row.selectedSecond);
        spy_->Clear();
        ClickSession session(PressEscape);
        host::RightClickAtOnce(pt, row.shift);
        const ClickOutcome second = session.Finish();

        ASSERT_EQ(spy_->Count(WM_RBUTTONDBLCLK), 1) << "the second press did not come as a double-click";
        EXPECT_FALSE(second.watchdogFired);
        EXPECT_EQ(second.Count("EDA_GetTempWindows"), row.shift ? 0 : 1);
        EXPECT_EQ(second.Count("EDA_GetAttachPaths"), row.requests);
        EXPECT_TRUE(second.EachTextReleasedOnce());
        EXPECT_EQ(host::OutstandingTexts(), 0);
        EXPECT_EQ(second.menus, row.menu ? 1 : 0);
        if (row.menu) {
            EXPECT_TRUE(second.HasEntry(L"Copy"));
        }
        EXPECT_EQ(HostSawDoubleClick(), row.hostSeesDoubleClick);
        EXPECT_EQ(host::SelectedItems(List()), row.selectedAfter);
    }
}

// "Copy" through the menu of the second press works on the selection as
// through the first.
TEST_F(SecondRightClick, ItsMenuCarriesOutTheCommand) {
    const DoubleClickTime longer(kLongDoubleClickMs);
    host::SelectItems(List(), {0, 2});
    const POINT pt = host::ItemPoint(List(), 2);
    EXPECT_EQ(Click(pt).menus, 1);
    host::EmptyClipboardNow();
    spy_->Clear();

    ClickSession session(Choose(L"Copy"));
    host::RightClickAtOnce(pt);
    const ClickOutcome second = session.Finish();

    ASSERT_EQ(spy_->Count(WM_RBUTTONDBLCLK), 1) << "the second press did not come as a double-click";
    EXPECT_FALSE(second.watchdogFired);
    EXPECT_EQ(second.menus, 1);
    EXPECT_EQ(host::ClipboardFiles(), Paths({0, 2}));
    EXPECT_FALSE(HostSawDoubleClick());
}

}  // namespace
}  // namespace e2e
