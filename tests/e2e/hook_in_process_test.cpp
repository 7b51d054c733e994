// The plug-in's start-up, teardown and hook, linked into the host program
// itself, for the cases that only code in the process can bring about: a
// host with no main window, a negative hook code, memory running out while
// the menu is made, and a missing ExplorerMenu. The host program is the host
// (it exports the host API), and the plug-in's module is the program's.

#include "counting_new.h"
#include "explorer_menu.h"
#include "hook.h"
#include "main_window.h"
#include "plugin_host.h"
#include "plugin_state.h"
#include "shell_doubles.h"

// The plug-in's entry point, linked into this program with the rest.
extern "C" BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD reason, LPVOID reserved);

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
    EXPECT_EQ(g_boundPlugin, state);
    EXPECT_EQ(state->hwnd, Main());
    EXPECT_EQ(state->hwndAttach, List()) << "the fifth window is the attachment list, not the other panes";
    EXPECT_NE(state->hHook, nullptr);
    EXPECT_EQ(state->prevWndProc, host::MainWindowProc());
    ASSERT_NE(state->pRelay, nullptr);
    EXPECT_EQ(CurrentMainProc(), reinterpret_cast<WNDPROC>(state->pRelay))
        << "the main window's procedure is the relay";
    EXPECT_TRUE(state->unicode);
    ASSERT_NE(state->pExplorerMenu, nullptr);
    EXPECT_NE(state->pExplorerMenu->session.desktop, nullptr);
    EXPECT_NE(state->pExplorerMenu->session.allocator, nullptr);

    const HHOOK hook = state->hHook;
    term(state);
    delete state;
    state_ = nullptr;
    EXPECT_EQ(CurrentMainProc(), host::MainWindowProc());
    EXPECT_FALSE(UnhookWindowsHookEx(hook)) << "the hook was still installed";
}

// The process detach of an ending process (a non-null reserved) undoes
// nothing: the hook still catches the next right-click, the main window keeps
// its subclass, and the shell objects are still held, also those of a menu
// that is up. An unload (a null reserved) then undoes all of it.
TEST_F(PluginInProcess, DetachAtProcessExitUndoesNothing) {
    const struct {
        const char* name;
        bool menuUp;
    } rows[] = {{"between right-clicks", false}, {"while a menu is up", true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        PluginState* state = Init();
        g_loadedPlugin = state;
        const HHOOK hook = state->hHook;
        const WNDPROC subclassed = CurrentMainProc();
        ASSERT_NE(subclassed, host::MainWindowProc());
        ExplorerMenu* menu = state->pExplorerMenu;
        ASSERT_NE(menu, nullptr);
        host::SelectItems(List(), {1});

        bool menuKept = false;
        if (row.menuUp) {
            const ClickOutcome click = Click(host::ItemPoint(List(), 1), [&] {
                EXPECT_TRUE(DllMain(g_hInstance, DLL_PROCESS_DETACH, reinterpret_cast<LPVOID>(1)));
                menuKept = menu->active && menu->contextMenu != nullptr && menu->parentFolder != nullptr;
                return PressEscape();
            });
            EXPECT_FALSE(click.watchdogFired);
            EXPECT_EQ(click.menus, 1);
            EXPECT_TRUE(click.EachTextReleasedOnce());
            EXPECT_TRUE(menuKept) << "the menu's shell objects were released under it";
        } else {
            EXPECT_TRUE(DllMain(g_hInstance, DLL_PROCESS_DETACH, reinterpret_cast<LPVOID>(1)));
        }
        EXPECT_EQ(g_loadedPlugin, state) << "the state was freed";
        EXPECT_EQ(state->pExplorerMenu, menu);
        EXPECT_NE(menu->session.desktop, nullptr) << "the desktop folder was released";
        EXPECT_NE(menu->session.allocator, nullptr) << "the allocator was released";
        EXPECT_EQ(CurrentMainProc(), subclassed) << "the main window was unsubclassed";
        EXPECT_EQ(Click(host::ItemPoint(List(), 1)).menus, 1) << "the hook no longer catches the right-click";

        EXPECT_TRUE(DllMain(g_hInstance, DLL_PROCESS_DETACH, nullptr));
        state_ = nullptr;  // freed by the unload
        EXPECT_EQ(g_loadedPlugin, nullptr);
        EXPECT_EQ(CurrentMainProc(), host::MainWindowProc());
        EXPECT_FALSE(UnhookWindowsHookEx(hook)) << "the unload left the hook installed";
    }
}

// With no main window there is no thread to hook: no hook at all, never one
// for every thread of the desktop.
TEST_F(PluginInProcess, NoMainWindowNoHook) {
    host::Stop();  // the host now reports no windows
    PluginState* state = Init();
    EXPECT_EQ(g_boundPlugin, state);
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
// the menu is ended, the text was released, and with no menu to show the
// click goes on to the host.
TEST_F(PluginInProcess, OutOfMemoryWhileTheMenuIsMadeLeavesTheClickToTheHost) {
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
    EXPECT_TRUE(click.hostSawClick) << "the click was lost";
    const ExplorerMenu* menu = state->pExplorerMenu;
    EXPECT_FALSE(menu->active);
    EXPECT_EQ(menu->contextMenu, nullptr);
    EXPECT_EQ(menu->contextMenu2, nullptr);
    EXPECT_EQ(menu->hMenu, nullptr);

    EXPECT_EQ(Click(host::ItemPoint(List(), 1)).menus, 1) << "the next right-click gets its menu";
}

// No ExplorerMenu: no item list can be built; the click goes on to the host,
// and the item pressed on stays selected.
TEST_F(PluginInProcess, WithoutAnExplorerMenu) {
    PluginState* state = Init();
    DestroyExplorerMenu(state->pExplorerMenu);
    state->pExplorerMenu = nullptr;
    const struct {
        const char* name;
        std::vector<int> selected;
        int requests;
        bool hostSeesClick;
    } rows[] = {{"an attachment selected", {1}, 1, true}, {"nothing selected", {}, 1, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        host::SelectItems(List(), row.selected);
        const ClickOutcome click = Click(host::ItemPoint(List(), 1));
        EXPECT_EQ(click.menus, 0);
        EXPECT_EQ(click.Count("EDA_GetAttachPaths"), row.requests);
        EXPECT_TRUE(click.EachTextReleasedOnce());
        EXPECT_EQ(click.hostSawClick, row.hostSeesClick);
        EXPECT_EQ(host::SelectedItems(List()), std::vector<int>{1});
    }
}

// The owner window's answers while a menu of a double is up: with
// IContextMenu3 the result of HandleMenuMsg2 when it succeeds, a menu
// character that no handler answered is 0 (MNC_IGNORE), never an HRESULT.
TEST_F(PluginInProcess, TheOwnerWindowAnswersWhatTheMenuObjectGives) {
    PluginState* state = Init();
    const LRESULT kHostAnswer = 0x4321;
    const LRESULT kExecute = MAKELRESULT(2, MNC_EXECUTE);
    const struct {
        const char* name;
        UINT msg;
        WPARAM wParam;
        bool offersMenu3;
        HRESULT handlerResult;
        LRESULT handlerAnswer;  // HandleMenuMsg2's result
        LRESULT expected;
        bool toShell;
    } rows[] = {
        {"WM_MENUCHAR answered by HandleMenuMsg2", WM_MENUCHAR, 'z', true, S_OK, kExecute, kExecute, true},
        {"WM_MENUCHAR, HandleMenuMsg2 fails", WM_MENUCHAR, 'z', true, E_NOTIMPL, kExecute, 0, true},
        {"WM_MENUCHAR, no IContextMenu3", WM_MENUCHAR, 'z', false, S_OK, kExecute, 0, true},
        {"WM_MENUCHAR, no IContextMenu3, failing", WM_MENUCHAR, 'z', false, E_NOTIMPL, 0, 0, true},
        {"WM_DRAWITEM of a menu answered TRUE", WM_DRAWITEM, 0, true, S_OK, TRUE, TRUE, true},
        {"WM_MEASUREITEM of a menu answered TRUE", WM_MEASUREITEM, 0, true, S_OK, TRUE, TRUE, true},
        {"WM_MEASUREITEM of a menu, HandleMenuMsg2 fails", WM_MEASUREITEM, 0, true, E_FAIL, TRUE, E_FAIL, true},
        {"WM_INITMENUPOPUP answered 0", WM_INITMENUPOPUP, 0, true, S_OK, 0, 0, true},
        {"WM_INITMENUPOPUP, no IContextMenu3", WM_INITMENUPOPUP, 0, false, E_NOTIMPL, 0, E_NOTIMPL, true},
        {"WM_DRAWITEM of a control", WM_DRAWITEM, 7, true, S_OK, TRUE, kHostAnswer, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        doubles::FolderDouble folder("parent folder");
        doubles::ContextMenuDouble shell("context menu", true, row.offersMenu3);
        shell.menuMsgResult = row.handlerResult;
        shell.menuMsg2Answer = row.handlerAnswer;
        folder.contextMenu = &shell;
        ExplorerMenu* menu = state->pExplorerMenu;
        ASSERT_EQ(menu->parentFolder, nullptr);
        ItemIdList* items = doubles::NewItemList(1, &folder);
        ASSERT_NE(GetExplorerMenu(menu, items, Main()), nullptr);
        host::SetMainResult(row.msg, kHostAnswer);
        const int hostSawBefore = host::CountMainMessages(row.msg);

        DRAWITEMSTRUCT draw = {};
        draw.CtlType = row.wParam ? ODT_BUTTON : ODT_MENU;
        LRESULT result = 0;
        {
            // As while the hook's TrackPopupMenu runs.
            ShellMenuRoute route(*state);
            result = SendMessageW(Main(), row.msg, row.wParam, reinterpret_cast<LPARAM>(&draw));
        }

        EXPECT_EQ(result, row.expected);
        EXPECT_EQ(shell.menuMsgs.size(), row.toShell ? 1u : 0u);
        if (row.toShell && !shell.menuMsgs.empty()) {
            EXPECT_EQ(shell.menuMsgs[0].second, row.offersMenu3)
                << "HandleMenuMsg2 exactly when IContextMenu3 is there";
        }
        EXPECT_EQ(host::CountMainMessages(row.msg) - hostSawBefore, row.toShell ? 0 : 1);
        ReleaseMenu(menu);
        EXPECT_EQ(shell.Refs(), 0) << "every interface of the menu object released once";
        EXPECT_EQ(menu->parentFolder, nullptr) << "the menu's reference on the folder goes with it";
        FreeItemList(items);
        host::ClearMainResults();
    }
}

}  // namespace
}  // namespace e2e
