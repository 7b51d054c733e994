// The built plug-in in a host that lacks one of the 47 functions (named at
// build time: first, middle or last of the lookup order): it loads, installs
// nothing, leaves every right-click to the host and still serves its
// information record.

#include <cstring>

#include "plugin_host.h"

#ifndef MISSING_HOST_FUNCTION
#error "MISSING_HOST_FUNCTION names the host function this host lacks"
#endif

namespace e2e {
namespace {

typedef int(__cdecl* OnHandleEventFn)(DWORD, DWORD, DWORD, void*);

class UnboundHost : public PluginHost {
protected:
    bool LoadsPlugin() const override { return false; }
};

TEST_F(UnboundHost, NothingIsInstalledAndTheInformationRecordIsServed) {
    ASSERT_EQ(GetProcAddress(GetModuleHandleW(nullptr), MISSING_HOST_FUNCTION), nullptr)
        << "this host must lack " << MISSING_HOST_FUNCTION;
    host::ClearCalls();

    HMODULE plugin = host::LoadPlugin();
    ASSERT_NE(plugin, nullptr) << "the plug-in refused to load";
    EXPECT_TRUE(host::Calls().empty()) << "the host was called";
    EXPECT_EQ(CurrentMainProc(), host::MainWindowProc()) << "the main window was subclassed";

    host::SelectItems(List(), {1});
    const ClickOutcome click = Click(host::ItemPoint(List(), 1));
    EXPECT_TRUE(click.calls.empty()) << "a right-click called the host: a hook is installed";
    EXPECT_EQ(click.menus, 0);
    EXPECT_TRUE(click.hostSawClick);

    OnHandleEventFn onHandleEvent =
        reinterpret_cast<OnHandleEventFn>(reinterpret_cast<void*>(GetProcAddress(plugin, "EDH_OnHandleEvent")));
    ASSERT_NE(onHandleEvent, nullptr);
    std::vector<char> record(21384 + 200, '\xFF');
    EXPECT_EQ(onHandleEvent(0, 1000, 0, record.data()), 0);
    EXPECT_STREQ(record.data() + 4, "Quillobrante+");
    EXPECT_STREQ(record.data() + 104, "Ver 0.001b");

    host::UnloadPlugin();
    EXPECT_TRUE(host::Calls().empty());
    EXPECT_EQ(CurrentMainProc(), host::MainWindowProc());
}

}  // namespace
}  // namespace e2e
