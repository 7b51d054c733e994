// The cases of a right-click, a key, a double-click, the focus, an unload
// and the faults of the host's input, each run on both roads in a 64-bit
// prefix: the plug-in beside the menu server (the server's menu) and the same
// plug-in in a folder of its own (the in-process menu). The stand-in host's
// own context menu is on, as the real client has it, so any right-click or
// menu key that reaches its lists brings that menu up beside ours.

#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "double_click_time.h"
#include "server_test_support.h"
#include "stand_in_host.h"
#include "ui_driver.h"

namespace e2e {
namespace {

enum class Road { InProcess, Server };

const char* NameOf(Road road) {
    return road == Road::Server ? "server" : "in-process";
}

// What became of one input.
struct Seen {
    bool explorerMenu = false;  // the road's Explorer menu came up
    bool otherRoadsMenu = false;
    bool hostMenu = false;      // the host's own menu came up
    bool hostSawInput = false;  // the press or the key reached a procedure of the host
    int contextMenus = 0;       // WM_CONTEXTMENU that reached the host's windows
    int requests = 0;           // EDA_GetAttachPaths
    bool textReleasedOnce = true;
};

bool HostSawInput() {
    const UINT inputs[] = {WM_RBUTTONDOWN, WM_RBUTTONDBLCLK, WM_KEYDOWN, WM_SYSKEYDOWN};
    for (UINT msg : inputs) {
        if (msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN) {
            for (const host::SeenMessage& seen : host::ListMessages()) {
                if (seen.msg == msg && (seen.wParam == VK_APPS || seen.wParam == VK_F10)) return true;
            }
            continue;
        }
        if (host::CountListMessages(msg) > 0 || host::CountMainMessages(msg) > 0) return true;
    }
    return false;
}

DWORD ProcessOf(HWND window) {
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    return processId;
}

// Gives the input, and once a menu is up presses menuKey on it (Escape, or
// an entry's mnemonic); the host's own menu is closed with Escape. Then waits
// for the host's thread to go quiet.
Seen Drive(Road road, const std::function<void()>& input, WORD menuKey = VK_ESCAPE,
           const std::function<void()>& whileUp = nullptr) {
    host::ClearCalls();
    host::ClearMessages();
    Seen seen;
    bool hostThreadMenu = false;
    host::SetMenuIdleHandler([&] {
        if (hostThreadMenu) return;
        hostThreadMenu = true;
        bool own = false;
        for (const host::MenuEntry& entry : host::MenuEntries(host::OpenMenu())) {
            own |= host::PlainText(entry.text) == L"Open (the host's own menu)";
        }
        if (own) {
            seen.hostMenu = true;
        } else {
            (road == Road::InProcess ? seen.explorerMenu : seen.otherRoadsMenu) = true;
        }
        if (!own && whileUp) whileUp();
        if (host::OpenMenuWindow() != nullptr) host::PressKey(own ? VK_ESCAPE : menuKey);
    });
    {
        const host::ModalWatchdog watchdog(8000);
        input();
        HWND serverMenu = nullptr;
        host::PumpUntil(
            [&] {
                serverMenu = host::OtherProcessMenuWindow();
                return hostThreadMenu || serverMenu != nullptr;
            },
            3000);
        if (serverMenu != nullptr) {
            (road == Road::Server ? seen.explorerMenu : seen.otherRoadsMenu) = true;
            // Keys go to the thread in front: the server's, once its menu is.
            EXPECT_NE(server_test::MenuWindowOf(ProcessOf(serverMenu)), nullptr) << "the server's menu is not in front";
            if (whileUp) whileUp();
            if (host::OtherProcessMenuWindow() != nullptr) host::PressKey(menuKey);
            EXPECT_TRUE(host::PumpUntil([] { return host::OtherProcessMenuWindow() == nullptr; }, 3000))
                << "the server's menu stays up";
        }
        host::PumpUntilQuiet(250, 4000);
    }
    host::SetMenuIdleHandler(nullptr);
    seen.hostSawInput = HostSawInput();
    seen.contextMenus = host::CountListMessages(WM_CONTEXTMENU) + host::CountMainMessages(WM_CONTEXTMENU);
    int outstanding = 0;
    for (const host::HostCall& call : host::Calls()) {
        if (call.function == "EDA_GetAttachPaths") {
            ++seen.requests;
            ++outstanding;
        } else if (call.function == "EDA_ReleaseEdmaxBuffer") {
            --outstanding;
        } else if (outstanding != 0) {
            seen.textReleasedOnce = false;  // something else asked of the host while it held a text
        }
        if (outstanding < 0 || outstanding > 1) seen.textReleasedOnce = false;
    }
    seen.textReleasedOnce = seen.textReleasedOnce && outstanding == 0;
    return seen;
}

using host::DoubleClickTime;

// The plug-in beside the server, and a copy of it in a folder of its own,
// without the server.
class BothRoads : public testing::TestWithParam<Road> {
protected:
    static void SetUpTestSuite() { alone_ = host::CopyPluginAlone(); }
    static void TearDownTestSuite() { host::RemovePluginAlone(alone_); }
    void SetUp() override {
        ASSERT_FALSE(alone_.empty()) << "the plug-in was not copied into a folder of its own";
        ASSERT_TRUE(host::Start({L"alpha.txt", L"beta notes.txt", L"gamma.dat"}));
        host::SetOwnMenu(true);
        ASSERT_NE(host::LoadPlugin(PluginPath()), nullptr);
        host::PumpUntilQuiet(100, 2000);
        host::EmptyClipboardNow();
    }
    void TearDown() override { host::Stop(); }

    static std::wstring PluginPath() { return GetParam() == Road::Server ? host::DefaultPluginPath() : alone_; }
    static HWND List() { return host::GetWindows().attachList; }

    static std::wstring alone_;  // the plug-in's copy, without the server
};
std::wstring BothRoads::alone_;

enum class Outcome {
    TheMenu,        // the road's Explorer menu, and nothing of the input reaches the host
    TheHostsClick,  // no Explorer menu: the host gets the input, and its own menu comes
};

void PressShiftF10() {
    host::KeyDown(VK_SHIFT);
    host::PressKey(VK_F10);
    host::KeyUp(VK_SHIFT);
}

TEST_P(BothRoads, EachCaseEndsAsOnTheOtherRoad) {
    const Road road = GetParam();
    const HWND list = List();
    struct Row {
        const char* name;
        std::vector<int> selected;  // before the input
        std::function<void()> prepare;
        std::function<void()> input;
        WORD menuKey;  // pressed on the Explorer menu
        Outcome outcome;
        std::optional<std::vector<int>> selectedAfter;
        std::function<void()> check;  // anything else the case must show; null for nothing
    };
    const auto rightClick = [list](int index, bool shift = false) {
        return [list, index, shift] { host::RightClick(host::ItemPoint(list, index), shift); };
    };
    const Row rows[] = {
        {"right-click on the selected attachment",
         {1},
         nullptr,
         rightClick(1),
         VK_ESCAPE,
         Outcome::TheMenu,
         std::vector<int>{1},
         nullptr},
        {"right-click on an attachment, nothing selected: it is selected",
         {},
         nullptr,
         rightClick(2),
         VK_ESCAPE,
         Outcome::TheMenu,
         std::vector<int>{2},
         nullptr},
        {"right-click on empty list space, nothing selected",
         {},
         nullptr,
         [list] { host::RightClick(host::EmptyListPoint(list)); },
         VK_ESCAPE,
         Outcome::TheHostsClick,
         std::nullopt,
         nullptr},
        {"Shift+right-click on an attachment",
         {1},
         nullptr,
         rightClick(1, true),
         VK_ESCAPE,
         Outcome::TheHostsClick,
         std::nullopt,
         nullptr},
        {"the menu key on the list",
         {1},
         nullptr,
         [] { host::PressKey(VK_APPS); },
         VK_ESCAPE,
         Outcome::TheMenu,
         std::vector<int>{1},
         nullptr},
        {"Shift+F10 on the list",
         {0},
         nullptr,
         PressShiftF10,
         VK_ESCAPE,
         Outcome::TheMenu,
         std::vector<int>{0},
         nullptr},
        {"a second right-click at once after the first menu's Escape, as a double-click",
         {1},
         [road, list] {
             const Seen first = Drive(road, [list] { host::RightClick(host::ItemPoint(list, 1)); });
             EXPECT_TRUE(first.explorerMenu) << "the first click";
         },
         [list] { host::RightClickAtOnce(host::ItemPoint(list, 1)); },
         VK_ESCAPE,
         Outcome::TheMenu,
         std::vector<int>{1},
         nullptr},
        {"Copy chosen in the menu",
         {0, 2},
         nullptr,
         rightClick(2),
         'C',
         Outcome::TheMenu,
         std::vector<int>{0, 2},
         [] {
             const std::vector<std::wstring> all = host::AttachmentPaths();
             EXPECT_TRUE(host::PumpUntil(
                 [&] {
                     return host::ClipboardFiles() == std::vector<std::wstring>{all[0], all[2]};
                 },
                 3000))
                 << "the clipboard does not hold the two files";
         }},
        {"the attachment's file gone since the host listed it",
         {1},
         [] { ASSERT_TRUE(DeleteFileW(host::AttachmentPaths()[1].c_str())); },
         rightClick(1),
         VK_ESCAPE,
         Outcome::TheHostsClick,
         std::nullopt,
         nullptr},
        {"the host hands out no text, before and after selecting",
         {},
         [] {
             host::ScriptedAnswers().assign({std::string(), std::string()});
         },
         rightClick(0),
         VK_ESCAPE,
         Outcome::TheHostsClick,
         std::nullopt,
         nullptr},
        {"after an unload and a new load",
         {0},
         [] {
             host::UnloadPlugin();
             host::PumpUntilQuiet(100, 2000);
             ASSERT_NE(host::LoadPlugin(PluginPath()), nullptr);
             host::PumpUntilQuiet(100, 2000);
         },
         rightClick(0),
         VK_ESCAPE,
         Outcome::TheMenu,
         std::vector<int>{0},
         nullptr},
    };
    const DoubleClickTime longer(5000);
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(NameOf(road)) + ": " + row.name);
        host::SelectItems(list, row.selected);
        SetFocus(list);
        host::PumpUntilQuiet(50, 2000);
        if (row.prepare) row.prepare();
        ASSERT_FALSE(testing::Test::HasFatalFailure());
        const Seen seen = Drive(road, row.input, row.menuKey);
        EXPECT_FALSE(seen.otherRoadsMenu) << "the other road's menu came";
        EXPECT_TRUE(seen.textReleasedOnce);
        EXPECT_EQ(host::OutstandingTexts(), 0);
        if (row.outcome == Outcome::TheMenu) {
            EXPECT_TRUE(seen.explorerMenu);
            EXPECT_FALSE(seen.hostMenu) << "the host's own menu came beside ours";
            EXPECT_FALSE(seen.hostSawInput);
            EXPECT_EQ(seen.contextMenus, 0);
            EXPECT_EQ(seen.requests, 1);
            // As the menu leaves them: the host in front, the focus back on
            // the list, so that the next menu key works.
            EXPECT_TRUE(host::PumpUntil([] { return GetForegroundWindow() == host::GetWindows().main; }, 3000))
                << "the foreground is " << GetForegroundWindow();
            EXPECT_TRUE(host::PumpUntil([list] { return GetFocus() == list; }, 3000))
                << "the focus is on " << GetFocus();
        } else {
            EXPECT_FALSE(seen.explorerMenu);
            EXPECT_TRUE(seen.hostSawInput);
            EXPECT_TRUE(seen.hostMenu) << "the host's own menu did not come";
        }
        if (row.selectedAfter) {
            EXPECT_EQ(host::SelectedItems(list), *row.selectedAfter);
        }
        if (row.check) row.check();
        host::ScriptedAnswers().clear();
    }
}

// The message window's list: its menu too is owned by the main window, the
// files are the message window's, and its command is carried out even when
// the window has closed under the menu.
TEST_P(BothRoads, TheMessageWindowsListGetsTheMenuForItsFiles) {
    const struct {
        const char* name;
        bool closes;  // the message window, while the menu is up
    } rows[] = {{"the window stays", false}, {"the window closes under the menu", true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(NameOf(GetParam())) + ": " + row.name);
        host::EmptyClipboardNow();
        ASSERT_TRUE(host::OpenTempWindow({L"delta.txt", L"epsilon.txt"}));
        host::PumpUntilQuiet(100, 2000);
        const HWND list = host::GetWindows().tempAttachList;
        const std::wstring file = host::TempAttachmentPaths()[1];
        host::SelectItems(list, {1});
        const auto close = [] { host::DestroyWithoutHiding(host::GetWindows().temp); };
        const Seen seen = Drive(
            GetParam(), [list] { host::RightClick(host::ItemPoint(list, 1)); }, 'C',
            row.closes ? std::function<void()>(close) : nullptr);
        EXPECT_TRUE(seen.explorerMenu);
        EXPECT_FALSE(seen.hostMenu || seen.otherRoadsMenu || seen.hostSawInput);
        EXPECT_TRUE(seen.textReleasedOnce);
        EXPECT_TRUE(host::PumpUntil([&] { return host::ClipboardFiles() == std::vector<std::wstring>{file}; }, 3000))
            << "the clipboard does not hold the message window's file";
        host::CloseTempWindow();
    }
}

// The host's manager unloads the plug-in from a timer while its menu is up:
// the host goes on, nothing of the plug-in stays loaded, and loaded again it
// gives the menu.
TEST_P(BothRoads, AnUnloadWhileTheMenuIsUpLeavesTheHostWhole) {
    const Road road = GetParam();
    const HWND list = List();
    host::SelectItems(list, {0});
    bool unloaded = false;
    host::SetUnloadAction([&] {
        const HMODULE plugin = host::Plugin();
        host::UnloadPlugin();
        // In process the timer comes inside the menu's loop, under the hook,
        // whose call Wine's user32 holds a reference of the module for.
        if (road == Road::InProcess) FreeLibrary(plugin);
        unloaded = true;
    });
    const Seen seen = Drive(
        road,
        [list] {
            host::RightClick(host::ItemPoint(list, 0));
            host::UnloadPluginLater(300);
        },
        VK_ESCAPE, [&] { host::PumpUntil([&] { return unloaded; }, 3000); });
    host::SetUnloadAction(nullptr);
    EXPECT_TRUE(seen.explorerMenu);
    EXPECT_TRUE(unloaded) << "the host's manager never ran";
    EXPECT_EQ(host::Plugin(), nullptr);
    EXPECT_EQ(GetModuleHandleW(L"quillobrante.dll"), nullptr) << "the plug-in stays loaded";
    DWORD_PTR answer = 0;
    EXPECT_NE(SendMessageTimeoutW(host::GetWindows().main, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000, &answer), 0);
    ASSERT_NE(host::LoadPlugin(PluginPath()), nullptr);
    host::PumpUntilQuiet(100, 2000);
    const Seen again = Drive(road, [list] { host::RightClick(host::ItemPoint(list, 0)); });
    EXPECT_TRUE(again.explorerMenu) << "loaded again";
    EXPECT_FALSE(again.hostMenu || again.otherRoadsMenu);
}

INSTANTIATE_TEST_SUITE_P(Roads, BothRoads, testing::Values(Road::InProcess, Road::Server),
                         [](const testing::TestParamInfo<Road>& info) {
                             return std::string(info.param == Road::Server ? "Server" : "InProcess");
                         });

}  // namespace
}  // namespace e2e
