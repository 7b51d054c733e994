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

class Lifecycle : public PluginHost {
protected:
    bool LoadsPlugin() const override { return false; }

    static HMODULE ModuleOf(WNDPROC proc) {
        HMODULE module = nullptr;
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCWSTR>(proc), &module);
        return module;
    }

    // A right-click on a selected attachment, handled by the plug-in.
    static void ExpectTheMenu(const char* moment) {
        host::SelectItems(List(), {1});
        const ClickOutcome click = Click(host::ItemPoint(List(), 1));
        EXPECT_EQ(click.menus, 1) << moment;
        EXPECT_EQ(click.Count("EDA_GetAttachPaths"), 1) << moment;
        EXPECT_TRUE(click.EachTextReleasedOnce()) << moment;
        EXPECT_FALSE(click.hostSawClick) << moment;
    }
    // The same right-click, left to the host.
    static void ExpectTheHostsClick(const char* moment) {
        host::SelectItems(List(), {1});
        const ClickOutcome click = Click(host::ItemPoint(List(), 1));
        EXPECT_EQ(click.menus, 0) << moment;
        EXPECT_TRUE(click.calls.empty()) << moment << ": the host was called";
        EXPECT_TRUE(click.hostSawClick) << moment;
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

}  // namespace
}  // namespace e2e
