// A host whose main window is ANSI (its class registered with RegisterClassA),
// as an ANSI build of the mail client makes it, with the built plug-in loaded:
// the window stays ANSI while the plug-in is loaded, its text messages reach
// the host's procedure byte for byte under the host's code page, and the
// plug-in's menu works there as on a Unicode window.

#include <string>
#include <vector>

#include "explorer_menu.h"
#include "main_window.h"
#include "menu_choice.h"
#include "plugin_host.h"
#include "plugin_state.h"
#include "shell_doubles.h"

namespace e2e {
namespace {

const UINT WM_HOST_PRIVATE = WM_USER + 9;

class AnsiMainWindow : public PluginHost {
protected:
    bool LoadsPlugin() const override { return false; }
    void SetUp() override {
        host::SetAnsiMainWindow(true);
        PluginHost::SetUp();
    }
    void TearDown() override {
        PluginHost::TearDown();
        host::SetAnsiMainWindow(false);
    }

    // The characters that the host's procedure got as WM_CHAR, in order.
    static std::vector<WPARAM> CharsSeen() {
        std::vector<WPARAM> chars;
        for (const host::SeenMessage& seen : host::MainMessages()) {
            if (seen.msg == WM_CHAR) chars.push_back(seen.wParam);
        }
        return chars;
    }
};

// Text in the host's code page, as the host's own code would send it: a
// title through WM_SETTEXT, and the same bytes typed one WM_CHAR each (a
// double-byte character of code page 932 comes as its lead byte, then its
// trail byte).
struct AnsiText {
    const char* name;
    UINT codePage;  // 0: any
    std::string bytes;
};

const AnsiText kTexts[] = {
    {"plain ASCII", 0, "Inbox (3)"},
    {"Western accents", 1252, "caf\xE9 \xC0 la cr\xE8me"},
    {"Japanese, a trail byte that is a backslash", 932, "\x95\x5C\x8E\xA6 \x93\xFA\x96\x7B"},
};

TEST_F(AnsiMainWindow, TheWindowStaysAnsiAndItsTextReachesTheHostUnchanged) {
    ASSERT_FALSE(IsWindowUnicode(Main())) << "the stand-in host did not make an ANSI window";
    ASSERT_NE(host::LoadPlugin(), nullptr);
    EXPECT_FALSE(IsWindowUnicode(Main())) << "loading the plug-in made the window Unicode";
    EXPECT_NE(CurrentMainProc(), host::MainWindowProc()) << "the main window is not subclassed";

    for (const AnsiText& text : kTexts) {
        if (text.codePage != 0 && text.codePage != GetACP()) continue;
        SCOPED_TRACE(text.name);
        SendMessageA(Main(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.bytes.c_str()));
        char title[256] = {};
        GetWindowTextA(Main(), title, sizeof title);
        EXPECT_EQ(std::string(title), text.bytes) << "the title";

        host::ClearMessages();
        for (unsigned char byte : text.bytes) PostMessageA(Main(), WM_CHAR, byte, 1);
        host::PumpUntilQuiet(50, 2000);
        std::vector<WPARAM> sent(text.bytes.begin(), text.bytes.end());
        for (WPARAM& byte : sent) byte &= 0xFF;
        EXPECT_EQ(CharsSeen(), sent) << "the typed characters";
    }

    host::UnloadPlugin();
    EXPECT_FALSE(IsWindowUnicode(Main()));
    EXPECT_EQ(CurrentMainProc(), host::MainWindowProc()) << "the host's procedure is not back";
}

// The menu on an ANSI window: its messages go to the shell while it is up,
// the host's own messages reach the host, and the chosen command is carried
// out.
TEST_F(AnsiMainWindow, TheMenuWorksAsOnAUnicodeWindow) {
    ASSERT_NE(host::LoadPlugin(), nullptr);
    host::SetMainResult(WM_HOST_PRIVATE, 0x2468);
    host::SelectItems(List(), {0, 2});
    LRESULT privateAnswer = 0;
    int privateSeen = 0;
    const ClickOutcome click = Click(host::ItemPoint(List(), 2), [&] {
        const int before = host::CountMainMessages(WM_HOST_PRIVATE);
        privateAnswer = SendMessageA(Main(), WM_HOST_PRIVATE, 3, 4);
        privateSeen = host::CountMainMessages(WM_HOST_PRIVATE) - before;
        if (!host::ChooseCopy()) {
            ADD_FAILURE() << "no \"Copy\" in the menu";
            host::PressKey(VK_ESCAPE);
        }
        return true;
    });
    EXPECT_FALSE(click.watchdogFired);
    EXPECT_EQ(click.menus, 1);
    EXPECT_EQ(click.menuOwner, Main());
    EXPECT_FALSE(click.hostSawClick);
    EXPECT_EQ(host::CountMainMessages(WM_INITMENUPOPUP), 0) << "the menu's WM_INITMENUPOPUP reached the host";
    EXPECT_EQ(host::CountMainMessages(WM_MENUSELECT), 0) << "the menu's WM_MENUSELECT reached the host";
    EXPECT_EQ(privateSeen, 1);
    EXPECT_EQ(privateAnswer, 0x2468);
    EXPECT_EQ(host::ClipboardFiles(), Paths({0, 2}));
    EXPECT_FALSE(IsWindowUnicode(Main()));
}

// The plug-in's code linked into this program, on the ANSI window, with a
// menu object of our own up: a menu character reaches the shell's handler as
// the UTF-16 character that the user typed, as from a Unicode window. (A
// double-byte character cannot be tried: Wine 8 hands an ANSI window "c" for
// U+30B3, before any procedure of the window sees it.)
class AnsiMainWindowInProcess : public AnsiMainWindow {
protected:
    void SetUp() override {
        AnsiMainWindow::SetUp();
        g_hInstance = GetModuleHandleW(nullptr);
        state_ = new PluginState();
        init(state_);
        ASSERT_NE(state_->pExplorerMenu, nullptr);
    }
    void TearDown() override {
        term(state_);
        delete state_;
        AnsiMainWindow::TearDown();
    }
    PluginState* state_ = nullptr;
};

TEST_F(AnsiMainWindowInProcess, AMenuCharacterReachesTheShellAsTyped) {
    EXPECT_FALSE(state_->unicode);
    EXPECT_FALSE(IsWindowUnicode(Main()));
    const struct {
        const char* name;
        UINT codePage;  // 0: any
        wchar_t typed;
    } rows[] = {
        {"a Latin letter", 0, L'z'},
        {"a Western letter whose byte is not its code point", 1252, L'\x0152'},
        {"a half-width katakana", 932, L'\xFF7A'},
    };
    for (const auto& row : rows) {
        if (row.codePage != 0 && row.codePage != GetACP()) continue;
        SCOPED_TRACE(row.name);
        doubles::FolderDouble folder("parent folder");
        doubles::ContextMenuDouble shell("context menu", true, true);
        folder.contextMenu = &shell;
        ExplorerMenu* menu = state_->pExplorerMenu;
        ItemIdList* items = doubles::NewItemList(1, &folder);
        ASSERT_NE(GetExplorerMenu(menu, items, Main()), nullptr);
        menu->active = true;

        // As the menu's loop sends it while the hook's TrackPopupMenu runs:
        // the character as UTF-16, which the system hands the ANSI window in
        // its code page.
        {
            ShellMenuRoute route(*state_);
            SendMessageW(Main(), WM_MENUCHAR, MAKEWPARAM(row.typed, MF_POPUP), 0);
        }

        ASSERT_EQ(shell.menuMsgs.size(), 1u);
        EXPECT_EQ(shell.menuMsgs[0].msg, static_cast<UINT>(WM_MENUCHAR));
        EXPECT_EQ(LOWORD(shell.menuMsgs[0].wParam), row.typed) << "the character the shell got";
        EXPECT_EQ(HIWORD(shell.menuMsgs[0].wParam), MF_POPUP);
        ReleaseMenu(menu);
        EXPECT_EQ(menu->parentFolder, nullptr) << "the menu's reference on the folder goes with it";
        FreeItemList(items);
    }
}

}  // namespace
}  // namespace e2e
