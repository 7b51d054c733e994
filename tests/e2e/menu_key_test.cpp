// The keyboard's road to the Explorer menu, end to end: the context-menu key
// and Shift+F10 pressed with real keyboard input while an attachment list of
// the stand-in host has the focus. Each case checks what the plug-in asked
// of the host, where the menu came up, what "Copy" put on the clipboard, and
// what of the key reached the host's own window procedures.

#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <string>
#include <vector>

#include "plugin_host.h"
#include "x_keyboard.h"

namespace e2e {
namespace {

// Ctrl+Shift with either key asks for Explorer's extended verbs.
enum class Key { Apps, ShiftF10, ShiftApps, AltApps, CtrlShiftApps, CtrlShiftF10 };

WORD VirtualKey(Key key) {
    return key == Key::ShiftF10 || key == Key::CtrlShiftF10 ? VK_F10 : VK_APPS;
}

// The keys held with it, in the order they go down.
std::vector<WORD> Modifiers(Key key) {
    switch (key) {
        case Key::ShiftF10:
        case Key::ShiftApps:
            return {VK_SHIFT};
        case Key::AltApps:
            return {VK_MENU};
        case Key::CtrlShiftApps:
        case Key::CtrlShiftF10:
            return {VK_CONTROL, VK_SHIFT};
        case Key::Apps:
            break;
    }
    return {};
}

// How the key goes down and up, the modifier held throughout.
enum class Stroke {
    AtOnce,         // released at once: the release leaves the queue while the menu is up
    ReleasedAfter,  // held until the menu has closed, then released
    Repeating,      // held: the key repeats once the menu has closed, then is released
};

// What reached the host's own procedures (its lists' and its main window's).
struct HostSaw {
    int keyMessages = 0;   // of the key itself: presses, repeats, releases
    int contextMenus = 0;  // WM_CONTEXTMENU
    int keyMenus = 0;      // WM_SYSCOMMAND SC_KEYMENU: the menu bar's keyboard mode

    HostSaw& operator+=(const HostSaw& other) {
        keyMessages += other.keyMessages;
        contextMenus += other.contextMenus;
        keyMenus += other.keyMenus;
        return *this;
    }
};

HostSaw WhatTheHostSaw(WORD vk) {
    HostSaw saw;
    for (const auto* log : {&host::ListMessages(), &host::MainMessages()}) {
        for (const host::SeenMessage& seen : *log) {
            const bool key =
                seen.msg == WM_KEYDOWN || seen.msg == WM_KEYUP || seen.msg == WM_SYSKEYDOWN || seen.msg == WM_SYSKEYUP;
            saw.keyMessages += key && seen.wParam == vk;
            saw.contextMenus += seen.msg == WM_CONTEXTMENU;
            saw.keyMenus += seen.msg == WM_SYSCOMMAND && (seen.wParam & 0xFFF0) == SC_KEYMENU;
        }
    }
    return saw;
}

// One stroke of the key in the window that has the focus.
struct KeyOutcome {
    ClickOutcome press;  // from the press until the host's queue was quiet
    ClickOutcome after;  // what the repeat and the release brought, once the menu had closed
    HostSaw hostSaw;
};

// The key and its modifier go through the X server, as a real keyboard's do:
// the menu's window maps while the key is down, and a Wine that then finds a
// key down that the X server says is up sends a release of its own.
void KeyDown(WORD vk) {
    EXPECT_TRUE(host::XKeyDown(vk)) << "xdotool could not press the key";
}
void KeyUp(WORD vk) {
    EXPECT_TRUE(host::XKeyUp(vk)) << "xdotool could not release the key";
}

KeyOutcome StrokeKey(Key key, Stroke stroke, MenuScript menu = PressEscape) {
    const WORD vk = VirtualKey(key);
    const std::vector<WORD> modifiers = Modifiers(key);
    const auto releaseModifiers = [&] {
        for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) KeyUp(*it);
    };
    KeyOutcome outcome;
    {
        ClickSession session(std::move(menu));
        for (WORD modifier : modifiers) KeyDown(modifier);
        KeyDown(vk);
        if (stroke == Stroke::AtOnce) {
            KeyUp(vk);
            releaseModifiers();
        }
        outcome.press = session.Finish();
        outcome.hostSaw = WhatTheHostSaw(vk);
    }
    if (stroke != Stroke::AtOnce) {
        ClickSession session(PressEscape);
        if (stroke == Stroke::Repeating) KeyDown(vk);
        KeyUp(vk);
        releaseModifiers();
        outcome.after = session.Finish();
        outcome.hostSaw += WhatTheHostSaw(vk);
    }
    return outcome;
}

// The item at a point of the screen, -1 for none.
int ItemAt(HWND list, POINT pt) {
    LVHITTESTINFO hit = {};
    hit.pt = pt;
    ScreenToClient(list, &hit.pt);
    return static_cast<int>(SendMessageW(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
}

POINT ClientCorner(HWND list) {
    POINT pt = {0, 0};
    ClientToScreen(list, &pt);
    return pt;
}

bool AskedAsForAClick(const ClickOutcome& outcome, int listFlag) {
    const std::vector<std::string> expected = {"EDA_GetTempWindows", "EDA_GetAttachPaths", "EDA_ReleaseEdmaxBuffer"};
    std::vector<std::string> functions;
    for (const host::HostCall& call : outcome.calls) functions.push_back(call.function);
    return functions == expected && outcome.PathRequests() == std::vector<std::pair<int, int>>{{listFlag, 1}};
}

class MenuKeyOnList : public PluginHostWithQueueSpy {};

// The key brings the Explorer menu for the selected attachments, at the
// focused one, as a right-click there would; "Copy" puts exactly those on
// the clipboard, and the host sees nothing of the key.
TEST_F(MenuKeyOnList, BringsTheMenuForTheSelectionAtTheFocusedItem) {
    const struct {
        const char* name;
        Key key;
        std::vector<int> selected;
        int focused;
        bool focusByClick;  // else SetFocus
    } rows[] = {
        {"one attachment, focused by a click", Key::Apps, {2}, 2, true},
        {"two attachments", Key::Apps, {0, 2}, 2, false},
        {"Shift+F10, one attachment", Key::ShiftF10, {1}, 1, false},
        {"Shift+F10, two attachments, focused by a click", Key::ShiftF10, {0, 1}, 0, true},
        {"Ctrl+Shift with the context-menu key, two attachments", Key::CtrlShiftApps, {0, 2}, 2, false},
        {"Ctrl+Shift+F10, one attachment", Key::CtrlShiftF10, {1}, 1, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        host::SelectItems(List(), {});
        if (row.focusByClick) {
            for (int index : row.selected) {
                const bool add = index != row.selected.front();
                if (add) host::KeyDown(VK_CONTROL);
                host::LeftClick(host::ItemPoint(List(), index));
                if (add) host::KeyUp(VK_CONTROL);
                host::PumpUntilQuiet(50, 2000);
            }
            if (row.focused != row.selected.back()) FocusItem(List(), row.focused);
        } else {
            host::SelectItems(List(), row.selected);
            FocusItem(List(), row.focused);
        }
        ASSERT_EQ(host::SelectedItems(List()), row.selected);
        ASSERT_EQ(GetFocus(), List());
        host::EmptyClipboardNow();
        spy_->Clear();

        POINT menuPoint = {};
        const KeyOutcome stroke = StrokeKey(row.key, Stroke::AtOnce, AtMenuPoint(&menuPoint, Choose(L"Copy")));

        EXPECT_FALSE(stroke.press.watchdogFired);
        EXPECT_TRUE(AskedAsForAClick(stroke.press, 1));
        EXPECT_EQ(host::OutstandingTexts(), 0);
        EXPECT_EQ(stroke.press.menus, 1);
        EXPECT_EQ(stroke.press.menuOwner, Main());
        EXPECT_EQ(ItemAt(List(), menuPoint), row.focused) << "the menu is not at the focused item";
        EXPECT_EQ(host::ClipboardFiles(), Paths(row.selected));
        EXPECT_EQ(host::SelectedItems(List()), row.selected);
        EXPECT_GT(spy_->Count(VirtualKey(row.key) == VK_F10 ? WM_SYSKEYDOWN : WM_KEYDOWN, VirtualKey(row.key)), 0)
            << "the key never left the queue";
        EXPECT_EQ(stroke.hostSaw.keyMessages, 0);
        EXPECT_EQ(stroke.hostSaw.contextMenus, 0);
        EXPECT_EQ(stroke.hostSaw.keyMenus, 0);
    }
}

// What the taken key goes on to make is the plug-in's too, whenever it comes:
// the release, the repeats of a held key, and the WM_CONTEXTMENU that the
// system posts when the context-menu key's release leaves the queue once no
// menu is up.
TEST_F(MenuKeyOnList, WhatTheKeyGoesOnToMakeNeverReachesTheHost) {
    const struct {
        const char* name;
        Key key;
        Stroke stroke;
        bool systemPostsContextMenu;  // the release leaves the queue with no menu up
    } rows[] = {
        {"context-menu key, released at once", Key::Apps, Stroke::AtOnce, false},
        {"context-menu key, released after the menu", Key::Apps, Stroke::ReleasedAfter, true},
        {"context-menu key, held and repeating", Key::Apps, Stroke::Repeating, true},
        {"Shift+F10, released at once", Key::ShiftF10, Stroke::AtOnce, false},
        {"Shift+F10, released after the menu", Key::ShiftF10, Stroke::ReleasedAfter, false},
        {"Shift+F10, held and repeating", Key::ShiftF10, Stroke::Repeating, false},
        {"Ctrl+Shift with the context-menu key, released after the menu", Key::CtrlShiftApps, Stroke::ReleasedAfter,
         true},
        {"Ctrl+Shift+F10, held and repeating", Key::CtrlShiftF10, Stroke::Repeating, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        host::SelectItems(List(), {1});
        FocusItem(List(), 1);
        spy_->Clear();

        const KeyOutcome stroke = StrokeKey(row.key, row.stroke);

        EXPECT_FALSE(stroke.press.watchdogFired);
        EXPECT_FALSE(stroke.after.watchdogFired);
        EXPECT_EQ(stroke.press.menus, 1);
        EXPECT_TRUE(AskedAsForAClick(stroke.press, 1));
        EXPECT_EQ(stroke.after.menus, 0) << "the repeat or the release brought a second menu";
        EXPECT_TRUE(stroke.after.calls.empty());
        const WORD vk = VirtualKey(row.key);
        EXPECT_EQ(spy_->Count(WM_KEYUP, vk) + spy_->Count(WM_SYSKEYUP, vk), 1) << "the release never left the queue";
        if (row.systemPostsContextMenu) {
            EXPECT_EQ(spy_->Count(WM_CONTEXTMENU), 1) << "the system posted no WM_CONTEXTMENU";
        }
        EXPECT_EQ(stroke.hostSaw.keyMessages, 0);
        EXPECT_EQ(stroke.hostSaw.contextMenus, 0);
        EXPECT_EQ(stroke.hostSaw.keyMenus, 0);
    }
}

// A key the plug-in does not take goes on to the host untouched, the context
// menu it makes included; outside the lists, and with Shift or Alt, the host
// is not even asked.
TEST_F(MenuKeyOnList, KeysLeftToTheHost) {
    // A list-view of the host's that holds no attachments.
    const HWND otherList = CreateWindowExW(0, WC_LISTVIEWW, L"", WS_CHILD | WS_VISIBLE | LVS_REPORT, 0, 0, 120, 60,
                                           Main(), nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(otherList, nullptr);
    enum class Focus { List, MainWindow, OtherList };
    const struct {
        const char* name;
        Key key;
        Focus focus;
        std::vector<int> selected;
        // expected:
        int tempWindowCalls;
        int requests;
        bool contextMenuReachesHost;
    } rows[] = {
        {"Shift with the context-menu key", Key::ShiftApps, Focus::List, {1}, 0, 0, true},
        {"Alt with the context-menu key", Key::AltApps, Focus::List, {1}, 0, 0, false},
        {"focus in the main window", Key::Apps, Focus::MainWindow, {1}, 0, 0, true},
        {"focus in a list-view that is no attachment list", Key::Apps, Focus::OtherList, {1}, 1, 0, true},
        {"nothing selected, an item focused", Key::Apps, Focus::List, {}, 1, 1, true},
        {"Shift+F10, nothing selected", Key::ShiftF10, Focus::List, {}, 1, 1, true},
        {"Ctrl+Shift with the context-menu key, nothing selected", Key::CtrlShiftApps, Focus::List, {}, 1, 1, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        host::SelectItems(List(), row.selected);
        FocusItem(List(), 1);
        const HWND focus = row.focus == Focus::List ? List() : row.focus == Focus::MainWindow ? Main() : otherList;
        SetFocus(focus);
        ASSERT_EQ(GetFocus(), focus);
        spy_->Clear();

        const KeyOutcome stroke = StrokeKey(row.key, Stroke::AtOnce);

        EXPECT_FALSE(stroke.press.watchdogFired);
        EXPECT_EQ(stroke.press.menus, 0);
        EXPECT_EQ(stroke.press.Count("EDA_GetTempWindows"), row.tempWindowCalls);
        EXPECT_EQ(stroke.press.Count("EDA_GetAttachPaths"), row.requests);
        EXPECT_EQ(stroke.press.calls.size(), static_cast<size_t>(row.tempWindowCalls + 2 * row.requests))
            << "no other host function is called";
        EXPECT_TRUE(stroke.press.EachTextReleasedOnce());
        EXPECT_EQ(host::OutstandingTexts(), 0);
        if (focus != otherList) {
            EXPECT_EQ(stroke.hostSaw.keyMessages, 2) << "the host's window did not get the press and the release";
        }
        EXPECT_EQ(stroke.hostSaw.contextMenus > 0, row.contextMenuReachesHost);
        EXPECT_EQ(host::SelectedItems(List()), row.selected);
    }
    DestroyWindow(otherList);
}

// While the host has a temporary message window open, the key asks for the
// list it was pressed in, like a right-click: flag 1 for the main window's,
// 0 for the temporary window's; and the main window owns the menu.
class MenuKeyWithTempWindow : public PluginHostWithTempWindow {};

TEST_F(MenuKeyWithTempWindow, AsksForTheFocusedListAndTheMainWindowOwnsTheMenu) {
    const struct {
        const char* name;
        HWND list;
        int listFlag;
        std::vector<std::wstring> files;
    } rows[] = {{"the temporary window's list", TempList(), 0, Paths({1}, host::TempAttachmentPaths())},
                {"the main window's list", List(), 1, Paths({1})}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        host::SelectItems(List(), {1});
        host::SelectItems(TempList(), {1});
        FocusItem(row.list, 1);
        host::EmptyClipboardNow();

        const KeyOutcome stroke = StrokeKey(Key::Apps, Stroke::AtOnce, Choose(L"Copy"));

        EXPECT_FALSE(stroke.press.watchdogFired);
        EXPECT_TRUE(AskedAsForAClick(stroke.press, row.listFlag));
        EXPECT_EQ(stroke.press.menus, 1);
        EXPECT_EQ(stroke.press.menuOwner, Main());
        EXPECT_EQ(host::CountMainMessages(WM_INITMENUPOPUP), 0) << "the menu's messages went to the shell";
        EXPECT_EQ(host::ClipboardFiles(), row.files) << "the focused list's selection";
        EXPECT_EQ(stroke.hostSaw.keyMessages, 0);
        EXPECT_EQ(stroke.hostSaw.contextMenus, 0);
    }
}

// Where the menu comes up in a list longer than its window: at the focused
// item while it is in view, else at the first selected item in view, else at
// the list's top-left corner.
class MenuKeyInALongList : public PluginHost {
protected:
    static const int kItems = 40;
    void SetUp() override {
        std::vector<std::wstring> names;
        for (int i = 0; i < kItems; ++i) names.push_back(L"attachment " + std::to_wstring(i) + L".txt");
        ASSERT_TRUE(host::Start(names)) << "the stand-in host did not start";
        ASSERT_NE(host::LoadPlugin(), nullptr) << "the plug-in DLL did not load";
        host::PumpUntilQuiet(100, 2000);
    }
    // Scrolls whole rows, so that the item is the first one shown.
    static void ScrollToTop(int item) {
        SendMessageW(List(), LVM_ENSUREVISIBLE, 0, FALSE);
        RECT row = {};
        row.left = LVIR_BOUNDS;
        SendMessageW(List(), LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row));
        SendMessageW(List(), LVM_SCROLL, 0, item * (row.bottom - row.top));
        host::PumpUntilQuiet(50, 2000);
    }
};

TEST_F(MenuKeyInALongList, TheMenuComesUpAtTheFocusedOrFirstSelectedItemInView) {
    const int kCorner = -1;
    const int kEnd = kItems;  // scrolled as far down as the list goes
    const struct {
        const char* name;
        std::vector<int> selected;
        int focused;
        int topItem;  // the list scrolled to show it first
        int menuAt;   // the item under the menu's point, or the corner
    } rows[] = {
        {"focused item in view", {2, 5}, 5, 0, 5},
        {"focused item in view but not selected", {4}, 1, 0, 1},
        {"focused item out of view: the first selected item in view", {30, 4, 2}, 30, 0, 2},
        {"focused item just above the view, under the column header", {4, 7}, 4, 5, 7},
        {"neither the focused nor a selected item in view", {30, 31}, 30, 0, kCorner},
        {"scrolled down, the selection above the view", {0, 1}, 0, kEnd, kCorner},
        {"scrolled down, one selected item below the top", {0, kItems - 2}, 0, kEnd, kItems - 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        host::SelectItems(List(), row.selected);
        FocusItem(List(), row.focused);
        ScrollToTop(row.topItem);
        if (row.topItem != kEnd) {
            ASSERT_EQ(SendMessageW(List(), LVM_GETTOPINDEX, 0, 0), row.topItem);
        }

        POINT menuPoint = {};
        const KeyOutcome stroke = StrokeKey(Key::Apps, Stroke::AtOnce, AtMenuPoint(&menuPoint, PressEscape));

        EXPECT_FALSE(stroke.press.watchdogFired);
        ASSERT_EQ(stroke.press.menus, 1);
        if (row.menuAt == kCorner) {
            const POINT corner = ClientCorner(List());
            EXPECT_EQ(menuPoint.x, corner.x);
            EXPECT_EQ(menuPoint.y, corner.y);
        } else {
            EXPECT_EQ(ItemAt(List(), menuPoint), row.menuAt);
        }
    }
}

}  // namespace
}  // namespace e2e
