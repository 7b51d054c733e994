// Loading and unloading the built plug-in in the stand-in host: loading
// subclasses the main window and hooks its thread, unloading puts both back,
// and the threads that the host starts and ends meanwhile change nothing.

#include <thread>

#include "plugin_host.h"

namespace e2e {
namespace {

DWORD WINAPI DoNothing(LPVOID) {
    return 0;
}

// A second subclass of the main window, as another plug-in installs it with
// SetWindowLong after ours: it keeps what it replaced and hands every message
// on to it.
const UINT WM_SECOND_PROBE = WM_APP + 7;
const LRESULT kHostProbeAnswer = 0x5151;

struct SecondSubclass {
    bool unicode = true;
    WNDPROC previous = nullptr;
    int probes = 0;  // WM_SECOND_PROBE messages that reached it
};
SecondSubclass g_second;

LRESULT CALLBACK SecondProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    g_second.probes += msg == WM_SECOND_PROBE;
    return CallWindowProcW(g_second.previous, hwnd, msg, wParam, lParam);
}
LRESULT CALLBACK SecondProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    g_second.probes += msg == WM_SECOND_PROBE;
    return CallWindowProcA(g_second.previous, hwnd, msg, wParam, lParam);
}
WNDPROC SecondProc() {
    return g_second.unicode ? SecondProcW : SecondProcA;
}
LONG_PTR SetProc(HWND hwnd, bool unicode, WNDPROC proc) {
    const LONG_PTR value = reinterpret_cast<LONG_PTR>(proc);
    return unicode ? SetWindowLongPtrW(hwnd, GWLP_WNDPROC, value) : SetWindowLongPtrA(hwnd, GWLP_WNDPROC, value);
}

class Lifecycle : public PluginHost {
protected:
    bool LoadsPlugin() const override { return false; }

    static HMODULE ModuleOf(WNDPROC proc) {
        HMODULE module = nullptr;
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCWSTR>(proc), &module);
        return module;
    }
};

TEST_F(Lifecycle, LoadHooksAndSubclassesUnloadPutsBothBack) {
    const struct {
        const char* name;
        bool rightClickWhileLoaded;
    } rows[] = {{"with a right-click while loaded", true}, {"with no right-click while loaded", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(CurrentMainProc(), host::MainWindowProc());
        host::ClearCalls();

        HMODULE plugin = host::LoadPlugin();
        ASSERT_NE(plugin, nullptr);
        ASSERT_EQ(host::Calls().size(), 1u);
        EXPECT_EQ(host::Calls()[0].function, "EDA_GetStaticWindows");
        EXPECT_NE(CurrentMainProc(), host::MainWindowProc()) << "the main window is not subclassed";
        // The plug-in's relay, in memory of its own that outlives the
        // plug-in's code.
        EXPECT_EQ(ModuleOf(CurrentMainProc()), nullptr) << "the main window's procedure is not the plug-in's relay";
        if (row.rightClickWhileLoaded) ExpectTheMenu("loaded");

        host::ClearCalls();
        host::UnloadPlugin();
        EXPECT_TRUE(host::Calls().empty()) << "unloading called the host";
        EXPECT_EQ(CurrentMainProc(), host::MainWindowProc()) << "the main window's procedure is not back";
        ExpectTheHostsClick("unloaded");
    }
}

TEST_F(Lifecycle, ThreadAttachAndDetachChangeNothing) {
    ASSERT_NE(host::LoadPlugin(), nullptr);
    const WNDPROC subclassed = CurrentMainProc();
    host::ClearCalls();

    std::thread worker([] { Sleep(20); });
    worker.join();
    HANDLE thread = CreateThread(nullptr, 0, DoNothing, nullptr, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    CloseHandle(thread);

    EXPECT_TRUE(host::Calls().empty()) << "a thread's attach or detach called the host";
    EXPECT_EQ(CurrentMainProc(), subclassed);
    ExpectTheMenu("after the threads");

    host::UnloadPlugin();
    EXPECT_EQ(CurrentMainProc(), host::MainWindowProc());
    ExpectTheHostsClick("unloaded");
}

// Another plug-in subclasses the main window after ours, and ours is unloaded
// first: the other stays in the chain, the host's procedure still gets every
// message, and when the other restores what it replaced (the plug-in's
// procedure, from its point of view) the window goes on working. Loaded again,
// the plug-in works on top of what it left.
TEST_F(Lifecycle, UnloadedUnderASecondSubclassTheChainHolds) {
    const struct {
        const char* name;
        bool ansiHost;
        bool unicodeSecond;
    } rows[] = {
        {"a Unicode host, a Unicode second subclass", false, true},
        {"an ANSI host, an ANSI second subclass", true, false},
        {"an ANSI host, a Unicode second subclass", true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        host::Stop();
        host::SetAnsiMainWindow(row.ansiHost);
        ASSERT_TRUE(host::Start(Attachments()));
        host::SetMainResult(WM_SECOND_PROBE, kHostProbeAnswer);
        host::PumpUntilQuiet(100, 2000);
        ASSERT_NE(host::LoadPlugin(), nullptr);

        g_second = SecondSubclass();
        g_second.unicode = row.unicodeSecond;
        const BOOL unicodeWithSecond = row.unicodeSecond || !row.ansiHost;
        g_second.previous = reinterpret_cast<WNDPROC>(SetProc(Main(), row.unicodeSecond, SecondProc()));
        ASSERT_NE(g_second.previous, nullptr);
        ExpectTheMenu("under the second subclass");

        host::UnloadPlugin();
        EXPECT_EQ(GetModuleHandleW(L"quillobrante.dll"), nullptr) << "the plug-in is still loaded";
        EXPECT_EQ(reinterpret_cast<WNDPROC>(row.unicodeSecond ? GetWindowLongPtrW(Main(), GWLP_WNDPROC)
                                                              : GetWindowLongPtrA(Main(), GWLP_WNDPROC)),
                  SecondProc())
            << "the second subclass was dropped from the chain";
        EXPECT_EQ(IsWindowUnicode(Main()), unicodeWithSecond);
        const int hostSawBefore = host::CountMainMessages(WM_SECOND_PROBE);
        EXPECT_EQ(SendMessageW(Main(), WM_SECOND_PROBE, 1, 2), kHostProbeAnswer);
        EXPECT_EQ(g_second.probes, 1) << "the second subclass no longer gets the window's messages";
        EXPECT_EQ(host::CountMainMessages(WM_SECOND_PROBE) - hostSawBefore, 1);

        // The second subclass goes, restoring what it replaced.
        SetProc(Main(), row.unicodeSecond, g_second.previous);
        EXPECT_EQ(IsWindowUnicode(Main()), !row.ansiHost) << "the window's character set is not the host's";
        EXPECT_EQ(SendMessageW(Main(), WM_SECOND_PROBE, 1, 2), kHostProbeAnswer);
        EXPECT_EQ(host::CountMainMessages(WM_SECOND_PROBE) - hostSawBefore, 2);
        EXPECT_EQ(g_second.probes, 1);
        ExpectTheHostsClick("unloaded, the second subclass gone");

        const WNDPROC left = CurrentMainProc();
        ASSERT_NE(host::LoadPlugin(), nullptr);
        ExpectTheMenu("loaded again");
        host::UnloadPlugin();
        EXPECT_EQ(CurrentMainProc(), left) << "unloaded again: the window's procedure is what the plug-in found";
        ExpectTheHostsClick("unloaded again");
    }
    host::SetAnsiMainWindow(false);
}

}  // namespace
}  // namespace e2e
