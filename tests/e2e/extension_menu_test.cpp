// The menus that shell extensions add, end to end: the built plug-in in the
// stand-in host, the host's attachment folder served by the test shell
// extension, real mouse and keyboard input under Wine. Each case checks what
// the extension was asked to do (which verb offset, on which items, for which
// window), what it was sent while the menu was up, and that the plug-in asked
// the host for its text and released it once.

#include <shlobj.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "extension_host.h"
#include "plugin_host.h"
#include "test_extension_client.h"

namespace e2e {
namespace {

using test_extension::Record;

// One step of a script on the open menu: runs on each WM_ENTERIDLE of the
// menu's loop (a timer keeps them coming) until it returns true.
using Step = std::function<bool()>;

struct ExtensionClick {
    ClickOutcome outcome;
    std::vector<host::MenuEntry> submenuBefore;  // of the submenu, as the menu first came up
    int stepsRun = 0;
};

// The popup window of the menu that is deepest: the submenu when one is open.
HWND DeepestMenuWindow() {
    HWND deepest = nullptr;
    for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT)) {
        wchar_t cls[16] = {};
        GetClassNameW(w, cls, 16);
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        if (lstrcmpW(cls, L"#32768") == 0 && IsWindowVisible(w) && pid == GetCurrentProcessId()) {
            deepest = w;  // z-order: the latest popup lies on top, so keep the first one
            break;
        }
    }
    return deepest;
}

HMENU DeepestMenu() {
    HWND window = DeepestMenuWindow();
    return window ? reinterpret_cast<HMENU>(SendMessageW(window, MN_GETHMENU, 0, 0)) : nullptr;
}

int PositionOf(HMENU menu, const std::wstring& plain) {
    const std::vector<host::MenuEntry> entries = host::MenuEntries(menu);
    for (size_t i = 0; i < entries.size(); ++i) {
        if (host::PlainText(entries[i].text) == plain) return static_cast<int>(i);
    }
    return -1;
}

HMENU SubmenuOf(HMENU menu, const std::wstring& plain) {
    const int at = PositionOf(menu, plain);
    return at < 0 ? nullptr : GetSubMenu(menu, at);
}

// Clicks the entry of the deepest open menu with the left button.
bool ClickEntry(const std::wstring& plain) {
    HMENU menu = DeepestMenu();
    const int at = PositionOf(menu, plain);
    RECT rc = {};
    if (at < 0 || !GetMenuItemRect(nullptr, menu, static_cast<UINT>(at), &rc)) return false;
    host::LeftClick({(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2});
    return true;
}

class ExtensionMenu : public PluginHostWithExtension {
protected:
    virtual bool PlainMenu() const { return false; }

    void SetUp() override {
        PluginHostWithExtension::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(test_extension::Client::ServeFolder(host::Folder(), PlainMenu()));
        extension_->ClearRecord();
    }
    void TearDown() override {
        PluginHost::TearDown();
        EXPECT_EQ(Ext().liveMenus, 0) << "a menu object of the extension was never released";
    }

    // A right-click at pt; the steps run one after the other on the open menu.
    static ExtensionClick Click(POINT pt, std::vector<Step> steps) {
        return ClickBy([pt] { host::RightClick(pt); }, std::move(steps));
    }
    // The same for any input that brings the menu.
    static ExtensionClick ClickBy(const std::function<void()>& input, std::vector<Step> steps) {
        ExtensionClick click;
        size_t next = 0;
        bool first = true;
        host::ClearCalls();
        host::ClearMessages();
        host::SetMenuIdleHandler([&] {
            if (first) {
                first = false;
                HMENU top = host::OpenMenu();
                click.outcome.entries = host::MenuEntries(top);
                if (HMENU sub = SubmenuOf(top, L"More")) click.submenuBefore = host::MenuEntries(sub);
            }
            if (next < steps.size() && steps[next]()) ++next;
            click.stepsRun = static_cast<int>(next);
        });
        const UINT_PTR kIdleTimer = 0x5B;
        SetTimer(Main(), kIdleTimer, 100, nullptr);
        {
            host::ModalWatchdog watchdog(kModalLimitMs);
            input();
            host::PumpUntil([&] { return host::CountMainMessages(WM_EXITMENULOOP) > 0 && !host::OpenMenuWindow(); },
                            kModalLimitMs + 2000);
            host::PumpUntilQuiet(250, kModalLimitMs);
            click.outcome.watchdogFired = watchdog.Fired();
        }
        KillTimer(Main(), kIdleTimer);
        host::SetMenuIdleHandler(nullptr);
        click.outcome.calls = host::Calls();
        for (const host::SeenMessage& seen : host::MainMessages()) click.outcome.menus += seen.msg == WM_ENTERMENULOOP;
        click.outcome.hostSawClick = host::CountListMessages(WM_RBUTTONDOWN) > 0;
        return click;
    }

    static Step Press(std::vector<WORD> keys) {
        return [keys] {
            for (WORD vk : keys) host::PressKey(vk);
            return true;
        };
    }
    static Step Press(WORD vk) { return Press(std::vector<WORD>{vk}); }
    // Once the submenu is open (and so filled), the action; the menu's loop
    // may not go idle again while the submenu is up, so both happen in one
    // idle.
    static Step InSubmenu(Step action) {
        return [action] {
            if (Ext().submenuFills == 0 || DeepestMenuWindow() == nullptr) return false;
            return action();
        };
    }
    static Step ClickOn(const std::wstring& plain) {
        return [plain] {
            EXPECT_TRUE(ClickEntry(plain)) << "no entry \"" << LowBytes(plain) << "\" in the open menu";
            return true;
        };
    }

    // The names of the attachments of the main list at those indices.
    static std::vector<std::wstring> Names(const std::vector<int>& indices) {
        std::vector<std::wstring> names;
        for (const std::wstring& path : Paths(indices)) names.push_back(path.substr(path.rfind(L'\\') + 1));
        return names;
    }
    static std::vector<std::wstring> ItemsOf(const test_extension::Invocation& seen) {
        std::vector<std::wstring> items;
        for (UINT i = 0; i < seen.itemCount && i < test_extension::kMaxItems; ++i) items.push_back(seen.items[i]);
        return items;
    }
    static void ExpectOneClickOfTheHost(const ExtensionClick& click) {
        EXPECT_FALSE(click.outcome.watchdogFired);
        EXPECT_EQ(click.outcome.menus, 1);
        EXPECT_EQ(click.outcome.Count("EDA_GetAttachPaths"), 1);
        EXPECT_TRUE(click.outcome.EachTextReleasedOnce());
        EXPECT_EQ(host::OutstandingTexts(), 0);
        EXPECT_FALSE(click.outcome.hostSawClick);
    }
};

TEST_F(ExtensionMenu, TheExtensionsEntriesAreInThePluginsMenu) {
    host::SelectItems(List(), {1});
    const ExtensionClick click = Click(host::ItemPoint(List(), 1), {Press(VK_ESCAPE)});
    ExpectOneClickOfTheHost(click);
    for (const wchar_t* entry : {L"Inspect", L"Wait a moment", L"More", L"Last entry"}) {
        EXPECT_TRUE(click.outcome.HasEntry(entry)) << LowBytes(entry);
    }
    EXPECT_EQ(Ext().queries, 1u);
    EXPECT_EQ(Ext().lastIdFirst, 1u);
    EXPECT_EQ(Ext().lastIdLast, 0x7FFFu);
    EXPECT_TRUE(click.submenuBefore.empty()) << "the submenu was filled before it opened";
    EXPECT_EQ(Ext().submenuFills, 0u);
    EXPECT_EQ(Ext().invocationCount, 0u) << "a dismissed menu carried out a command";
}

// The entries of the submenu exist only once it opens; choosing one makes the
// extension carry out exactly the verb offset it gave it, on the selected
// attachments in their order, for the host's main window.
TEST_F(ExtensionMenu, ASubmenuEntryIsCarriedOutWithItsOwnVerbOffset) {
    const struct {
        const char* name;
        std::vector<int> selected;
        std::vector<Step> steps;
        UINT offset;
    } rows[] = {
        {"keyboard: M, then S", {1}, {Press('M'), InSubmenu(Press('S'))}, test_extension::kSend},
        {"mouse: More, then Pack", {0, 2}, {ClickOn(L"More"), InSubmenu(ClickOn(L"Pack"))}, test_extension::kPack},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        extension_->ClearRecord();
        host::SelectItems(List(), row.selected);
        const ExtensionClick click = Click(host::ItemPoint(List(), row.selected[0]), row.steps);

        ExpectOneClickOfTheHost(click);
        EXPECT_EQ(click.stepsRun, 2);
        EXPECT_TRUE(click.submenuBefore.empty()) << "the submenu was filled before it opened";
        EXPECT_EQ(Ext().submenuFills, 1u);
        ASSERT_EQ(Ext().invocationCount, 1u);
        const test_extension::Invocation& seen = Ext().invocations[0];
        EXPECT_TRUE(seen.verbIsOffset);
        EXPECT_EQ(seen.verbOffset, row.offset);
        EXPECT_EQ(seen.command, row.offset);
        EXPECT_EQ(ItemsOf(seen), Names(row.selected));
        EXPECT_EQ(seen.hwnd, Main());
        EXPECT_EQ(seen.nShow, SW_SHOWNORMAL);
        EXPECT_EQ(seen.result, S_OK);
    }
}

TEST_F(ExtensionMenu, OwnerDrawnEntriesAreMeasuredAndDrawnAndTheirMnemonicWorks) {
    host::SelectItems(List(), {2});
    UINT drawnWhileUp[2] = {};
    const ExtensionClick click = Click(host::ItemPoint(List(), 2), {[&] {
                                           drawnWhileUp[0] = Ext().drawn[test_extension::kPainted];
                                           drawnWhileUp[1] = Ext().drawn[test_extension::kZebra];
                                           host::PressKey('Z');
                                           return true;
                                       }});
    ExpectOneClickOfTheHost(click);
    for (UINT offset : {test_extension::kPainted, test_extension::kZebra}) {
        EXPECT_GT(Ext().measured[offset], 0u) << "offset " << offset << " was not measured";
    }
    EXPECT_GT(drawnWhileUp[0], 0u) << "the painted entry was not drawn while the menu was up";
    EXPECT_GT(drawnWhileUp[1], 0u) << "the zebra entry was not drawn while the menu was up";
    EXPECT_GT(Ext().menuCharsExecuted, 0u) << "the extension never answered the mnemonic";
    ASSERT_EQ(Ext().invocationCount, 1u) << "typing the mnemonic carried out nothing";
    EXPECT_EQ(Ext().invocations[0].verbOffset, static_cast<UINT>(test_extension::kZebra));
    EXPECT_EQ(ItemsOf(Ext().invocations[0]), Names({2}));
}

// The menu gives the shell the identifiers 1 to 0x7FFF, as Explorer's own
// view does. Only those are commands, each invoked with its identifier less
// one; an entry that a handler numbered past the last identifier (or at 0)
// is carried out as nothing when it is chosen.
TEST_F(ExtensionMenu, OnlyTheIdentifiersGivenToTheShellAreInvoked) {
    const struct {
        UINT id;
        const wchar_t* entry;
        bool invoked;
        UINT offset;
    } rows[] = {
        {0, L"Stray 0x0000", false, 0},        {1, L"Inspect", true, 0},
        {0x7FFF, L"Last entry", true, 0x7FFE}, {0x8000, L"Stray 0x8000", false, 0},
        {0xFF00, L"Stray 0xFF00", false, 0},   {0xFFFF, L"Stray 0xFFFF", false, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE("identifier " + std::to_string(row.id));
        extension_->ClearRecord();
        const UINT strays[] = {0, 0x8000, 0xFF00, 0xFFFF};
        Ext().strayCount = 4;
        std::copy(std::begin(strays), std::end(strays), Ext().strayIds);
        host::SelectItems(List(), {0});
        const std::wstring entry = row.entry;
        const ExtensionClick click = Click(host::ItemPoint(List(), 0), {[entry] {
                                               if (!host::ChooseMenuEntry(entry)) {
                                                   ADD_FAILURE() << "no entry \"" << LowBytes(entry) << "\"";
                                                   host::PressKey(VK_ESCAPE);
                                               }
                                               return true;
                                           }});
        ExpectOneClickOfTheHost(click);
        EXPECT_EQ(Ext().lastIdFirst, 1u);
        EXPECT_EQ(Ext().lastIdLast, 0x7FFFu);
        bool atId = false;
        for (const host::MenuEntry& each : click.outcome.entries) {
            if (host::PlainText(each.text) == entry) atId = each.id == row.id;
        }
        EXPECT_TRUE(atId) << "the entry does not have the row's identifier";
        if (!row.invoked) {
            EXPECT_EQ(Ext().invocationCount, 0u) << "an identifier the shell was not given was carried out";
            continue;
        }
        ASSERT_EQ(Ext().invocationCount, 1u);
        EXPECT_TRUE(Ext().invocations[0].verbIsOffset);
        EXPECT_EQ(Ext().invocations[0].verbOffset, row.offset);
        EXPECT_EQ(Ext().invocations[0].command, row.offset);
        EXPECT_EQ(Ext().invocations[0].result, S_OK);
    }
}

// An extension that takes 600 identifiers, more than a menu of 256 had room
// for: the last entry of its submenu, chosen with the keys, is carried out
// with its own verb offset.
TEST_F(ExtensionMenu, AnExtensionWith600IdentifiersHasItsLastEntryCarriedOut) {
    Ext().manyEntries = TRUE;
    host::SelectItems(List(), {1});
    // N opens the submenu with its first entry selected; Up goes round to its last.
    const Step onTheLastOfMany = [] {
        HMENU deepest = DeepestMenu();
        if (deepest == nullptr ||
            GetMenuItemCount(deepest) != static_cast<int>(test_extension::kManyIds - test_extension::kFirstOfMany)) {
            return false;
        }
        host::PressKey(VK_UP);
        host::PressKey(VK_RETURN);
        return true;
    };
    const ExtensionClick click = Click(host::ItemPoint(List(), 1), {Press('N'), onTheLastOfMany});
    ExpectOneClickOfTheHost(click);
    EXPECT_EQ(click.stepsRun, 2) << "the submenu \"Many\" never opened";
    EXPECT_GE(Ext().lastOffsetUsed, test_extension::kLastOfMany) << "the extension did not get its 600 identifiers";
    ASSERT_EQ(Ext().invocationCount, 1u);
    EXPECT_EQ(Ext().invocations[0].verbOffset, test_extension::kLastOfMany);
    EXPECT_EQ(Ext().invocations[0].command, test_extension::kLastOfMany);
    EXPECT_EQ(Ext().invocations[0].result, S_OK);
}

// Ctrl+Shift asks the shell for the entries that Explorer shows only with
// Shift (CMF_EXTENDEDVERBS), by the mouse and by the keys; the entry that
// only they bring is there then, and works. Without Shift it is not there,
// and Shift alone leaves the click to the host.
TEST_F(ExtensionMenu, CtrlShiftBringsTheExtendedVerbs) {
    enum class Road { Right, CtrlShiftRight, ShiftRight, Apps, CtrlShiftApps, CtrlShiftF10 };
    const struct {
        const char* name;
        Road road;
        bool menu;      // the plug-in's menu comes
        bool extended;  // with the extended verbs
    } rows[] = {
        {"right-click", Road::Right, true, false},
        {"Ctrl+Shift+right-click", Road::CtrlShiftRight, true, true},
        {"Shift+right-click", Road::ShiftRight, false, false},
        {"context-menu key", Road::Apps, true, false},
        {"Ctrl+Shift with the context-menu key", Road::CtrlShiftApps, true, true},
        {"Ctrl+Shift+F10", Road::CtrlShiftF10, true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        extension_->ClearRecord();
        Ext().extendedEntry = TRUE;
        host::SelectItems(List(), {1});
        FocusItem(List(), 1);
        const Road road = row.road;
        const bool ctrlShift =
            road == Road::CtrlShiftRight || road == Road::CtrlShiftApps || road == Road::CtrlShiftF10;
        ClickSession session(row.extended ? Choose(L"Extended entry") : MenuScript(PressEscape));
        if (ctrlShift) host::KeyDown(VK_CONTROL);
        if (ctrlShift || road == Road::ShiftRight) host::KeyDown(VK_SHIFT);
        if (road == Road::Right || road == Road::CtrlShiftRight || road == Road::ShiftRight) {
            host::RightClick(host::ItemPoint(List(), 1));
        } else {
            host::PressKey(road == Road::CtrlShiftF10 ? VK_F10 : VK_APPS);
        }
        if (ctrlShift || road == Road::ShiftRight) host::KeyUp(VK_SHIFT);
        if (ctrlShift) host::KeyUp(VK_CONTROL);
        const ClickOutcome click = session.Finish();

        EXPECT_FALSE(click.watchdogFired);
        EXPECT_TRUE(click.EachTextReleasedOnce());
        EXPECT_EQ(host::OutstandingTexts(), 0);
        if (!row.menu) {
            EXPECT_EQ(click.menus, 0);
            EXPECT_TRUE(click.calls.empty()) << "the plug-in asked the host";
            EXPECT_TRUE(click.hostSawClick) << "the host did not get the click";
            EXPECT_EQ(Ext().queries, 0u);
            continue;
        }
        EXPECT_EQ(click.menus, 1);
        EXPECT_FALSE(click.hostSawClick);
        EXPECT_EQ(click.HasEntry(L"Extended entry"), row.extended);
        EXPECT_EQ((Ext().lastFlags & CMF_EXTENDEDVERBS) != 0, row.extended);
        EXPECT_NE(Ext().lastFlags & CMF_EXPLORE, 0u);
        if (row.extended) {
            ASSERT_EQ(Ext().invocationCount, 1u) << "the extended entry carried out nothing";
            EXPECT_EQ(Ext().invocations[0].verbOffset, static_cast<UINT>(test_extension::kExtended));
            EXPECT_EQ(Ext().invocations[0].result, S_OK);
        } else {
            EXPECT_EQ(Ext().invocationCount, 0u);
        }
    }
}

// Opening the submenu by keyboard and then cancelling the whole menu makes
// Wine's TrackPopupMenu return -2: that is no command.
TEST_F(ExtensionMenu, ASubmenuOpenedByKeyboardThenCancelledRunsNoCommand) {
    const struct {
        const char* name;
        std::vector<Step> steps;
    } rows[] = {
        {"M, then Escape twice", {Press('M'), InSubmenu(Press({VK_ESCAPE, VK_ESCAPE}))}},
        {"arrows down to More and Enter, then Alt",
         {Press({VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN}), InSubmenu(Press(VK_MENU))}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        extension_->ClearRecord();
        host::SelectItems(List(), {1});
        const ExtensionClick click = Click(host::ItemPoint(List(), 1), row.steps);
        ExpectOneClickOfTheHost(click);
        EXPECT_EQ(click.stepsRun, static_cast<int>(row.steps.size()));
        EXPECT_EQ(Ext().submenuFills, 1u);
        EXPECT_EQ(Ext().invocationCount, 0u) << "a cancelled menu carried out a command";
        EXPECT_EQ(Ext().liveMenus, 0);
    }
}

// The command runs a loop of its own inside InvokeCommand. A right-click on
// the list meanwhile starts no second menu and asks nothing of the host; the
// next right-click afterwards gets its menu and its command.
TEST_F(ExtensionMenu, WhileAModalCommandRunsARightClickStartsNoSecondMenu) {
    host::SelectItems(List(), {1});
    static int phase;
    static DWORD clickedAt;
    phase = 0;
    struct Timer {
        static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
            Record& ext = Ext();
            if (!ext.modalRunning) return;
            if (phase == 0) {
                phase = 1;
                host::RightClick(host::ItemPoint(List(), 2));
                clickedAt = GetTickCount();
            } else if (phase == 1 && (host::CountListMessages(WM_RBUTTONUP) > 0 || GetTickCount() - clickedAt > 3000)) {
                phase = 2;
                ext.endModal = TRUE;
            }
        }
    };
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, Timer::Tick);
    const ExtensionClick click = Click(host::ItemPoint(List(), 1), {Press('W')});
    KillTimer(nullptr, timer);

    EXPECT_FALSE(click.outcome.watchdogFired);
    EXPECT_EQ(phase, 2) << "the modal command never ran, or the right-click never arrived";
    EXPECT_EQ(Ext().modalRuns, 1u);
    EXPECT_EQ(click.outcome.menus, 1) << "a second menu came up";
    EXPECT_EQ(click.outcome.Count("EDA_GetAttachPaths"), 1) << "the nested right-click asked the host";
    EXPECT_EQ(click.outcome.calls.size(), 3u);
    EXPECT_TRUE(click.outcome.EachTextReleasedOnce());
    ASSERT_EQ(Ext().invocationCount, 1u);
    EXPECT_EQ(Ext().invocations[0].verbOffset, static_cast<UINT>(test_extension::kWait));

    extension_->ClearRecord();
    const ExtensionClick next = Click(host::ItemPoint(List(), 1), {Press('I')});
    ExpectOneClickOfTheHost(next);
    ASSERT_EQ(Ext().invocationCount, 1u) << "the right-click after the command carried out nothing";
    EXPECT_EQ(Ext().invocations[0].verbOffset, static_cast<UINT>(test_extension::kInspect));
}

// While the chosen command runs a loop of its own the host is usable, and a
// menu that the host opens then is its own: none of its messages reach the
// extension, and the host sees them all, WM_MENUSELECT included. The host's
// owner-drawn entry carries item data that the extension would take for one
// of its own entries.
TEST_F(ExtensionMenu, TheHostsOwnMenuDuringAModalCommandIsTheHosts) {
    host::SelectItems(List(), {1});
    struct Counts {
        UINT extension[4];  // WM_INITMENUPOPUP, WM_MENUCHAR, WM_MEASUREITEM, WM_DRAWITEM
        int host[5];        // the same, and WM_MENUSELECT
        static Counts Now() {
            const Record& ext = Ext();
            return {{ext.initMenuPopups, ext.menuChars, ext.measured[test_extension::kPainted],
                     ext.drawn[test_extension::kPainted]},
                    {host::CountMainMessages(WM_INITMENUPOPUP), host::CountMainMessages(WM_MENUCHAR),
                     host::CountMainMessages(WM_MEASUREITEM), host::CountMainMessages(WM_DRAWITEM),
                     host::CountMainMessages(WM_MENUSELECT)}};
        }
    };
    static int phase;
    static Counts before, after;
    phase = 0;
    struct Timer {
        static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
            if (!Ext().modalRunning || phase != 0) return;
            phase = 1;
            before = Counts::Now();
            HMENU menu = CreatePopupMenu();
            AppendMenuW(menu, MF_STRING, 1, L"&Reply");
            AppendMenuW(menu, MF_OWNERDRAW, 2,
                        reinterpret_cast<LPCWSTR>(
                            static_cast<ULONG_PTR>(test_extension::kOwnerDrawnTag | test_extension::kPainted)));
            const POINT at = Middle(Preview());
            TrackPopupMenu(menu, TPM_RETURNCMD, at.x, at.y, 0, Main(), nullptr);
            DestroyMenu(menu);
            after = Counts::Now();
            phase = 2;
            Ext().endModal = TRUE;
        }
    };
    // On the host's menu, drawn by the time its loop goes idle: Q, which no
    // entry has, then Down to an entry, then Escape.
    const Step onHostsMenu = [] {
        if (phase != 1) return false;
        host::PressKey('Q');
        host::PressKey(VK_DOWN);
        host::PressKey(VK_ESCAPE);
        return true;
    };
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, Timer::Tick);
    const ExtensionClick click = Click(host::ItemPoint(List(), 1), {Press('W'), onHostsMenu});
    KillTimer(nullptr, timer);

    EXPECT_FALSE(click.outcome.watchdogFired);
    ASSERT_EQ(phase, 2) << "the modal command never ran, or the host's menu never ended";
    EXPECT_EQ(click.stepsRun, 2) << "the host's menu never went idle";
    ASSERT_EQ(Ext().invocationCount, 1u);
    EXPECT_EQ(Ext().invocations[0].verbOffset, static_cast<UINT>(test_extension::kWait));
    const char* names[] = {"WM_INITMENUPOPUP", "WM_MENUCHAR", "WM_MEASUREITEM", "WM_DRAWITEM", "WM_MENUSELECT"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(after.extension[i], before.extension[i]) << names[i] << " of the host's menu reached the extension";
    }
    for (int i = 0; i < 5; ++i) {
        EXPECT_GT(after.host[i], before.host[i]) << names[i] << " of the host's menu did not reach the host";
    }
}

// The shell gives no menu object for the attachments, or one without a single
// entry: no menu can come up, so the host gets the right-click (or the
// context-menu key) and shows its own menu; the item that the plug-in
// selected for the click stays selected.
TEST_F(ExtensionMenu, WithNoMenuFromTheShellTheHostGetsTheClick) {
    const struct {
        const char* name;
        bool refuse;  // no menu object; else one that adds no entry
        bool key;     // the context-menu key, item 1 selected and focused
    } rows[] = {
        {"no menu object, right-click", true, false},
        {"a menu object without entries, right-click", false, false},
        {"no menu object, context-menu key", true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        extension_->ClearRecord();
        Ext().refuseMenus = row.refuse;
        Ext().emptyMenus = !row.refuse;
        host::SelectItems(List(), row.key ? std::vector<int>{1} : std::vector<int>{});
        if (row.key) FocusItem(List(), 1);

        ClickSession session(PressEscape);
        if (row.key) {
            host::PressKey(VK_APPS);
        } else {
            host::RightClick(host::ItemPoint(List(), 1));
        }
        const ClickOutcome click = session.Finish();
        Ext().refuseMenus = Ext().emptyMenus = FALSE;

        EXPECT_FALSE(click.watchdogFired);
        EXPECT_EQ(click.menus, 0);
        EXPECT_EQ(Ext().queries, row.refuse ? 0u : 1u) << "the shell's menu object was not asked as the row says";
        EXPECT_EQ(click.Count("EDA_GetAttachPaths"), 1);
        EXPECT_TRUE(click.EachTextReleasedOnce());
        EXPECT_EQ(host::OutstandingTexts(), 0);
        if (row.key) {
            EXPECT_GT(host::CountListMessages(WM_KEYDOWN), 0) << "the key was lost";
            EXPECT_GT(host::CountListMessages(WM_CONTEXTMENU), 0) << "the key's context menu was lost";
        } else {
            EXPECT_TRUE(click.hostSawClick) << "the right-click was lost";
        }
        EXPECT_EQ(host::SelectedItems(List()), std::vector<int>{1});
        EXPECT_EQ(Ext().liveMenus, 0);
    }
}

// In a host that keeps OLE initialised for itself (the stand-in host does, as
// the mail client does), the attachments' folder is let go with the click all
// the same: none of the extension's folders outlives the click, dismissed or
// carried out, so none can outlive the host's own OleUninitialize.
TEST_F(ExtensionMenu, TheFolderIsReleasedWithTheClickInAHostWithItsOwnOle) {
    const struct {
        const char* name;
        Step step;
        UINT invocations;
    } rows[] = {{"menu dismissed", Press(VK_ESCAPE), 0}, {"entry chosen", Press('I'), 1}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        extension_->ClearRecord();
        host::SelectItems(List(), {0, 2});
        LONG foldersWhileUp = 0;
        const ExtensionClick click = Click(host::ItemPoint(List(), 0), {[&] {
                                               foldersWhileUp = Ext().liveFolders;
                                               return row.step();
                                           }});

        ExpectOneClickOfTheHost(click);
        EXPECT_EQ(Ext().invocationCount, row.invocations);
        EXPECT_GT(foldersWhileUp, 0) << "the extension's folder did not serve the menu";
        EXPECT_EQ(Ext().liveFolders, 0) << "the extension's folder outlived the click";
        EXPECT_EQ(Ext().liveMenus, 0);
    }
}

// A menu object that answers IContextMenu alone: its menu is shown and a
// chosen entry is carried out all the same.
class PlainExtensionMenu : public ExtensionMenu {
protected:
    bool PlainMenu() const override { return true; }
};

TEST_F(PlainExtensionMenu, ShowsItsMenuAndCarriesOutAChosenEntry) {
    host::SelectItems(List(), {0, 1});
    const ExtensionClick click = Click(host::ItemPoint(List(), 0), {Press('I')});
    ExpectOneClickOfTheHost(click);
    EXPECT_TRUE(click.outcome.HasEntry(L"Inspect"));
    EXPECT_FALSE(click.outcome.HasEntry(L"More")) << "the handler with IContextMenu alone offers no submenu";
    ASSERT_EQ(Ext().invocationCount, 1u);
    const test_extension::Invocation& seen = Ext().invocations[0];
    EXPECT_TRUE(seen.plainMenu);
    EXPECT_EQ(seen.verbOffset, static_cast<UINT>(test_extension::kInspect));
    EXPECT_EQ(ItemsOf(seen), Names({0, 1}));
    EXPECT_EQ(seen.hwnd, Main());
    EXPECT_EQ(Ext().initMenuPopups + Ext().menuChars, 0u) << "messages reached a handler that has no IContextMenu2";
}

}  // namespace
}  // namespace e2e
