// Windows of the host that close while the Explorer menu is up, with real
// input in the stand-in host: the temporary message window whose list was
// right-clicked, destroyed by a timer of the host, and the main window, which
// owns the menu, closed by WM_CLOSE.

#include <string>
#include <vector>

#include "plugin_host.h"

namespace e2e {
namespace {

class WindowsClosingUnderTheMenu : public PluginHost {};

TEST_F(WindowsClosingUnderTheMenu, TheMessageWindowGoesAndTheCommandIsStillCarriedOut) {
    ASSERT_TRUE(host::OpenTempWindow({L"first of the message.txt", L"second of the message.txt"}));
    host::PumpUntilQuiet(100, 2000);
    const HWND temp = host::GetWindows().temp;
    host::SelectItems(TempList(), {0, 1});
    const std::vector<std::wstring> files = host::TempAttachmentPaths();

    bool destroyed = false;
    const ClickOutcome click = Click(host::ItemPoint(TempList(), 1), [&] {
        host::DestroyTempWindowLater(100, [&] {
            destroyed = true;
            if (!host::ChooseMenuEntry(L"Copy")) {
                ADD_FAILURE() << "no \"Copy\" once the message window was gone";
                host::PressKey(VK_ESCAPE);
            }
        });
        return true;
    });

    EXPECT_TRUE(destroyed) << "the host's timer ran while the menu was up";
    EXPECT_FALSE(IsWindow(temp));
    EXPECT_FALSE(click.watchdogFired);
    EXPECT_EQ(click.menus, 1);
    EXPECT_EQ(click.PathRequests(), (std::vector<std::pair<int, int>>{{0, 1}}));
    EXPECT_TRUE(click.EachTextReleasedOnce());
    EXPECT_EQ(host::OutstandingTexts(), 0);
    EXPECT_FALSE(click.hostSawClick);
    EXPECT_EQ(host::ClipboardFiles(), files);
}

TEST_F(WindowsClosingUnderTheMenu, TheMainWindowClosesAndThePlugInUnloadsCleanly) {
    host::SelectItems(List(), {1});
    const HWND main = Main();

    const ClickOutcome click = Click(host::ItemPoint(List(), 1), [main] {
        PostMessageW(main, WM_CLOSE, 0, 0);
        return true;
    });

    EXPECT_FALSE(click.watchdogFired) << "the menu ends with the window that owns it";
    EXPECT_FALSE(IsWindow(main));
    EXPECT_EQ(click.menus, 1);
    EXPECT_TRUE(click.EachTextReleasedOnce());
    EXPECT_EQ(host::OutstandingTexts(), 0);
    EXPECT_EQ(host::CountMainMessages(WM_NCDESTROY), 1) << "the host's procedure saw its window end";
    EXPECT_EQ(host::MainWindowProcAtItsEnd(), host::MainWindowProc())
        << "the window ended with the host's own procedure in place";

    host::UnloadPlugin();
    EXPECT_EQ(GetModuleHandleW(L"quillobrante.dll"), nullptr) << "the plug-in is gone";
    EXPECT_EQ(host::ClipboardFiles(), std::vector<std::wstring>{}) << "no command was carried out";

    // The host opens a main window anew and loads the plug-in again: it works
    // there as ever.
    host::Stop();
    ASSERT_TRUE(host::Start(Attachments()));
    ASSERT_NE(host::LoadPlugin(), nullptr);
    host::PumpUntilQuiet(100, 2000);
    host::SelectItems(List(), {0});
    const ClickOutcome again = Click(host::ItemPoint(List(), 0), Choose(L"Copy"));
    EXPECT_EQ(again.menus, 1);
    EXPECT_EQ(host::ClipboardFiles(), Paths({0}));
}

}  // namespace
}  // namespace e2e
