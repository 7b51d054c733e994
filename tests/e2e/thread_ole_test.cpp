// The host's thread as a mail client may leave it: never OLE-initialised,
// initialised by the client itself, or in COM's multithreaded apartment. The
// plug-in makes the menu and its command work in each, with real input in the
// stand-in host, and leaves the thread's initialisation as it found it.

#include <ole2.h>

#include <string>
#include <vector>

#include "plugin_host.h"

namespace e2e {
namespace {

enum class Before { Uninitialised, HostsOwnOle, HostsOwnCom, Multithreaded };

// The thread's apartment, told by asking COM to enter a single-threaded one
// (and leaving it again): "none", "single-threaded" or "multithreaded".
std::string ApartmentNow() {
    const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (hr == RPC_E_CHANGED_MODE) return "multithreaded";
    if (SUCCEEDED(hr)) CoUninitialize();
    return hr == S_OK ? "none" : "single-threaded";
}

struct ThreadCase {
    const char* name;
    Before before;
    bool copy;  // choose "Copy"; otherwise the menu is dismissed
    const char* apartmentAfter;
};

class ThreadOfTheHost : public PluginHost, public testing::WithParamInterface<ThreadCase> {
protected:
    void SetUp() override {
        host::SetThreadSetup(GetParam().before == Before::Multithreaded ? host::ThreadSetup::Multithreaded
                                                                        : host::ThreadSetup::None);
        PluginHost::SetUp();
    }
    void TearDown() override {
        PluginHost::TearDown();
        host::SetThreadSetup(host::ThreadSetup::Ole);
    }
};

TEST_P(ThreadOfTheHost, MenuAndCommandWorkAndTheThreadIsLeftAsItWas) {
    const ThreadCase& c = GetParam();
    if (c.before == Before::HostsOwnOle) {
        ASSERT_EQ(OleInitialize(nullptr), S_OK);
    }
    if (c.before == Before::HostsOwnCom) {
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    }
    const std::string apartmentBefore = ApartmentNow();
    host::SelectItems(List(), {0, 2});

    const ClickOutcome click = Click(host::ItemPoint(List(), 0), c.copy ? Choose(L"Copy") : PressEscape);

    EXPECT_FALSE(click.watchdogFired);
    EXPECT_EQ(click.menus, 1) << "the menu comes up";
    EXPECT_TRUE(click.HasEntry(L"Copy"));
    EXPECT_TRUE(click.EachTextReleasedOnce());
    EXPECT_FALSE(click.hostSawClick);
    EXPECT_EQ(ApartmentNow(), c.apartmentAfter);
    EXPECT_EQ(ApartmentNow(), apartmentBefore);
    // The files stay on the clipboard once the right-click has ended, for a
    // later paste elsewhere.
    host::PumpFor(300);
    EXPECT_EQ(host::ClipboardFiles(), c.copy ? Paths({0, 2}) : std::vector<std::wstring>{});

    if (c.before == Before::HostsOwnOle || c.before == Before::HostsOwnCom) {
        // The client's one initialisation is all there is to undo.
        if (c.before == Before::HostsOwnOle) {
            OleUninitialize();
        } else {
            CoUninitialize();
        }
        EXPECT_EQ(ApartmentNow(), "none");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Threads, ThreadOfTheHost,
    testing::Values(ThreadCase{"NeverInitialisedCopy", Before::Uninitialised, true, "none"},
                    ThreadCase{"NeverInitialisedDismissed", Before::Uninitialised, false, "none"},
                    ThreadCase{"HostsOwnOleCopy", Before::HostsOwnOle, true, "single-threaded"},
                    ThreadCase{"HostsOwnOleDismissed", Before::HostsOwnOle, false, "single-threaded"},
                    ThreadCase{"HostsOwnComCopy", Before::HostsOwnCom, true, "single-threaded"},
                    ThreadCase{"MultithreadedDismissed", Before::Multithreaded, false, "multithreaded"}),
    [](const testing::TestParamInfo<ThreadCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
