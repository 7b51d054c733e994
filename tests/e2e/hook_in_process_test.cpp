// The plug-in's start-up, teardown and hook, linked into the host program
// itself, for the cases that only code in the process can bring about: a
// host with no main window, a negative hook code, memory running out while
// the menu is made, and a missing ExplorerMenu. The host program is the host
// (it exports the host API), and the plug-in's module is the program's.

#include "counting_new.h"
#include "explorer_menu.h"
#include "intercept.h"
#include "plugin_host.h"
#include "plugin_state.h"

namespace e2e {
namespace {

class PluginInProcess : public PluginHost {
protected:
    bool LoadsPlugin() const override { return false; }
    void SetUp() override {
        PluginHost::SetUp();
        g_hInstance = GetModuleHandleW(nullptr);
    }
    void TearDown() override {
        if (state_) {
            term(state_);
            delete state_;
        }
        PluginHost::TearDown();
    }
    PluginState* Init() {
        state_ = new PluginState();
        host::ClearCalls();
        init(state_);
        return state_;
    }

    PluginState* state_ = nullptr;
};

TEST_F(PluginInProcess, InitTakesTheReportedWindowsAndTermPutsThemBack) {
    PluginState* state = Init();
    EXPECT_EQ(g_active, state);
    EXPECT_EQ(state->hwnd, Main());
    EXPECT_EQ(state->hwndAttach, List()) << "the fifth window is the attachment list, not the other panes";
    EXPECT_NE(state->hHook, nullptr);
    EXPECT_EQ(state->prevWndProc, host::MainWindowProc());
    EXPECT_EQ(CurrentMainProc(), &WindowProc);
    ASSERT_NE(state->pExplorerMenu, nullptr);
    EXPECT_NE(state->pExplorerMenu->desktop, nullptr);
    EXPECT_NE(state->pExplorerMenu->allocator, nullptr);

    const HHOOK hook = state->hHook;
    term(state);
    delete state;
    state_ = nullptr;
    EXPECT_EQ(CurrentMainProc(), host::MainWindowProc());
    EXPECT_FALSE(UnhookWindowsHookEx(hook)) << "the hook was still installed";
}

// With no main window there is no thread to hook: no hook at all, never one
// for every thread of the desktop.
TEST_F(PluginInProcess, NoMainWindowNoHook) {
    host::Stop();  // the host now reports no windows
    PluginState* state = Init();
    EXPECT_EQ(g_active, state);
    EXPECT_EQ(state->hwnd, nullptr);
    EXPECT_EQ(state->hHook, nullptr);
    EXPECT_NE(state->pExplorerMenu, nullptr);
}

TEST_F(PluginInProcess, ANegativeCodeIsPassedOnUntouched) {
    Init();
    host::SelectItems(List(), {1});
    const POINT pt = host::ItemPoint(List(), 1);
    host::MoveCursor(pt);
    POINT client = pt;
    ScreenToClient(List(), &client);
    MSG msg = {List(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(client.x, client.y), GetTickCount(), pt};
    const MSG before = msg;
    host::ClearCalls();

    GetMsgProc(-1, PM_REMOVE, reinterpret_cast<LPARAM>(&msg));

    EXPECT_TRUE(host::Calls().empty());
    EXPECT_EQ(msg.message, before.message);
    EXPECT_EQ(msg.wParam, before.wParam);
    EXPECT_EQ(msg.lParam, before.lParam);
}

// Memory runs out for the array of item identifiers inside GetExplorerMenu:
// the menu is ended, the text was released, and the click is swallowed.
TEST_F(PluginInProcess, OutOfMemoryWhileTheMenuIsMadeSwallowsTheClick) {
    PluginState* state = Init();
    host::SelectItems(List(), {1});
    counting::FailNextArrayOf(sizeof(LPCITEMIDLIST));  // the array for one attachment

    const ClickOutcome click = Click(host::ItemPoint(List(), 1));
    counting::StopFailing();

    ASSERT_EQ(counting::Failures(), 1) << "the allocation never failed";
    EXPECT_FALSE(click.watchdogFired);
    EXPECT_EQ(click.menus, 0);
    EXPECT_EQ(click.Count("EDA_GetAttachPaths"), 1);
    EXPECT_TRUE(click.EachTextReleasedOnce());
    EXPECT_EQ(host::OutstandingTexts(), 0);
    EXPECT_FALSE(click.hostSawClick) << "the click was not swallowed";
    const ExplorerMenu* menu = state->pExplorerMenu;
    EXPECT_FALSE(menu->active);
    EXPECT_EQ(menu->contextMenu, nullptr);
    EXPECT_EQ(menu->contextMenu2, nullptr);
    EXPECT_EQ(menu->hMenu, nullptr);

    EXPECT_EQ(Click(host::ItemPoint(List(), 1)).menus, 1) << "the next right-click gets its menu";
}

// No ExplorerMenu: no item list can be built; the click goes on to the host
// unless an item had to be selected first.
TEST_F(PluginInProcess, WithoutAnExplorerMenu) {
    PluginState* state = Init();
    DestroyExplorerMenu(state->pExplorerMenu);
    state->pExplorerMenu = nullptr;
    const struct {
        const char* name;
        std::vector<int> selected;
        int requests;
        bool hostSeesClick;
    } rows[] = {{"an attachment selected", {1}, 1, true}, {"nothing selected", {}, 2, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        host::SelectItems(List(), row.selected);
        const ClickOutcome click = Click(host::ItemPoint(List(), 1));
        EXPECT_EQ(click.menus, 0);
        EXPECT_EQ(click.Count("EDA_GetAttachPaths"), row.requests);
        EXPECT_TRUE(click.EachTextReleasedOnce());
        EXPECT_EQ(click.hostSawClick, row.hostSeesClick);
    }
}

}  // namespace
}  // namespace e2e
