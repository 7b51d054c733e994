// Right-clicks in the stand-in host with the built plug-in loaded, in a
// 64-bit Wine prefix: the menu comes from the menu server beside the DLL,
// the host never sees the click, and a server that fails costs the click
// (the host's own menu) but never loads the extension into the host. Without
// the server beside the DLL the menu is the in-process one, as before.

#include <windows.h>
#include <tlhelp32.h>

#include <set>
#include <string>
#include <vector>

#include "import_patch.h"
#include "plugin_host.h"
#include "server_test_support.h"
#include "test_extension_client.h"
#include "ui_driver.h"

namespace e2e {
namespace {

// The popup menu of another process (the server's) once it is up, or null.
HWND ServerMenuWindow(DWORD withinMs = 3000) {
    HWND found = nullptr;
    host::PumpUntil(
        [&] {
            found = host::OtherProcessMenuWindow();
            return found != nullptr;
        },
        withinMs);
    return found;
}

bool ServerMenuGone() {
    return host::PumpUntil([] { return host::OtherProcessMenuWindow() == nullptr; }, 3000);
}

// The processes of the menu server's program running now.
std::set<DWORD> ServerProcesses() {
    std::set<DWORD> found;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return found;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (lstrcmpiW(entry.szExeFile, L"quillobrante64.exe") == 0) found.insert(entry.th32ProcessID);
    }
    CloseHandle(snapshot);
    return found;
}

DWORD ProcessOf(HWND window) {
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    return processId;
}

// Whether the process ends within ms milliseconds; its exit code in *code.
bool EndsWithin(DWORD processId, DWORD ms, DWORD* code = nullptr) {
    const HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    if (process == nullptr) return true;
    const bool ended = host::PumpUntil([&] { return WaitForSingleObject(process, 0) == WAIT_OBJECT_0; }, ms);
    if (ended && code != nullptr) GetExitCodeProcess(process, code);
    CloseHandle(process);
    return ended;
}

// What the host saw of one right-click on an item, the server's menu closed
// with Escape if it came.
struct ServedClick {
    bool serverMenu = false;
    bool inProcessMenu = false;
    bool hostMenu = false;  // the host's own context menu came up
    bool hostSawClick = false;
    int contextMenus = 0;  // WM_CONTEXTMENU that reached the host's windows
    // Each request for the text released once, with nothing else asked of the
    // host in between (the fixture's check).
    bool textReleasedOnce = false;
};

// The menus of the host's thread, as they come up: the host's own (the
// stand-in host's menu has one entry of its own) or the plug-in's in-process
// one; each is closed at once.
void WatchHostThreadMenus(ServedClick* click) {
    host::SetMenuIdleHandler([click] {
        bool own = false;
        for (const host::MenuEntry& entry : host::MenuEntries(host::OpenMenu())) {
            own |= host::PlainText(entry.text) == L"Open (the host's own menu)";
        }
        (own ? click->hostMenu : click->inProcessMenu) = true;
        host::PressKey(VK_ESCAPE);
    });
}

// What reached the host of the click, once it is over.
void NoteWhatTheHostSaw(ServedClick* click) {
    host::SetMenuIdleHandler(nullptr);
    click->hostSawClick = host::CountListMessages(WM_RBUTTONDOWN) > 0 || host::CountMainMessages(WM_RBUTTONDOWN) > 0 ||
                          host::CountListMessages(WM_RBUTTONDBLCLK) > 0;
    click->contextMenus = host::CountListMessages(WM_CONTEXTMENU) + host::CountMainMessages(WM_CONTEXTMENU);
}

ServedClick RightClickItem(int index) {
    host::ClearCalls();
    host::ClearMessages();
    const HWND list = host::GetWindows().attachList;
    host::SelectItems(list, {index});
    ServedClick click;
    WatchHostThreadMenus(&click);
    host::RightClick(host::ItemPoint(list, index));
    click.serverMenu = ServerMenuWindow() != nullptr;
    if (click.serverMenu) {
        host::PressKey(VK_ESCAPE);
        EXPECT_TRUE(ServerMenuGone());
    }
    host::PumpUntilQuiet(250, 4000);
    NoteWhatTheHostSaw(&click);
    click.textReleasedOnce = EachTextReleasedOnce(host::Calls());
    return click;
}

// The host's attachments lie in a folder of the test extension, registered
// for both views: the host's 32-bit process finds the files, and the
// server's 64-bit process gets the 64-bit extension's menu for them.
class ServerClick : public testing::Test {
protected:
    static void SetUpTestSuite() {
        extension64_ = new server_test::Extension64Folder();
        extension32_ = new test_extension::Client();
    }
    static void TearDownTestSuite() {
        // The 32-bit classes go again: the lane's prefix serves other tests
        // after this one, some of which need the 64-bit ones alone.
        extension32_->Unregister();
        delete extension32_;
        delete extension64_;
    }
    void SetUp() override {
        ASSERT_TRUE(extension64_->Registered() && extension32_->Ok());
        ASSERT_TRUE(host::Start({L"alpha.txt", L"crash-query.txt", L"hang-query.txt", L"hang-draw.txt",
                                 L"hang-invoke.txt", L"slow-invoke.txt"}));
        // As the real host has it: its own context menu comes for any
        // WM_CONTEXTMENU that reaches its lists.
        host::SetOwnMenu(true);
        ASSERT_TRUE(test_extension::Client::ServeFolder(host::Folder()));
        ASSERT_NE(host::LoadPlugin(PluginPath()), nullptr);
        host::PumpUntilQuiet(100, 2000);
    }
    void TearDown() override { host::Stop(); }
    virtual std::wstring PluginPath() const { return host::DefaultPluginPath(); }

    static server_test::Extension64Folder* extension64_;
    static test_extension::Client* extension32_;
};
server_test::Extension64Folder* ServerClick::extension64_ = nullptr;
test_extension::Client* ServerClick::extension32_ = nullptr;

TEST_F(ServerClick, TheMenuComesFromTheServer) {
    for (int round = 0; round < 2; ++round) {
        const ServedClick click = RightClickItem(0);
        EXPECT_TRUE(click.serverMenu) << "round " << round;
        EXPECT_FALSE(click.inProcessMenu) << "round " << round;
        EXPECT_FALSE(click.hostSawClick) << "round " << round;
        EXPECT_FALSE(click.hostMenu) << "round " << round << ": the host's own menu beside the server's";
        EXPECT_EQ(click.contextMenus, 0) << "round " << round;
        EXPECT_TRUE(click.textReleasedOnce) << "round " << round;
    }
}

// A server that crashes or hangs: the click is the host's, the in-process
// menu never comes (it would load the faulty extension into the host), and
// the next click gets the server's menu again.
TEST_F(ServerClick, AFailingServerLeavesTheClickToTheHost) {
    for (int index : {1, 2}) {
        const ServedClick failed = RightClickItem(index);
        EXPECT_FALSE(failed.serverMenu) << "item " << index;
        EXPECT_FALSE(failed.inProcessMenu) << "item " << index;
        EXPECT_TRUE(failed.hostSawClick) << "item " << index;
        EXPECT_TRUE(failed.hostMenu) << "item " << index;
        EXPECT_TRUE(failed.textReleasedOnce) << "item " << index;
        const ServedClick next = RightClickItem(0);
        EXPECT_TRUE(next.serverMenu) << "after item " << index;
    }
}

// A server killed while its menu is up leaves the foreground nobody's: the
// client's window takes it back, keeps answering, and the next click gets a
// new server's menu.
TEST_F(ServerClick, AServerKilledWithItsMenuUpGivesTheForegroundBack) {
    const HWND main = host::GetWindows().main;
    const HWND list = host::GetWindows().attachList;
    host::SelectItems(list, {0});
    host::RightClick(host::ItemPoint(list, 0));
    const HWND menu = ServerMenuWindow();
    ASSERT_NE(menu, nullptr);
    DWORD serverId = 0;
    GetWindowThreadProcessId(menu, &serverId);
    const HANDLE server = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, serverId);
    ASSERT_NE(server, nullptr);
    ASSERT_TRUE(TerminateProcess(server, 1));
    EXPECT_EQ(WaitForSingleObject(server, 3000), WAIT_OBJECT_0);
    CloseHandle(server);
    EXPECT_TRUE(host::PumpUntil([&] { return GetForegroundWindow() == main; }, 3000))
        << "the foreground is " << GetForegroundWindow();
    DWORD_PTR answer = 0;
    EXPECT_NE(SendMessageTimeoutW(main, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000, &answer), 0);
    host::PumpUntilQuiet(250, 4000);
    EXPECT_TRUE(RightClickItem(0).serverMenu);
}

// The pointer on its way to the first click starts the server: it runs
// before the first right-click, and that click's menu comes from it.
TEST_F(ServerClick, TheServerStartsBeforeTheFirstClick) {
    // Loaded afresh with the pointer away from the lists: no server yet.
    host::UnloadPlugin();
    RECT main = {};
    GetWindowRect(host::GetWindows().main, &main);
    host::MoveCursor({main.right + 50, main.bottom + 50});
    host::PumpUntilQuiet(100, 2000);
    const std::set<DWORD> before = ServerProcesses();
    ASSERT_NE(host::LoadPlugin(PluginPath()), nullptr);
    host::PumpUntilQuiet(100, 2000);
    // The unloaded plug-in's server may still be ending: only a new one counts.
    for (DWORD id : ServerProcesses()) {
        EXPECT_EQ(before.count(id), 1u) << "a server started with the pointer away from the lists";
    }
    const HWND list = host::GetWindows().attachList;
    host::MoveCursor(host::ItemPoint(list, 0));
    std::set<DWORD> started;
    EXPECT_TRUE(host::PumpUntil(
        [&] {
            started.clear();
            for (DWORD id : ServerProcesses()) {
                if (before.count(id) == 0) started.insert(id);
            }
            return !started.empty();
        },
        2000))
        << "no server started ahead";
    host::SelectItems(list, {0});
    host::RightClick(host::ItemPoint(list, 0));
    const HWND menu = ServerMenuWindow();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(started.count(ProcessOf(menu)), 1u) << "the menu came from another server";
    host::PressKey(VK_ESCAPE);
    EXPECT_TRUE(ServerMenuGone());
}

// Once the server's menu has gone, the keyboard focus is where the click
// found it, as with the in-process menu: the next menu key works.
TEST_F(ServerClick, TheFocusComesBackToTheList) {
    const HWND list = host::GetWindows().attachList;
    SetFocus(list);
    ASSERT_EQ(GetFocus(), list);
    ASSERT_TRUE(RightClickItem(0).serverMenu);
    EXPECT_TRUE(host::PumpUntil([&] { return GetFocus() == list; }, 3000)) << "the focus is on " << GetFocus();
}

// A quick second right-click, as a double-click or not, once the server's
// menu has gone (closed with Escape) and before, or once, the server has told
// it: the server's menu comes again, and nothing reaches the host. (A press
// made while the server's menu is up goes to that menu's loop, not to the
// host's thread; one that reaches the host while the first menu is still
// coming up is the road's test: server_connection_test.)
TEST_F(ServerClick, ASecondRightClickBringsTheServersMenuAgain) {
    const HWND list = host::GetWindows().attachList;
    const struct {
        const char* name;
        DWORD gapMs;  // between the first menu's end and the second press
    } rows[] = {
        {"at once after Escape", 0},
        {"150 ms after Escape", 150},
        {"600 ms after Escape", 600},
    };
    for (const auto& row : rows) {
        host::ClearCalls();
        host::ClearMessages();
        host::SelectItems(list, {0});
        ServedClick click;
        WatchHostThreadMenus(&click);
        host::RightClick(host::ItemPoint(list, 0));
        ASSERT_NE(ServerMenuWindow(), nullptr) << row.name;
        host::PressKey(VK_ESCAPE);
        ASSERT_TRUE(ServerMenuGone()) << row.name;
        host::PumpFor(row.gapMs);
        host::RightClick(host::ItemPoint(list, 0));
        click.serverMenu = ServerMenuWindow() != nullptr;
        host::PumpFor(300);
        EXPECT_TRUE(click.serverMenu && host::OtherProcessMenuWindow() != nullptr) << row.name;
        if (host::OtherProcessMenuWindow() != nullptr) {
            host::PressKey(VK_ESCAPE);
            EXPECT_TRUE(ServerMenuGone()) << row.name << ": a second menu of the server's";
        }
        host::PumpUntilQuiet(250, 4000);
        NoteWhatTheHostSaw(&click);
        EXPECT_EQ(host::CountCalls("EDA_GetAttachPaths"), 2) << row.name << ": both clicks asked for the files";
        EXPECT_FALSE(click.hostSawClick) << row.name;
        EXPECT_FALSE(click.hostMenu || click.inProcessMenu) << row.name;
        EXPECT_EQ(click.contextMenus, 0) << row.name;
    }
}

// A menu whose extension hangs drawing its entry is given up on: the server
// ends, its menu leaves the screen, the foreground comes back, and the next
// click gets a new server's menu.
TEST_F(ServerClick, AHungMenuIsGivenUpAndTheNextClickGetsANewServer) {
    const HWND list = host::GetWindows().attachList;
    host::SelectItems(list, {3});
    host::RightClick(host::ItemPoint(list, 3));
    const HWND menu = ServerMenuWindow();
    ASSERT_NE(menu, nullptr);
    const DWORD hung = ProcessOf(menu);
    EXPECT_TRUE(EndsWithin(hung, 6000)) << "the hung server still runs";
    EXPECT_TRUE(host::PumpUntil([] { return GetForegroundWindow() == host::GetWindows().main; }, 3000));
    host::PumpUntilQuiet(250, 4000);
    const ServedClick next = RightClickItem(0);
    EXPECT_TRUE(next.serverMenu);
    EXPECT_FALSE(next.hostMenu);
}

// Right-clicks the item and chooses the extension's command ("Inspect") in
// the server's menu; the server's process id once the menu has gone, 0 when
// no menu came.
DWORD StartTheCommandOf(int index) {
    const HWND list = host::GetWindows().attachList;
    host::SelectItems(list, {index});
    host::RightClick(host::ItemPoint(list, index));
    const HWND menu = ServerMenuWindow();
    if (menu == nullptr) return 0;
    const DWORD server = ProcessOf(menu);
    host::PressKey('I');
    return ServerMenuGone() ? server : 0;
}

// A command that does not return keeps its thread of the server, never the
// next menu: it comes from the same server.
TEST_F(ServerClick, ACommandUnderWayLeavesTheNextMenuFree) {
    const HWND list = host::GetWindows().attachList;
    const DWORD server = StartTheCommandOf(4);
    ASSERT_NE(server, 0u);
    host::PumpUntilQuiet(250, 4000);
    host::ClearMessages();
    host::SelectItems(list, {0});
    host::RightClick(host::ItemPoint(list, 0));
    const HWND next = ServerMenuWindow();
    ASSERT_NE(next, nullptr) << "no menu beside the command";
    EXPECT_EQ(ProcessOf(next), server);
    host::PressKey(VK_ESCAPE);
    EXPECT_TRUE(ServerMenuGone());
}

// The plug-in unloaded while a command runs in the server waits for nothing;
// the command goes on to its end, the server ends after it by itself, and the
// foreground is the host's again.
TEST_F(ServerClick, AnUnloadDuringACommandWaitsForNothing) {
    const DWORD kSlowCommandMs = 2000;  // the test extension's command for "slow-invoke"
    const DWORD server = StartTheCommandOf(5);
    ASSERT_NE(server, 0u);
    const ULONGLONG start = GetTickCount64();
    host::UnloadPlugin();
    EXPECT_LT(GetTickCount64() - start, 500u) << "the unload waited for the server";
    DWORD code = 1;
    EXPECT_FALSE(EndsWithin(server, 200)) << "the command was cut off";
    EXPECT_TRUE(EndsWithin(server, kSlowCommandMs + 5000, &code)) << "the server outlives its command";
    EXPECT_EQ(code, 0u) << "ended from outside, not by itself";
    EXPECT_TRUE(host::PumpUntil([] { return GetForegroundWindow() == host::GetWindows().main; }, 3000))
        << "the foreground is " << GetForegroundWindow();
}

// A client in a job that allows no job of its own (before Windows 8): the
// server runs without one, and a server given up on is ended all the same.
BOOL WINAPI RefuseJob(HANDLE, HANDLE) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
}

TEST_F(ServerClick, WithoutAJobAServerGivenUpOnIsEnded) {
    ASSERT_NE(bench::PatchImport(host::Plugin(), "kernel32.dll", "AssignProcessToJobObject",
                                 reinterpret_cast<void*>(&RefuseJob)),
              nullptr);
    const std::set<DWORD> before = ServerProcesses();
    const ServedClick failed = RightClickItem(2);
    EXPECT_FALSE(failed.serverMenu);
    EXPECT_TRUE(failed.hostMenu);
    for (DWORD started : ServerProcesses()) {
        if (before.count(started) == 0) {
            EXPECT_TRUE(EndsWithin(started, 2000)) << "server " << started << " left";
        }
    }
}

// The same plug-in loaded from a folder without the server: the in-process
// menu, as on a 32-bit Windows.
class WithoutTheServer : public ServerClick {
protected:
    static void SetUpTestSuite() {
        ServerClick::SetUpTestSuite();
        alone_ = host::CopyPluginAlone();
    }
    static void TearDownTestSuite() {
        host::RemovePluginAlone(alone_);
        ServerClick::TearDownTestSuite();
    }
    std::wstring PluginPath() const override { return alone_; }

    static std::wstring alone_;
};
std::wstring WithoutTheServer::alone_;

TEST_F(WithoutTheServer, TheMenuIsTheInProcessOne) {
    ASSERT_FALSE(alone_.empty()) << "the plug-in was not copied into a folder of its own";
    const ServedClick click = RightClickItem(0);
    EXPECT_FALSE(click.serverMenu);
    EXPECT_TRUE(click.inProcessMenu);
    EXPECT_FALSE(click.hostSawClick);
}

}  // namespace
}  // namespace e2e
