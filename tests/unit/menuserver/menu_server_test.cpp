// The menu server as a 32-bit client talks to it, in a 64-bit Wine prefix:
// requests written to its pipe, answers read back within a bound, and the
// Explorer menu shown by the server's own process, driven by real input.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "explorer_menu.h"
#include "item_list.h"
#include "server_messages.h"
#include "server_process.h"
#include "server_test_support.h"
#include "test_extension_client.h"
#include "ui_driver.h"

namespace {

using namespace server_messages;

// The stand-in client: a window of its own, and its server.
class MenuServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = CreateWindowExW(0, L"STATIC", L"client", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400, 300,
                                  nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window_, nullptr);
        SetForegroundWindow(window_);
        ASSERT_TRUE(server_.Start(server_test::ServerProgram().c_str()));
    }
    void TearDown() override {
        server_.Stop();
        if (window_) host::DestroyWithoutHiding(window_);
    }

    MenuRequest Request(const wchar_t* const* paths, uint32_t count) {
        MenuRequest request = {};
        request.id = ++lastId_;
        // Long enough for a server that is still starting on a loaded
        // machine; the bound of the client's wait is the road's, not tested here.
        request.deadline = GetTickCount64() + 10000;
        request.point = {200, 200};
        GetWindowRect(window_, &request.ownerRect);
        request.clientWindow = reinterpret_cast<uintptr_t>(window_);
        request.dpiAwareness = -1;
        request.pathCount = count;
        request.paths = paths;
        return request;
    }

    bool Write(const void* bytes, size_t size) {
        return server_.Write(bytes, static_cast<DWORD>(size), GetTickCount64() + 5000);
    }
    bool Send(const MenuRequest& request) {
        Message message;
        return EncodeMenuRequest(request, &message) && Write(message.bytes.get(), message.size);
    }

    // The next answer to a request within ms milliseconds, the window's sent
    // messages handled meanwhile; false when none came or the pipe broke.
    // The server's word that it is ready, which comes first, is noted.
    bool Receive(Answer* answer, DWORD ms = 10000) {
        const ULONGLONG end = GetTickCount64() + ms;
        while (GetTickCount64() < end) {
            DWORD available = 0;
            if (!PeekNamedPipe(server_.FromServer(), nullptr, 0, nullptr, &available, nullptr)) return false;
            if (available >= kAnswerBytes) {
                uint8_t bytes[kAnswerBytes];
                DWORD read = 0;
                if (!ReadFile(server_.FromServer(), bytes, sizeof bytes, &read, nullptr) || read != sizeof bytes ||
                    !DecodeAnswer(bytes, answer)) {
                    return false;
                }
                if (answer->kind != kServerReady) return true;
                EXPECT_EQ(answer->id, 0u);
                toldReady_ = true;
                continue;
            }
            MsgWaitForMultipleObjectsEx(0, nullptr, 5, QS_SENDMESSAGE, 0);
            MSG msg;
            PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        }
        return false;
    }

    // The server's popup menu, once it is up.
    HWND ServerMenuWindow() { return server_test::MenuWindowOf(server_.ProcessId()); }

    HWND window_ = nullptr;
    ServerProcess server_;
    uint32_t lastId_ = 0;
    bool toldReady_ = false;
};

const wchar_t kWinIni[] = L"C:\\windows\\win.ini";

TEST_F(MenuServerTest, ShowsTheMenuAndAnswersWhatWasChosen) {
    const wchar_t* paths[] = {kWinIni};
    const MenuRequest request = Request(paths, 1);
    ASSERT_TRUE(Send(request));
    Answer ready = {};
    ASSERT_TRUE(Receive(&ready));
    EXPECT_EQ(ready.kind, kMenuReady);
    EXPECT_EQ(ready.id, request.id);
    EXPECT_GT(ready.value, 0u);
    ASSERT_NE(ServerMenuWindow(), nullptr) << "no menu of the server's came up";
    host::PressKey(VK_ESCAPE);
    Answer done = {};
    ASSERT_TRUE(Receive(&done));
    EXPECT_EQ(done.kind, kMenuDone);
    EXPECT_EQ(done.id, request.id);
    EXPECT_EQ(done.value, 0u) << "nothing was chosen";
    EXPECT_TRUE(toldReady_) << "the server never said it was ready";
}

// What "Copy" put on the clipboard stays there once the server has ended,
// by itself or killed (as the job kills it when the client's process ends).
TEST_F(MenuServerTest, CopyOutlivesTheServer) {
    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "killed" : "ended by itself");
        if (killed) {
            ASSERT_TRUE(server_.Start(server_test::ServerProgram().c_str()));
        }
        host::EmptyClipboardNow();
        const wchar_t* paths[] = {kWinIni};
        ASSERT_TRUE(Send(Request(paths, 1)));
        Answer answer = {};
        ASSERT_TRUE(Receive(&answer));
        ASSERT_EQ(answer.kind, kMenuReady);
        ASSERT_NE(ServerMenuWindow(), nullptr);
        host::PressKey('C');
        ASSERT_TRUE(Receive(&answer));
        EXPECT_EQ(answer.kind, kMenuDone);
        EXPECT_NE(answer.value, 0u) << "no command was chosen";
        EXPECT_EQ(answer.result, S_OK);
        HANDLE process = nullptr;
        DuplicateHandle(GetCurrentProcess(), server_.Process(), GetCurrentProcess(), &process, 0, FALSE,
                        DUPLICATE_SAME_ACCESS);
        if (killed) {
            TerminateProcess(server_.Process(), 1);
        } else {
            server_.CloseChannel();
        }
        EXPECT_EQ(WaitForSingleObject(process, 3000), WAIT_OBJECT_0);
        CloseHandle(process);
        const std::vector<std::wstring> files = host::ClipboardFiles();
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(CompareStringOrdinal(files[0].c_str(), -1, kWinIni, -1, TRUE), CSTR_EQUAL);
    }
}

// Requests that bring no menu are answered at once, and the server goes on
// serving.
TEST_F(MenuServerTest, NoMenuForWhatCannotHaveOne) {
    const wchar_t* missing[] = {L"C:\\windows\\no such file.txt"};
    const wchar_t* folderOnly[] = {L"C:\\no such folder\\a.txt"};
    const wchar_t* present[] = {kWinIni};
    struct Case {
        const char* name;
        const wchar_t* const* paths;
        bool late;  // past its deadline when the server reads it
        uint32_t answer;
    };
    const Case cases[] = {
        {"a file that is not there", missing, false, kNoMenu},
        {"a folder that is not there", folderOnly, false, kNoMenu},
        {"a request past its deadline", present, true, kNoMenu},
    };
    for (const Case& c : cases) {
        MenuRequest request = Request(c.paths, 1);
        if (c.late) request.deadline = GetTickCount64() - 1;
        ASSERT_TRUE(Send(request)) << c.name;
        Answer answer = {};
        ASSERT_TRUE(Receive(&answer)) << c.name;
        EXPECT_EQ(answer.kind, c.answer) << c.name;
        EXPECT_EQ(answer.id, request.id) << c.name;
    }
    EXPECT_EQ(WaitForSingleObject(server_.Process(), 0), WAIT_TIMEOUT) << "the server ended";
}

// A request that is well framed but malformed is refused and the next one
// served; a header that is not a request's ends the server, the stream's
// framing lost.
TEST_F(MenuServerTest, RefusesWhatIsMalformed) {
    const wchar_t* paths[] = {L"C:\\windows\\no such file.txt"};
    Message message;
    ASSERT_TRUE(EncodeMenuRequest(Request(paths, 1), &message));
    const uint32_t id = lastId_;
    message.bytes[kHeaderBytes + 48] = 0;  // no path
    ASSERT_TRUE(Write(message.bytes.get(), message.size));
    Answer answer = {};
    ASSERT_TRUE(Receive(&answer));
    EXPECT_EQ(answer.kind, kRefused);
    EXPECT_EQ(answer.id, id);

    ASSERT_TRUE(Send(Request(paths, 1)));
    ASSERT_TRUE(Receive(&answer));
    EXPECT_EQ(answer.kind, kNoMenu) << "the next request was not served";

    const uint32_t notARequest[4] = {kMark, kMenuReady, 77, 8};
    ASSERT_TRUE(Write(notARequest, sizeof notARequest));
    ASSERT_TRUE(Receive(&answer));
    EXPECT_EQ(answer.kind, kRefused);
    EXPECT_EQ(answer.id, 77u);
    DWORD code = 1;
    EXPECT_EQ(WaitForSingleObject(server_.Process(), 3000), WAIT_OBJECT_0);
    GetExitCodeProcess(server_.Process(), &code);
    EXPECT_EQ(code, 0u);
}

// The 64-bit test shell extension and its folder, for the whole suite.
class SixtyFourBitExtension : public MenuServerTest {
protected:
    static void SetUpTestSuite() { extension_ = new server_test::Extension64Folder(); }
    static void TearDownTestSuite() {
        delete extension_;
        extension_ = nullptr;
    }

    // Shows the server's menu for the file, presses the keys, and returns
    // the verb offset of the command chosen (-1 for none or no menu).
    int ChooseWithKeys(const std::vector<WORD>& keys, const std::wstring& name = L"a.txt") {
        const std::wstring file = extension_->Path(name.c_str());
        const wchar_t* paths[] = {file.c_str()};
        if (!Send(Request(paths, 1))) return -1;
        Answer answer = {};
        if (!Receive(&answer) || answer.kind != kMenuReady) return -1;
        if (ServerMenuWindow() == nullptr) return -1;
        for (WORD key : keys) {
            host::PressKey(key);
            host::PumpFor(150);
        }
        if (!Receive(&answer) || answer.kind != kMenuDone || answer.value == 0) return -1;
        EXPECT_EQ(answer.result, S_OK);
        return static_cast<int>(answer.value - kFirstCommandId);
    }

    static server_test::Extension64Folder* extension_;
};
server_test::Extension64Folder* SixtyFourBitExtension::extension_ = nullptr;

// The submenu is filled as it opens (WM_INITMENUPOPUP), the owner-drawn
// entry answers its mnemonic (WM_MENUCHAR): both reach the extension only
// through the server's window.
TEST_F(SixtyFourBitExtension, ItsEntriesWorkThroughTheServer) {
    ASSERT_TRUE(extension_->Registered()) << "the 64-bit extension is not registered";
    struct Case {
        const char* name;
        std::vector<WORD> keys;
        int offset;
    };
    const Case cases[] = {
        {"a plain entry", {'I'}, test_extension::kInspect},
        {"an entry of the submenu", {'M', 'P'}, test_extension::kPack},
        {"an owner-drawn entry by its mnemonic", {'Z'}, test_extension::kZebra},
    };
    for (const Case& c : cases) EXPECT_EQ(ChooseWithKeys(c.keys), c.offset) << c.name;
}

// The 32-bit in-process menu for the same file has none of them, with the
// 32-bit classes not registered (a test before this one in the same prefix
// may have left them).
TEST_F(SixtyFourBitExtension, TheInProcessMenuHasNoneOfThem) {
    ASSERT_TRUE(extension_->Registered());
    test_extension::Client extension32;  // registered as it loads, to be removed
    extension32.Unregister();
    ExplorerMenu* menu = CreateExplorerMenu();
    ASSERT_NE(menu, nullptr);
    char text[MAX_PATH * 2] = {};
    WideCharToMultiByte(CP_ACP, 0, extension_->Path(L"a.txt").c_str(), -1, text, sizeof text, nullptr, nullptr);
    ItemIdList* items = BuildItemList(text, SessionOf(menu));
    if (items != nullptr) {
        POINT pt = {200, 200};
        HMENU hMenu = GetExplorerMenu(menu, items, window_, &pt);
        for (const host::MenuEntry& entry : hMenu ? host::MenuEntries(hMenu) : std::vector<host::MenuEntry>()) {
            EXPECT_NE(host::PlainText(entry.text), L"Inspect");
            EXPECT_NE(host::PlainText(entry.text), L"More");
        }
        ReleaseMenu(menu);
        FreeItemList(items);
    }
    DestroyExplorerMenu(menu);
}

// A shell extension that crashes or hangs takes only the server down: the
// client sees the pipe break at once or no answer within its bound, ends
// the server, and the next server shows the next menu.
TEST_F(SixtyFourBitExtension, ItsFaultsStayInTheServer) {
    ASSERT_TRUE(extension_->Registered());
    const DWORD kBoundMs = 2000;
    struct Case {
        const wchar_t* file;
        bool ready;              // the menu came up before the fault
        std::vector<WORD> keys;  // pressed on the menu
        bool crash;              // the pipe breaks; else no answer comes
    };
    const Case cases[] = {
        {L"crash-query.txt", false, {}, true},    {L"hang-query.txt", false, {}, false},
        {L"crash-draw.txt", true, {}, true},      {L"hang-draw.txt", true, {}, false},
        {L"crash-invoke.txt", true, {'I'}, true}, {L"hang-invoke.txt", true, {'I'}, false},
    };
    for (const Case& c : cases) {
        const std::string name(c.file, c.file + wcslen(c.file));
        ASSERT_TRUE(server_.Start(server_test::ServerProgram().c_str())) << name;
        const std::wstring file = extension_->Path(c.file);
        const wchar_t* paths[] = {file.c_str()};
        ASSERT_TRUE(Send(Request(paths, 1))) << name;
        Answer answer = {};
        if (c.ready) {
            ASSERT_TRUE(Receive(&answer)) << name;
            EXPECT_EQ(answer.kind, kMenuReady) << name;
            // Keys reach the menu once it is up.
            if (!c.keys.empty()) {
                ASSERT_NE(ServerMenuWindow(), nullptr) << name;
            }
            for (WORD key : c.keys) host::PressKey(key);
        }
        EXPECT_FALSE(Receive(&answer, kBoundMs)) << name << ": answered " << answer.kind;
        DWORD available = 0;
        const bool broken = !PeekNamedPipe(server_.FromServer(), nullptr, 0, nullptr, &available, nullptr);
        EXPECT_EQ(broken, c.crash) << name;
        if (c.crash) {
            EXPECT_EQ(WaitForSingleObject(server_.Process(), 1000), WAIT_OBJECT_0) << name << ": still running";
        }
        // A hung server is ended by its job; the window of the client
        // answered all along (Receive handled its sent messages).
        HANDLE process = nullptr;
        DuplicateHandle(GetCurrentProcess(), server_.Process(), GetCurrentProcess(), &process, 0, FALSE,
                        DUPLICATE_SAME_ACCESS);
        server_.Stop();
        EXPECT_EQ(WaitForSingleObject(process, 2000), WAIT_OBJECT_0) << name << ": not ended";
        CloseHandle(process);

        ASSERT_TRUE(server_.Start(server_test::ServerProgram().c_str())) << name;
        EXPECT_EQ(ChooseWithKeys({'I'}), test_extension::kInspect) << name << ": no menu from the next server";
    }
}

}  // namespace
