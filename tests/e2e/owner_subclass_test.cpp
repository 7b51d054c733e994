// The host's main window as the owner of the plug-in's menus, end to end:
// while a shell menu is up the menu's own messages go to the shell and never
// to the host; everything else, and every message while no menu is up (its
// chosen command running included), reaches the host's procedure unchanged,
// with the host's result passed back unchanged.

#include <shlobj.h>

#include <string>
#include <vector>

#include "plugin_host.h"

namespace e2e {
namespace {

const UINT WM_HOST_PRIVATE = WM_USER + 5;
const WPARAM kControlId = 7;

// A message as the main window may be sent it, with the structures that
// owner-drawn items need.
struct OwnerMessage {
    const char* name;
    UINT msg;
    WPARAM wParam;
    bool toShellWhileUp;  // false: the host's, menu or not
};

const OwnerMessage kMessages[] = {
    {"WM_INITMENUPOPUP", WM_INITMENUPOPUP, 0, true},
    {"WM_MENUCHAR", WM_MENUCHAR, MAKEWPARAM('q', MF_POPUP), true},
    {"WM_MENUSELECT", WM_MENUSELECT, MAKEWPARAM(0xFF00, MF_HILITE), true},
    {"WM_DRAWITEM of a menu", WM_DRAWITEM, 0, true},
    {"WM_MEASUREITEM of a menu", WM_MEASUREITEM, 0, true},
    {"WM_DRAWITEM of a control", WM_DRAWITEM, kControlId, false},
    {"WM_MEASUREITEM of a control", WM_MEASUREITEM, kControlId, false},
    {"a private message of the host", WM_HOST_PRIVATE, 0x1234, false},
};

// What the host's procedure answers for each message, distinct per message.
LRESULT HostResult(UINT msg) {
    return 0x4000 + msg;
}

class OwnerWindow : public PluginHost {
protected:
    void SetUp() override {
        PluginHost::SetUp();
        for (const OwnerMessage& m : kMessages) host::SetMainResult(m.msg, HostResult(m.msg));
    }

    // What the shell's own menu object does with a message: through
    // HandleMenuMsg2 when it offers IContextMenu3, else HandleMenuMsg.
    struct ShellReply {
        bool menu3 = false;
        HRESULT hr = 0x7FFFFFFF;  // no shell object: matches no result
        LRESULT result = 0;       // HandleMenuMsg2's result
        // What the owner window answers: the result of a HandleMenuMsg2 that
        // succeeded; otherwise the HRESULT, but 0 (MNC_IGNORE) for a menu
        // character that no handler answered.
        LRESULT OwnerAnswer(UINT msg) const {
            if (menu3 && SUCCEEDED(hr)) return result;
            return msg == WM_MENUCHAR ? 0 : hr;
        }
    };

    struct Sent {
        LRESULT result;
        ShellReply shellAnswer;      // what the shell answers for the same message
        int hostSaw;                 // times the host's procedure got it
        host::SeenMessage lastSeen;  // as the host's procedure got it, if it did
    };

    // What the shell's own context menu for an attachment answers the message
    // with: the same calls as the plug-in's, on an object of our own.
    static ShellReply ShellAnswer(UINT msg, WPARAM wParam, LPARAM lParam) {
        const std::wstring path = host::AttachmentPaths()[0];
        const std::wstring folder = path.substr(0, path.rfind(L'\\') + 1);
        std::wstring name = path.substr(path.rfind(L'\\') + 1);
        ShellReply answer;
        IShellFolder* desktop = nullptr;
        if (SHGetDesktopFolder(&desktop) != S_OK) return answer;
        LPITEMIDLIST folderId = nullptr;
        IShellFolder* parent = nullptr;
        std::wstring folderText = folder;
        if (desktop->ParseDisplayName(nullptr, nullptr, &folderText[0], nullptr, &folderId, nullptr) == S_OK) {
            desktop->BindToObject(folderId, nullptr, IID_IShellFolder, reinterpret_cast<void**>(&parent));
            CoTaskMemFree(folderId);
        }
        LPITEMIDLIST fileId = nullptr;
        if (parent && parent->ParseDisplayName(nullptr, nullptr, &name[0], nullptr, &fileId, nullptr) == S_OK) {
            LPCITEMIDLIST ids[] = {fileId};
            IContextMenu* contextMenu = nullptr;
            parent->GetUIObjectOf(Main(), 1, ids, IID_IContextMenu, nullptr, reinterpret_cast<void**>(&contextMenu));
            IContextMenu2* contextMenu2 = nullptr;
            if (contextMenu) contextMenu->QueryInterface(IID_IContextMenu2, reinterpret_cast<void**>(&contextMenu2));
            if (contextMenu2) {
                HMENU menu = CreatePopupMenu();
                contextMenu2->QueryContextMenu(menu, 0, 0xFF00, 0xFFFF, CMF_EXPLORE);
                IContextMenu3* contextMenu3 = nullptr;
                contextMenu2->QueryInterface(IID_IContextMenu3, reinterpret_cast<void**>(&contextMenu3));
                answer.menu3 = contextMenu3 != nullptr;
                if (contextMenu3) {
                    answer.hr = contextMenu3->HandleMenuMsg2(msg, wParam, lParam, &answer.result);
                    contextMenu3->Release();
                } else {
                    answer.hr = contextMenu2->HandleMenuMsg(msg, wParam, lParam);
                }
                DestroyMenu(menu);
                contextMenu2->Release();
            }
            if (contextMenu) contextMenu->Release();
            CoTaskMemFree(fileId);
        }
        if (parent) parent->Release();
        desktop->Release();
        return answer;
    }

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
                wParam = reinterpret_cast<WPARAM>(menu);
                break;
            case WM_MENUCHAR:
            case WM_MENUSELECT:
                lParam = reinterpret_cast<LPARAM>(menu);
                break;
            default:
                lParam = 0x5678;
                break;
        }
        Sent sent = {};
        sent.shellAnswer = ShellAnswer(m.msg, wParam, lParam);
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
            if (m.toShellWhileUp) {
                EXPECT_EQ(sent.hostSaw, 0) << moment << ": " << m.name << " reached the host";
                // The shell's own answer; WM_MENUSELECT is answered 0
                // without the shell.
                const LRESULT expected = m.msg == WM_MENUSELECT ? 0 : sent.shellAnswer.OwnerAnswer(m.msg);
                EXPECT_EQ(sent.result, expected) << moment << ": " << m.name << "'s result";
            } else {
                EXPECT_EQ(sent.hostSaw, 1) << moment << ": " << m.name;
                EXPECT_EQ(sent.result, HostResult(m.msg)) << moment << ": " << m.name;
            }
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
