// Right-clicks in the stand-in host with the built plug-in loaded, in a
// 64-bit Wine prefix: the menu comes from the menu server beside the DLL,
// the host never sees the click, and a server that fails costs the click
// (the host's own menu) but never loads the extension into the host. Without
// the server beside the DLL the menu is the in-process one, as before.

#include <string>
#include <vector>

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

// What the host saw of one right-click on an item, the server's menu closed
// with Escape if it came.
struct ServedClick {
    bool serverMenu = false;
    bool inProcessMenu = false;
    bool hostSawClick = false;
    bool textReleasedOnce = false;
};

ServedClick RightClickItem(int index) {
    host::ClearCalls();
    host::ClearMessages();
    const HWND list = host::GetWindows().attachList;
    host::SelectItems(list, {index});
    bool inProcess = false;
    host::SetMenuIdleHandler([&] {
        inProcess = true;
        host::PressKey(VK_ESCAPE);
    });
    host::RightClick(host::ItemPoint(list, index));
    ServedClick click;
    click.serverMenu = ServerMenuWindow() != nullptr;
    if (click.serverMenu) {
        host::PressKey(VK_ESCAPE);
        EXPECT_TRUE(ServerMenuGone());
    }
    host::PumpUntilQuiet(250, 4000);
    host::SetMenuIdleHandler(nullptr);
    click.inProcessMenu = inProcess;
    click.hostSawClick = host::CountListMessages(WM_RBUTTONDOWN) > 0 || host::CountMainMessages(WM_RBUTTONDOWN) > 0;
    int outstanding = 0;
    click.textReleasedOnce = true;
    for (const host::HostCall& call : host::Calls()) {
        if (call.function == "EDA_GetAttachPaths") ++outstanding;
        if (call.function == "EDA_ReleaseEdmaxBuffer") --outstanding;
        if (outstanding < 0 || outstanding > 1) click.textReleasedOnce = false;
    }
    click.textReleasedOnce = click.textReleasedOnce && outstanding == 0;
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
        ASSERT_TRUE(host::Start({L"alpha.txt", L"crash-query.txt", L"hang-query.txt"}));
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

// The same plug-in loaded from a folder without the server: the in-process
// menu, as on a 32-bit Windows.
class WithoutTheServer : public ServerClick {
protected:
    static void SetUpTestSuite() {
        ServerClick::SetUpTestSuite();
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        folder_ = std::wstring(temp) + L"quillo-alone-" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(folder_.c_str(), nullptr);
        copied_ = CopyFileW(host::DefaultPluginPath().c_str(), (folder_ + L"\\quillobrante.dll").c_str(), FALSE);
    }
    static void TearDownTestSuite() {
        DeleteFileW((folder_ + L"\\quillobrante.dll").c_str());
        RemoveDirectoryW(folder_.c_str());
        ServerClick::TearDownTestSuite();
    }
    std::wstring PluginPath() const override { return folder_ + L"\\quillobrante.dll"; }

    static std::wstring folder_;
    static bool copied_;
};
std::wstring WithoutTheServer::folder_;
bool WithoutTheServer::copied_ = false;

TEST_F(WithoutTheServer, TheMenuIsTheInProcessOne) {
    ASSERT_TRUE(copied_);
    const ServedClick click = RightClickItem(0);
    EXPECT_FALSE(click.serverMenu);
    EXPECT_TRUE(click.inProcessMenu);
    EXPECT_FALSE(click.hostSawClick);
}

}  // namespace
}  // namespace e2e
