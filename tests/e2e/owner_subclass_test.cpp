// The host's main window as the owner of the plug-in's menus, end to end:
// while a shell menu is up the menu's own messages go to the shell and never
// to the host; everything else, and every message while no menu is up (its
// chosen command running included), reaches the host's procedure unchanged,
// with the host's result passed back unchanged.

#include <string>
#include <vector>

#include "plugin_host.h"

namespace e2e {
namespace {

const UINT WM_HOST_PRIVATE = WM_USER + 5;
const WPARAM kControlId = 7;

// What the host's procedure answers for each message, distinct per message.
constexpr LRESULT HostResult(UINT msg) {
    return 0x4000 + msg;
}

// Wine's shell menu for a file has no handler that fills or draws anything:
// its HandleMenuMsg and HandleMenuMsg2 answer E_NOTIMPL, and the owner window
// hands that HRESULT back; a menu character that no handler took is answered
// 0 (MNC_IGNORE) instead, and WM_MENUSELECT 0 without asking the shell.
const LRESULT kNotImplemented = static_cast<LRESULT>(E_NOTIMPL);

// A message as the main window may be sent it, with the structures that
// owner-drawn items need, and what the main window answers while the shell's
// menu is up.
struct OwnerMessage {
    const char* name;
    UINT msg;
    WPARAM wParam;
    bool toShellWhileUp;  // false: the host's, menu or not
    LRESULT answerWhileUp;
    int helpContext = HELPINFO_WINDOW;  // of a WM_HELP
};

const OwnerMessage kMessages[] = {
    {"WM_INITMENUPOPUP", WM_INITMENUPOPUP, 0, true, kNotImplemented},
    {"WM_MENUCHAR", WM_MENUCHAR, MAKEWPARAM('q', MF_POPUP), true, 0},
    {"WM_MENUSELECT", WM_MENUSELECT, MAKEWPARAM(1, MF_HILITE), true, 0},
    // F1 on an entry: the entry's identifier is the shell's, whose numbers
    // the host's own commands use too. Help asked for a window is the host's.
    {"WM_HELP for a menu entry", WM_HELP, 0, true, TRUE, HELPINFO_MENUITEM},
    {"WM_HELP for a window", WM_HELP, 0, false, HostResult(WM_HELP)},
    // What a menu with MNS_DRAGDROP sends (Wine's menus send neither, nor
    // WM_MENURBUTTONUP): an entry's position in a menu of the shell's.
    {"WM_MENURBUTTONUP", WM_MENURBUTTONUP, 1, true, 0},
    {"WM_MENUDRAG", WM_MENUDRAG, 1, true, MND_CONTINUE},
    {"WM_MENUGETOBJECT", WM_MENUGETOBJECT, 0, true, MNGO_NOINTERFACE},
    // TrackPopupMenu with TPM_RETURNCMD sends no command: one that arrives
    // while the menu is up is the host's own, posted before.
    {"WM_COMMAND", WM_COMMAND, MAKEWPARAM(1, 0), false, HostResult(WM_COMMAND)},
    {"WM_MENUCOMMAND", WM_MENUCOMMAND, 0, false, HostResult(WM_MENUCOMMAND)},
    {"WM_UNINITMENUPOPUP", WM_UNINITMENUPOPUP, 0, false, HostResult(WM_UNINITMENUPOPUP)},
    {"WM_DRAWITEM of a menu", WM_DRAWITEM, 0, true, kNotImplemented},
    {"WM_MEASUREITEM of a menu", WM_MEASUREITEM, 0, true, kNotImplemented},
    {"WM_DRAWITEM of a control", WM_DRAWITEM, kControlId, false, HostResult(WM_DRAWITEM)},
    {"WM_MEASUREITEM of a control", WM_MEASUREITEM, kControlId, false, HostResult(WM_MEASUREITEM)},
    {"a private message of the host", WM_HOST_PRIVATE, 0x1234, false, HostResult(WM_HOST_PRIVATE)},
};

class OwnerWindow : public PluginHost {
protected:
    void SetUp() override {
        PluginHost::SetUp();
        for (const OwnerMessage& m : kMessages) host::SetMainResult(m.msg, HostResult(m.msg));
    }

    struct Sent {
        LRESULT result;
        int hostSaw;                 // times the host's procedure got it
        host::SeenMessage lastSeen;  // as the host's procedure got it, if it did
    };

    // Sends the message to the main window as the system would, with its
    // structures filled for an item that is no entry of the shell's.
    static Sent SendToMain(const OwnerMessage& m) {
        HMENU menu = host::OpenMenu();
        DRAWITEMSTRUCT draw = {};
        draw.CtlType = m.wParam == 0 ? ODT_MENU : ODT_BUTTON;
        draw.CtlID = static_cast<UINT>(m.wParam);
        draw.itemID = 1;
        draw.hwndItem = reinterpret_cast<HWND>(menu);
        draw.hDC = GetDC(Main());
        SetRect(&draw.rcItem, 0, 0, 40, 16);
        MEASUREITEMSTRUCT measure = {};
        measure.CtlType = draw.CtlType;
        measure.CtlID = draw.CtlID;
        measure.itemID = 1;
        HELPINFO help = {};
        help.cbSize = sizeof help;
        help.iContextType = m.helpContext;
        help.iCtrlId = 1;
        help.hItemHandle = m.helpContext == HELPINFO_MENUITEM ? reinterpret_cast<HANDLE>(menu) : Main();
        MENUGETOBJECTINFO object = {};
        object.hmenu = menu;
        object.uPos = 1;
        LPARAM lParam = 0;
        WPARAM wParam = m.wParam;
        switch (m.msg) {
            case WM_DRAWITEM:
                lParam = reinterpret_cast<LPARAM>(&draw);
                break;
            case WM_MEASUREITEM:
                lParam = reinterpret_cast<LPARAM>(&measure);
                break;
            case WM_INITMENUPOPUP:
            case WM_UNINITMENUPOPUP:
                wParam = reinterpret_cast<WPARAM>(menu);
                break;
            case WM_MENUCHAR:
            case WM_MENUSELECT:
            case WM_MENURBUTTONUP:
            case WM_MENUDRAG:
            case WM_MENUCOMMAND:
                lParam = reinterpret_cast<LPARAM>(menu);
                break;
            case WM_HELP:
                lParam = reinterpret_cast<LPARAM>(&help);
                break;
            case WM_MENUGETOBJECT:
                lParam = reinterpret_cast<LPARAM>(&object);
                break;
            default:
                lParam = 0x5678;
                break;
        }
        Sent sent = {};
        const int before = host::CountMainMessages(m.msg);
        sent.result = SendMessageW(Main(), m.msg, wParam, lParam);
        sent.hostSaw = host::CountMainMessages(m.msg) - before;
        if (sent.hostSaw > 0) sent.lastSeen = host::MainMessages().back();
        ReleaseDC(Main(), draw.hDC);
        EXPECT_EQ(sent.lastSeen.wParam, sent.hostSaw ? wParam : 0) << m.name << ": wParam changed";
        EXPECT_EQ(sent.lastSeen.lParam, sent.hostSaw ? lParam : 0) << m.name << ": lParam changed";
        return sent;
    }

    // Each message, sent while the shell's menu (or its command) is up.
    static void ExpectForwardedWhileUp(const char* moment) {
        for (const OwnerMessage& m : kMessages) {
            const Sent sent = SendToMain(m);
            EXPECT_EQ(sent.hostSaw, m.toShellWhileUp ? 0 : 1) << moment << ": " << m.name << ", times the host got it";
            EXPECT_EQ(sent.result, m.answerWhileUp) << moment << ": " << m.name << "'s result";
        }
    }

    // Each message, sent while no menu is up.
    static void ExpectAllReachTheHost(const char* moment) {
        for (const OwnerMessage& m : kMessages) {
            const Sent sent = SendToMain(m);
            EXPECT_EQ(sent.hostSaw, 1) << moment << ": " << m.name;
            EXPECT_EQ(sent.result, HostResult(m.msg)) << moment << ": " << m.name << "'s result";
        }
    }
};

TEST_F(OwnerWindow, WhileTheMenuIsUpItsMessagesGoToTheShell) {
    host::SelectItems(List(), {1});
    const ClickOutcome click = Click(host::ItemPoint(List(), 1), [] {
        ExpectForwardedWhileUp("menu up");
        // The menu's own traffic: selection moves, a key that is no
        // accelerator, then Escape.
        host::PressKey(VK_DOWN);
        host::PressKey('Q');
        host::PressKey(VK_ESCAPE);
        return true;
    });
    EXPECT_FALSE(click.watchdogFired);
    EXPECT_EQ(click.menus, 1);
    EXPECT_EQ(click.menuOwner, Main());
    const UINT menuMessages[] = {WM_INITMENUPOPUP, WM_MENUSELECT, WM_MENUCHAR};
    for (UINT msg : menuMessages) EXPECT_EQ(host::CountMainMessages(msg), 0) << "message 0x" << std::hex << msg;
    EXPECT_GT(host::CountMainMessages(WM_EXITMENULOOP), 0) << "the menu loop's other messages reach the host";
}

// F1 pressed on an entry of the open menu: the menu sends WM_HELP for the
// entry to its owner. For the shell's menu the host never sees it; for a
// menu of the host's own (Shift+right-click) it does, as before.
TEST_F(OwnerWindow, F1OnAShellEntryNeverReachesTheHost) {
    host::SetOwnMenu(true);
    const struct {
        const char* name;
        Press press;
        bool hostSeesHelp;
    } rows[] = {{"the Explorer menu", Press::Right, false}, {"the host's own menu", Press::ShiftRight, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        host::SelectItems(List(), {1});
        const ClickOutcome click = Click(
            host::ItemPoint(List(), 1),
            [] {
                host::PressKey(VK_DOWN);
                host::PressKey(VK_F1);
                host::PressKey(VK_ESCAPE);
                return true;
            },
            row.press);
        EXPECT_FALSE(click.watchdogFired);
        EXPECT_EQ(click.menus, 1);
        EXPECT_EQ(host::CountMainMessages(WM_HELP) > 0, row.hostSeesHelp);
    }
    host::SetOwnMenu(false);
}

TEST_F(OwnerWindow, WithNoMenuUpEveryMessageReachesTheHostUnchanged) {
    ExpectAllReachTheHost("before any menu");

    host::SelectItems(List(), {1});
    EXPECT_EQ(Click(host::ItemPoint(List(), 1)).menus, 1);
    ExpectAllReachTheHost("after a dismissed menu");

    EXPECT_EQ(Click(host::ItemPoint(List(), 1), Choose(L"Copy")).menus, 1);
    ExpectAllReachTheHost("after a command");
}

// "Delete" asks for confirmation in a modal dialog inside the shell's
// InvokeCommand. The menu has closed by then: menu messages that reach the
// main window meanwhile are the host's own menus', and the host gets them.
TEST_F(OwnerWindow, WhileTheCommandRunsEveryMessageReachesTheHost) {
    host::SelectItems(List(), {1});
    int dialogIdles = 0;
    host::SetDialogIdleHandler([&](HWND) {
        if (dialogIdles++ > 0) return;
        ExpectAllReachTheHost("confirmation up");
        host::PressKey(VK_ESCAPE);  // No: the file stays
    });
    const ClickOutcome click = Click(host::ItemPoint(List(), 1), Choose(L"Delete"));
    host::SetDialogIdleHandler(nullptr);

    EXPECT_FALSE(click.watchdogFired);
    EXPECT_EQ(click.menus, 1);
    EXPECT_EQ(dialogIdles, 1) << "the confirmation came up once";
    EXPECT_NE(GetFileAttributesW(host::AttachmentPaths()[1].c_str()), INVALID_FILE_ATTRIBUTES)
        << "the attachment was deleted";
    ExpectAllReachTheHost("after the command");
}

}  // namespace
}  // namespace e2e
