// The plug-in's road to the menu server, as the host's thread takes it: what
// each kind of click comes to, within the bound whatever the server does,
// with the thread's sent messages handled and its posted ones left alone
// meanwhile. In a 64-bit Wine prefix, with the 64-bit test shell extension.

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "server_connection.h"
#include "server_test_support.h"
#include "ui_driver.h"

namespace {

using server_messages::MenuRequest;

const UINT kSentByAnotherThread = WM_APP + 7;
const UINT kPosted = WM_APP + 8;
std::atomic<int> g_postedSeen{0};

LRESULT CALLBACK ClientProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == kSentByAnotherThread) return 42;
    if (msg == kPosted) ++g_postedSeen;
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

class ServerConnectionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { extension_ = new server_test::Extension64Folder(); }
    static void TearDownTestSuite() {
        delete extension_;
        extension_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(extension_->Registered());
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = ClientProc;
        windowClass.lpszClassName = L"ServerConnectionClient";
        RegisterClassW(&windowClass);
        window_ = CreateWindowExW(0, windowClass.lpszClassName, L"client", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100,
                                  400, 300, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window_, nullptr);
        SetForegroundWindow(window_);
        ASSERT_TRUE(connection_.SetProgram(server_test::ServerProgram().c_str()));
    }
    void TearDown() override {
        connection_.End();
        host::DestroyWithoutHiding(window_);
    }

    // The road's answer for a file of the extension's folder.
    MenuOutcome Ask(const wchar_t* name) { return AskFor(extension_->Path(name)); }
    MenuOutcome AskFor(const std::wstring& path) {
        const wchar_t* paths[] = {path.c_str()};
        MenuRequest request = {};
        request.point = {200, 200};
        GetWindowRect(window_, &request.ownerRect);
        request.clientWindow = reinterpret_cast<uintptr_t>(window_);
        request.dpiAwareness = -1;
        request.pathCount = 1;
        request.paths = paths;
        return connection_.Ask(request, nullptr);
    }

    // Closes the server's menu with Escape; whether it then left the screen.
    // The menu is looked for in any other process: a stand-in server runs
    // the real one as a process of its own.
    bool CloseTheMenu() {
        HWND menu = nullptr;
        host::PumpUntil([&] { return (menu = host::OtherProcessMenuWindow()) != nullptr; }, 3000);
        DWORD server = 0;
        GetWindowThreadProcessId(menu, &server);
        if (menu == nullptr || server_test::MenuWindowOf(server) == nullptr) return false;
        host::PressKey(VK_ESCAPE);
        return host::PumpUntil([] { return host::OtherProcessMenuWindow() == nullptr; }, 3000);
    }

    // Whether the running server's process ends within ms milliseconds.
    bool ServerEndsWithin(DWORD ms) {
        const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, connection_.ServerProcessId());
        if (process == nullptr) return true;
        const bool ended = host::PumpUntil([&] { return WaitForSingleObject(process, 0) == WAIT_OBJECT_0; }, ms);
        CloseHandle(process);
        return ended;
    }

    static server_test::Extension64Folder* extension_;
    HWND window_ = nullptr;
    ServerConnection connection_;
};
server_test::Extension64Folder* ServerConnectionTest::extension_ = nullptr;

TEST_F(ServerConnectionTest, AMenuComesAndTheServerStaysForTheNext) {
    ASSERT_EQ(Ask(L"a.txt"), MenuOutcome::Shown);
    const DWORD first = connection_.ServerProcessId();
    ASSERT_NE(server_test::MenuWindowOf(first), nullptr);
    // A click while the server's menu is up ends that menu and brings its
    // own, as in process.
    EXPECT_EQ(Ask(L"a.txt"), MenuOutcome::Shown);
    ASSERT_TRUE(CloseTheMenu());
    ASSERT_EQ(Ask(L"a.txt"), MenuOutcome::Shown);
    EXPECT_EQ(connection_.ServerProcessId(), first) << "a new server for the second menu";
    EXPECT_TRUE(CloseTheMenu());
    EXPECT_EQ(AskFor(L"C:\\windows\\no such file.txt"), MenuOutcome::NoMenu);
}

TEST_F(ServerConnectionTest, WithoutTheProgramTheMenuIsTheInProcessOne) {
    ASSERT_TRUE(connection_.SetProgram(server_test::BesideThisProgram(L"no-such-server.exe").c_str()));
    EXPECT_EQ(Ask(L"a.txt"), MenuOutcome::Unavailable);
}

// A server that crashes or hangs costs the click at most the bound, and the
// next click gets a menu from a new server. Crashes are seen at once.
TEST_F(ServerConnectionTest, AFaultyServerCostsAtMostTheBound) {
    struct Case {
        const wchar_t* file;
        DWORD atLeastMs, atMostMs;
    };
    const Case cases[] = {
        {L"crash-query.txt", 0, 1000},
        {L"hang-query.txt", ServerConnection::kBoundMs, ServerConnection::kBoundMs + 500},
    };
    for (const Case& c : cases) {
        const std::string name(c.file, c.file + wcslen(c.file));
        // A server that is up already: its start is not the fault's time.
        ASSERT_EQ(Ask(L"a.txt"), MenuOutcome::Shown) << name;
        ASSERT_TRUE(CloseTheMenu()) << name;
        const ULONGLONG start = GetTickCount64();
        EXPECT_EQ(Ask(c.file), MenuOutcome::Failed) << name;
        const ULONGLONG took = GetTickCount64() - start;
        EXPECT_GE(took, c.atLeastMs) << name;
        EXPECT_LE(took, c.atMostMs) << name;
        EXPECT_EQ(connection_.ServerProcessId(), 0u) << name << ": the failed server is kept";
        EXPECT_EQ(Ask(L"a.txt"), MenuOutcome::Shown) << name << ": no menu from the next server";
        EXPECT_TRUE(CloseTheMenu()) << name;
    }
}

// A request larger than the pipe holds, to a server that does not read it:
// the write is bounded with the rest, and the server is ended.
TEST_F(ServerConnectionTest, ARequestThatTheServerDoesNotReadCostsAtMostTheBound) {
    ASSERT_TRUE(connection_.SetProgram(server_test::BesideThisProgram(L"silent_server.exe").c_str()));
    std::vector<std::wstring> texts;
    for (int i = 0; i < 600; ++i) texts.push_back(L"C:\\" + std::wstring(100, L'a') + std::to_wstring(i) + L".txt");
    std::vector<const wchar_t*> paths;
    for (const std::wstring& text : texts) paths.push_back(text.c_str());
    MenuRequest request = {};
    request.clientWindow = reinterpret_cast<uintptr_t>(window_);
    request.dpiAwareness = -1;
    request.pathCount = static_cast<uint32_t>(paths.size());
    request.paths = paths.data();
    const ULONGLONG start = GetTickCount64();
    EXPECT_EQ(connection_.Ask(request, nullptr), MenuOutcome::Failed);
    EXPECT_LE(GetTickCount64() - start, ServerConnection::kBoundMs + 500);
    EXPECT_EQ(connection_.ServerProcessId(), 0u) << "the silent server is kept";
}

// A server slower to start than the bound: the click that waited for it is
// the client's, the server is kept, and the next click gets its menu. The
// first click of all finds it started ahead.
TEST_F(ServerConnectionTest, AStartSlowerThanTheBoundIsKeptForTheNextClick) {
    ASSERT_TRUE(connection_.SetProgram(server_test::BesideThisProgram(L"slow_server.exe").c_str()));
    connection_.StartAhead();
    const DWORD started = connection_.ServerProcessId();
    EXPECT_NE(started, 0u) << "not started ahead";
    const ULONGLONG start = GetTickCount64();
    EXPECT_EQ(Ask(L"a.txt"), MenuOutcome::Starting);
    EXPECT_LE(GetTickCount64() - start, ServerConnection::kBoundMs + 500);
    EXPECT_EQ(connection_.ServerProcessId(), started) << "the starting server was not kept";
    host::PumpFor(1500);
    EXPECT_EQ(Ask(L"a.txt"), MenuOutcome::Shown);
    EXPECT_EQ(connection_.ServerProcessId(), started);
    EXPECT_TRUE(CloseTheMenu());
}

// A server that says it is ready late in the click's bound, less than
// kMenuShareMs before its end, had no fair time for the menu: when the menu
// does not come in time (here the extension takes 2 s building it) the server
// is kept, as one still starting is, and the next click gets its menu from
// it. (The extension's step ends, so that the server ends with the test.)
// (A server ready early whose menu does not come is ended: the test above.)
TEST_F(ServerConnectionTest, AServerReadyLateInTheBoundIsKeptWhenItsMenuMissesIt) {
    ASSERT_TRUE(SetEnvironmentVariableW(L"QUILLO_SLOW_START_MS", L"1500"));
    ASSERT_TRUE(connection_.SetProgram(server_test::BesideThisProgram(L"slow_server.exe").c_str()));
    connection_.StartAhead();
    SetEnvironmentVariableW(L"QUILLO_SLOW_START_MS", nullptr);
    const DWORD started = connection_.ServerProcessId();
    ASSERT_NE(started, 0u) << "not started ahead";
    const ULONGLONG start = GetTickCount64();
    EXPECT_EQ(Ask(L"slow-query.txt"), MenuOutcome::Starting);
    EXPECT_LE(GetTickCount64() - start, ServerConnection::kBoundMs + 500);
    EXPECT_EQ(connection_.ServerProcessId(), started) << "the server ready late was ended";
    EXPECT_EQ(Ask(L"a.txt"), MenuOutcome::Shown);
    EXPECT_EQ(connection_.ServerProcessId(), started);
    EXPECT_TRUE(CloseTheMenu());
}

// Unloaded while the server still starts: nothing of it is left behind.
TEST_F(ServerConnectionTest, AnUnloadDuringTheStartLeavesNothing) {
    ASSERT_TRUE(connection_.SetProgram(server_test::BesideThisProgram(L"slow_server.exe").c_str()));
    connection_.StartAhead();
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, connection_.ServerProcessId());
    ASSERT_NE(process, nullptr);
    const ULONGLONG start = GetTickCount64();
    connection_.End();
    EXPECT_LT(GetTickCount64() - start, 200u) << "the unload waited";
    // It ends by itself once it is up and finds its pipe closed.
    EXPECT_EQ(WaitForSingleObject(process, 8000), WAIT_OBJECT_0) << "the starting server outlived the unload";
    CloseHandle(process);
}

// A server that crashes while its menu is up leaves the road free for the
// next click.
TEST_F(ServerConnectionTest, AServerThatCrashesWithItsMenuUpIsReplaced) {
    ASSERT_EQ(Ask(L"crash-draw.txt"), MenuOutcome::Shown);
    EXPECT_TRUE(ServerEndsWithin(3000)) << "still running";
    EXPECT_EQ(Ask(L"a.txt"), MenuOutcome::Shown);
    EXPECT_TRUE(CloseTheMenu());
}

// While the road waits, a message that another thread sends to the client's
// window is answered (no deadlock against a thread that waits on this one);
// a message posted to it stays in the queue.
TEST_F(ServerConnectionTest, TheWaitHandlesSentMessagesAndLeavesPostedOnes) {
    g_postedSeen = 0;
    ASSERT_TRUE(PostMessageW(window_, kPosted, 0, 0));
    std::atomic<LRESULT> answer{0};
    std::atomic<ULONGLONG> answeredAt{0};
    std::thread sender([&] {
        Sleep(300);
        DWORD_PTR result = 0;
        if (SendMessageTimeoutW(window_, kSentByAnotherThread, 0, 0, SMTO_BLOCK, 5000, &result)) {
            answer = static_cast<LRESULT>(result);
            answeredAt = GetTickCount64();
        }
    });
    EXPECT_EQ(Ask(L"hang-query.txt"), MenuOutcome::Failed);
    const ULONGLONG returnedAt = GetTickCount64();
    sender.join();
    EXPECT_EQ(answer.load(), 42);
    EXPECT_LT(answeredAt.load(), returnedAt) << "the sent message waited for the bound";
    EXPECT_EQ(g_postedSeen.load(), 0) << "a posted message was dispatched during the wait";
    MSG msg;
    EXPECT_TRUE(PeekMessageW(&msg, window_, kPosted, kPosted, PM_REMOVE)) << "the posted message was taken";
}

}  // namespace
