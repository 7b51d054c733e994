// The plug-in's code linked into the host program, on a host thread that the
// program never OLE-initialised, for what only code in the process can see:
// that the plug-in holds no shell folder once a right-click has ended, and
// what it keeps of a main window that has been destroyed.

#include <ole2.h>

#include "explorer_menu.h"
#include "hook.h"
#include "main_window.h"
#include "plugin_host.h"
#include "plugin_state.h"

namespace e2e {
namespace {

class PluginOnABareThread : public PluginHost {
protected:
    bool LoadsPlugin() const override { return false; }
    void SetUp() override {
        host::SetThreadSetup(host::ThreadSetup::None);
        PluginHost::SetUp();
        g_hInstance = GetModuleHandleW(nullptr);
        state_ = new PluginState();
        init(state_);
        ASSERT_NE(state_->pExplorerMenu, nullptr);
    }
    void TearDown() override {
        term(state_);
        delete state_;
        PluginHost::TearDown();
        host::SetThreadSetup(host::ThreadSetup::Ole);
    }

    PluginState* state_ = nullptr;
};

// The attachments' folder serves one click: it is let go when the click
// ends, both when the plug-in's own OLE initialisation was the thread's only
// one (COM ends with the click) and when the host keeps OLE for itself (the
// folder would otherwise outlive the host's own OleUninitialize).
TEST_F(PluginOnABareThread, TheFolderIsLetGoWithTheClick) {
    const struct {
        const char* name;
        bool hostInitialisesOle;
    } rows[] = {
        {"the thread never initialised", false},
        {"the host's own OLE", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.hostInitialisesOle) {
            ASSERT_EQ(OleInitialize(nullptr), S_OK);
        }
        host::SelectItems(List(), {1});
        const ClickOutcome click = Click(host::ItemPoint(List(), 1));
        EXPECT_EQ(click.menus, 1);
        EXPECT_EQ(state_->pExplorerMenu->parentFolder, nullptr);
        if (row.hostInitialisesOle) OleUninitialize();
    }
}

// The main window's end puts the host's procedure back at once: term has
// nothing left to put back on a window that no longer exists.
TEST_F(PluginOnABareThread, NothingIsKeptOfADestroyedMainWindow) {
    const HWND main = Main();
    DestroyWindow(main);
    EXPECT_EQ(host::MainWindowProcAtItsEnd(), host::MainWindowProc());
    EXPECT_EQ(state_->prevWndProc, nullptr);
}

}  // namespace
}  // namespace e2e
