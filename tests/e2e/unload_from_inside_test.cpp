// The host unloads the plug-in from inside one of its own handlers, as a
// plug-in manager does: from a WM_TIMER or a WM_COMMAND of its main window
// with no menu up, from a WM_TIMER while the Explorer menu is up, and from
// an entry of the host's own popup menu opened while a modal command of the
// test shell extension runs. None of it may crash the host; afterwards the
// main window works as the host's alone, no hook is left, and the plug-in
// loads again and works.
//
// While the menu or the command runs, the plug-in's hook is on the stack.
// Wine's user32 holds a reference on a hook's module for each call of the
// hook; Windows takes none. The unload actions for those moments therefore
// drop that reference as well, so that only the plug-in's own reference
// keeps its code mapped, as on Windows, and the unload completes as the hook
// returns.

#include <functional>
#include <string>
#include <vector>

#include "extension_host.h"
#include "plugin_host.h"
#include "test_extension_client.h"

namespace e2e {
namespace {

const UINT WM_HOST_OWN = WM_APP + 21;
const LRESULT kHostOwnAnswer = 0x6A6A;

HMODULE LoadedPlugin() {
    return GetModuleHandleW(L"quillobrante.dll");
}

// A second subclass of the main window, installed with SetWindowLong after
// the plug-in's, as another plug-in would.
struct SecondSubclass {
    WNDPROC previous = nullptr;
    int messages = 0;  // WM_HOST_OWN that reached it
};
SecondSubclass g_second;

LRESULT CALLBACK SecondProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    g_second.messages += msg == WM_HOST_OWN;
    return CallWindowProcW(g_second.previous, hwnd, msg, wParam, lParam);
}

// When the host's plug-in manager runs.
enum class Moment { Timer, Command, TimerDuringMenu, HostMenuDuringCommand };

using Step = std::function<bool()>;

class UnloadFromInside : public PluginHostWithExtension {
protected:
    void SetUp() override {
        PluginHostWithExtension::SetUp();
        if (HasFatalFailure()) return;
        host::SetMainResult(WM_HOST_OWN, kHostOwnAnswer);
    }
    void TearDown() override {
        KillTimer(nullptr, modalTimer_);
        PluginHost::TearDown();
    }

    // A right-click on the first attachment; the steps run one after the
    // other on the idles of the menus that the main window owns (the
    // plug-in's, then any of the host's), which a timer keeps coming.
    static void RightClickWith(std::vector<Step> steps) {
        size_t next = 0;
        host::SetMenuIdleHandler([&] {
            if (next < steps.size() && steps[next]()) ++next;
        });
        const UINT_PTR kIdleTimer = 0x5C;
        SetTimer(Main(), kIdleTimer, 50, nullptr);
        {
            host::ModalWatchdog watchdog(kModalLimitMs);
            host::SelectItems(List(), {0});
            host::RightClick(host::ItemPoint(List(), 0));
            host::PumpUntil([&] { return host::CountMainMessages(WM_EXITMENULOOP) > 0 && !host::OpenMenuWindow(); },
                            kModalLimitMs + 2000);
            host::PumpUntilQuiet(250, kModalLimitMs);
            EXPECT_FALSE(watchdog.Fired()) << "a modal loop had to be ended from outside";
        }
        if (IsWindow(Main())) KillTimer(Main(), kIdleTimer);
        host::SetMenuIdleHandler(nullptr);
        EXPECT_EQ(next, steps.size()) << "the menus' steps did not all run";
    }

    // The host's manager at that moment. With the hook on the stack, the
    // unload action also drops the reference that Wine's user32 holds for
    // the hook's call, and sees that the plug-in's code is still mapped.
    void UnloadAt(Moment moment) {
        heldWhileHookRan_ = false;
        if (moment == Moment::TimerDuringMenu || moment == Moment::HostMenuDuringCommand) {
            host::SetUnloadAction([this] {
                const HMODULE plugin = host::Plugin();
                host::UnloadPlugin();
                FreeLibrary(plugin);  // the hook call's reference, which Windows does not take
                heldWhileHookRan_ = LoadedPlugin() == plugin;
                if (host::OpenMenuWindow()) host::PressKey(VK_ESCAPE);
            });
        }
        switch (moment) {
            case Moment::Timer:
                host::UnloadPluginLater(20);
                host::PumpUntil([] { return host::ManagerUnloads() > 0; }, 3000);
                break;
            case Moment::Command:
                PostMessageW(Main(), WM_COMMAND, host::kUnloadPluginCommand, 0);
                host::PumpUntil([] { return host::ManagerUnloads() > 0; }, 3000);
                break;
            case Moment::TimerDuringMenu:
                // The unload action closes the menu.
                RightClickWith({[] {
                    host::UnloadPluginLater(20);
                    return true;
                }});
                break;
            case Moment::HostMenuDuringCommand:
                ASSERT_TRUE(test_extension::Client::ServeFolder(host::Folder()));
                extension_->ClearRecord();
                // While the command's loop runs, the host opens its own menu;
                // its entry unloads the plug-in, and then the command ends.
                modalTimer_ = SetTimer(nullptr, 0, 50, OpenHostMenuDuringCommand);
                hostMenuOpened_ = false;
                RightClickWith({[] {
                                    host::PressKey('W');  // "Wait a moment"
                                    return true;
                                },
                                [] {
                                    if (!hostMenuOpened_) return false;
                                    host::PressKey('U');  // the host's own entry
                                    return true;
                                }});
                host::PumpUntil([] { return !Ext().modalRunning && Ext().modalRuns > 0; }, kModalLimitMs);
                KillTimer(nullptr, modalTimer_);
                modalTimer_ = 0;
                EXPECT_EQ(Ext().modalRuns, 1u) << "the modal command never ran";
                break;
        }
        EXPECT_EQ(host::ManagerUnloads(), 1) << "the host's manager never ran";
        if (moment == Moment::TimerDuringMenu || moment == Moment::HostMenuDuringCommand) {
            EXPECT_TRUE(heldWhileHookRan_) << "the plug-in's code was not held while its hook ran";
        }
        host::SetUnloadAction(nullptr);
    }

    // While the command's loop runs, the host opens its own menu once; its
    // entry unloads the plug-in, and then the command is ended.
    static void CALLBACK OpenHostMenuDuringCommand(HWND, UINT, UINT_PTR, DWORD) {
        if (!Ext().modalRunning) return;
        if (host::ManagerUnloads() > 0) {
            Ext().endModal = TRUE;
            return;
        }
        if (hostMenuOpened_) return;
        hostMenuOpened_ = true;
        HMENU menu = CreatePopupMenu();
        AppendMenuW(menu, MF_STRING, host::kUnloadPluginCommand, L"&Unload the plug-in");
        const POINT at = Middle(Preview());
        TrackPopupMenu(menu, 0, at.x, at.y, 0, Main(), nullptr);
        DestroyMenu(menu);
    }

    // The main window's messages reach the host's procedure: a text round
    // trip and a message of the host's own.
    static void ExpectTheHostsWindow(const char* moment) {
        const wchar_t text[] = L"after the unload";
        EXPECT_TRUE(SetWindowTextW(Main(), text)) << moment;
        wchar_t back[64] = {};
        GetWindowTextW(Main(), back, 64);
        EXPECT_EQ(std::wstring(back), text) << moment;
        const int before = host::CountMainMessages(WM_HOST_OWN);
        EXPECT_EQ(SendMessageW(Main(), WM_HOST_OWN, 1, 2), kHostOwnAnswer) << moment;
        EXPECT_EQ(host::CountMainMessages(WM_HOST_OWN) - before, 1) << moment;
    }
    // The menu comes, and the plug-in keeps no reference of its own past it:
    // the host's one unload unloads it.
    static void ExpectTheMenuThenAClean(const char* moment) {
        ExpectTheMenu(moment);
        EXPECT_NE(LoadedPlugin(), nullptr) << moment << ": the plug-in let go of the host's reference";
        host::UnloadPlugin();
        EXPECT_EQ(LoadedPlugin(), nullptr) << moment << ": a reference of the plug-in's own outlived the menu";
    }

    static bool hostMenuOpened_;
    UINT_PTR modalTimer_ = 0;
    bool heldWhileHookRan_ = false;
};

bool UnloadFromInside::hostMenuOpened_ = false;

TEST_F(UnloadFromInside, TheHostGoesOnAndThePlugInLoadsAgain) {
    const struct {
        const char* name;
        Moment moment;
        bool secondSubclass;
    } rows[] = {
        {"a WM_TIMER handler", Moment::Timer, false},
        {"a WM_COMMAND handler", Moment::Command, false},
        {"a WM_TIMER while the Explorer menu is up", Moment::TimerDuringMenu, false},
        {"the host's own menu during a modal command", Moment::HostMenuDuringCommand, false},
        {"a WM_TIMER handler, under a second subclass", Moment::Timer, true},
        {"a WM_COMMAND handler, under a second subclass", Moment::Command, true},
        {"a WM_TIMER while the Explorer menu is up, under a second subclass", Moment::TimerDuringMenu, true},
        {"the host's own menu during a modal command, under a second subclass", Moment::HostMenuDuringCommand, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        host::Stop();
        ASSERT_TRUE(host::Start(Attachments()));
        host::SetMainResult(WM_HOST_OWN, kHostOwnAnswer);
        ASSERT_NE(host::LoadPlugin(), nullptr);
        host::PumpUntilQuiet(100, 2000);
        g_second = SecondSubclass();
        if (row.secondSubclass) {
            g_second.previous = reinterpret_cast<WNDPROC>(
                SetWindowLongPtrW(Main(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SecondProc)));
        }

        UnloadAt(row.moment);

        EXPECT_EQ(host::Plugin(), nullptr);
        EXPECT_EQ(LoadedPlugin(), nullptr) << "the unload did not complete";
        ExpectTheHostsWindow("unloaded");
        ExpectTheHostsClick("unloaded: no hook left");
        if (row.secondSubclass) {
            EXPECT_EQ(CurrentMainProc(), SecondProc) << "the second subclass was dropped from the chain";
            EXPECT_EQ(g_second.messages, 1) << "the second subclass no longer gets the window's messages";
            // The second subclass goes, restoring what it replaced: the
            // relay that the plug-in left.
            SetWindowLongPtrW(Main(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_second.previous));
            ExpectTheHostsWindow("the second subclass gone");
            EXPECT_EQ(g_second.messages, 1);
        } else {
            EXPECT_EQ(CurrentMainProc(), host::MainWindowProc()) << "the host's procedure is not back";
        }

        ASSERT_NE(host::LoadPlugin(), nullptr);
        ExpectTheMenuThenAClean("loaded again");
        ExpectTheHostsWindow("unloaded again");
    }
}

}  // namespace
}  // namespace e2e
