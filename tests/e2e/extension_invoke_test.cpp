// What a shell extension hears of the command chosen in the plug-in's menu,
// end to end: the built plug-in in the stand-in host, the attachments served
// by the test shell extension, a real right-click or menu key and the entry
// chosen with real keys, Shift or Ctrl held as a user holds them. The
// extension writes down every field of the InvokeCommand it gets; it should
// get what Explorer hands over: the extended structure, the point at which
// the menu was opened, the keys held as the entry was chosen, the verb both
// narrow and wide, and the attachments' folder when that folder has a path.

#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <memory>
#include <string>
#include <vector>

#include "menu_choice.h"
#include "extension_host.h"
#include "plugin_host.h"
#include "test_extension_client.h"

namespace e2e {
namespace {

using test_extension::Invocation;
using test_extension::Record;

// How the attachments reach the extension: through their folder, which a
// desktop.ini makes one of the extension's, or through the class's own
// namespace path "::{class}\name", whose folder has no file-system path.
enum class Road { FolderWithPath, ClassPath };

// The entry that both of the extension's menu objects offer, at the last
// identifier the plug-in gives room for: its verb offset, 0x7FFE, is one
// that no null or zero pointer passes for.
const wchar_t kChosenEntry[] = L"Last entry";
const UINT kChosenOffset = 0x7FFE;

// How the menu is opened: a right-click on an attachment, or, with the
// keyboard focus in the list, the context-menu key or Shift+F10.
enum class Opened { RightClick, MenuKey, ShiftF10 };

// The middle of the item's label, in screen coordinates: where a key brings
// the menu for a focused item that is in view.
POINT LabelMiddle(HWND list, int index) {
    RECT label = {};
    label.left = LVIR_LABEL;
    SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&label));
    POINT pt = {(label.left + label.right) / 2, (label.top + label.bottom) / 2};
    ClientToScreen(list, &pt);
    return pt;
}

// The key pressed and released at once in the window that has the focus,
// Shift held round F10.
ClickOutcome PressMenuKey(Opened key, MenuScript menu) {
    const WORD vk = key == Opened::ShiftF10 ? VK_F10 : VK_APPS;
    ClickSession session(std::move(menu));
    if (key == Opened::ShiftF10) host::KeyDown(VK_SHIFT);
    host::KeyDown(vk);
    host::KeyUp(vk);
    if (key == Opened::ShiftF10) host::KeyUp(VK_SHIFT);
    return session.Finish();
}

class ExtensionInvoke : public PluginHostWithExtension {
protected:

    void SetUp() override {
        PluginHostWithExtension::SetUp();
        if (HasFatalFailure()) return;
        extension_->ClearRecord();
    }
    void TearDown() override {
        host::ScriptedAnswers().clear();
        PluginHost::TearDown();
        EXPECT_EQ(Ext().liveMenus, 0) << "a menu object of the extension was never released";
    }

    static std::vector<std::wstring> Names(const std::vector<int>& indices) {
        std::vector<std::wstring> names;
        for (const std::wstring& path : Paths(indices)) names.push_back(path.substr(path.rfind(L'\\') + 1));
        return names;
    }
    static std::vector<std::wstring> ItemsOf(const Invocation& seen) {
        std::vector<std::wstring> items;
        for (UINT i = 0; i < seen.itemCount && i < test_extension::kMaxItems; ++i) items.push_back(seen.items[i]);
        return items;
    }
    // The host's text for those names under the class's namespace path.
    static std::string ClassPathText(bool plainMenu, const std::vector<std::wstring>& names) {
        const std::string clsid =
            LowBytes(plainMenu ? test_extension::kPlainFolderClsidText : test_extension::kFolderClsidText);
        std::string text;
        for (const std::wstring& name : names) text += "::" + clsid + "\\" + LowBytes(name) + "\r\n";
        return text;
    }
};

TEST_F(ExtensionInvoke, TheChosenEntryIsHandedOverAsExplorerHandsItOver) {
    const DWORD always = CMIC_MASK_UNICODE | CMIC_MASK_PTINVOKE;
    const struct {
        const char* name;
        bool plainMenu;  // the class whose menu object offers IContextMenu alone
        Road road;
        Opened opened;
        WORD key;        // held while the entry is chosen; 0: none
        DWORD keyMask;   // what that key adds to the mask
        WORD chooseKey;  // pressed on the entry once the arrows have reached it
    } rows[] = {
        {"folder with a path, no key held", false, Road::FolderWithPath, Opened::RightClick, 0, 0, VK_SPACE},
        {"folder with a path, Shift held", false, Road::FolderWithPath, Opened::RightClick, VK_SHIFT,
         CMIC_MASK_SHIFT_DOWN, VK_SPACE},
        {"folder with a path, Ctrl held", false, Road::FolderWithPath, Opened::RightClick, VK_CONTROL,
         CMIC_MASK_CONTROL_DOWN, VK_SPACE},
        {"folder without a path, no key held", false, Road::ClassPath, Opened::RightClick, 0, 0, VK_SPACE},
        {"folder without a path, Shift held", false, Road::ClassPath, Opened::RightClick, VK_SHIFT,
         CMIC_MASK_SHIFT_DOWN, VK_SPACE},
        {"IContextMenu alone, folder with a path, no key held", true, Road::FolderWithPath, Opened::RightClick, 0, 0,
         VK_SPACE},
        {"IContextMenu alone, folder with a path, Ctrl held", true, Road::FolderWithPath, Opened::RightClick,
         VK_CONTROL, CMIC_MASK_CONTROL_DOWN, VK_SPACE},
        {"IContextMenu alone, folder without a path, no key held", true, Road::ClassPath, Opened::RightClick, 0, 0,
         VK_SPACE},
        // Shift is down as F10 opens the menu, and up again as the entry is
        // chosen: the mask has the keys of the choice, not of the opening.
        {"context-menu key, chosen with Enter", false, Road::FolderWithPath, Opened::MenuKey, 0, 0, VK_RETURN},
        {"Shift+F10, chosen with Space", false, Road::FolderWithPath, Opened::ShiftF10, 0, 0, VK_SPACE},
    };
    const std::vector<int> selected = {0, 2};
    // Clicked on, or focused for a key; not the first selected, so that the
    // point is the focused item's.
    const int atItem = 2;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        extension_->ClearRecord();
        ASSERT_TRUE(test_extension::Client::ServeFolder(host::Folder(), row.plainMenu));
        host::SelectItems(List(), selected);
        if (row.road == Road::ClassPath)
            host::ScriptedAnswers().assign({ClassPathText(row.plainMenu, Names(selected))});
        POINT openedAt = {};  // where the shell should be told the menu was opened
        if (row.opened == Opened::RightClick) {
            openedAt = host::ItemPoint(List(), atItem);
        } else {
            FocusItem(List(), atItem);
            ASSERT_EQ(GetFocus(), List());
            openedAt = LabelMiddle(List(), atItem);
            // The cursor off every window: not under the menu as it comes up,
            // and far from the point the shell should be told of.
            host::MoveCursor({GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1});
        }
        std::unique_ptr<host::HeldModifier> held;
        POINT menuAt = {};
        const MenuScript choose = AtMenuPoint(&menuAt, [&] {
            held.reset(new host::HeldModifier(row.key));
            if (!host::ChooseMenuEntryByArrows(kChosenEntry, row.chooseKey)) {
                ADD_FAILURE() << "no entry \"" << LowBytes(kChosenEntry) << "\" in the menu";
                host::PressKey(VK_ESCAPE);
            }
            return true;
        });

        const ClickOutcome click =
            row.opened == Opened::RightClick ? Click(openedAt, choose) : PressMenuKey(row.opened, choose);
        held.reset();

        EXPECT_FALSE(click.watchdogFired);
        EXPECT_EQ(click.menus, 1);
        EXPECT_FALSE(click.hostSawClick);
        EXPECT_TRUE(host::ScriptedAnswers().empty()) << "the host was not asked for the attachments";
        ASSERT_EQ(Ext().invocationCount, 1u) << "the extension was not asked to carry out the entry";
        const Invocation& seen = Ext().invocations[0];
        EXPECT_EQ(static_cast<bool>(seen.plainMenu), row.plainMenu) << "another class's menu object";
        EXPECT_EQ(ItemsOf(seen), Names(selected));

        EXPECT_EQ(seen.cbSize, sizeof(CMINVOKECOMMANDINFOEX));
        EXPECT_EQ(seen.fMask, always | row.keyMask);
        EXPECT_EQ(menuAt.x, openedAt.x) << "the menu came up elsewhere";
        EXPECT_EQ(menuAt.y, openedAt.y);
        EXPECT_EQ(seen.ptInvoke.x, openedAt.x) << "the point the menu was opened at, not the entry's or the cursor's";
        EXPECT_EQ(seen.ptInvoke.y, openedAt.y);
        EXPECT_TRUE(seen.verbIsOffset) << "lpVerb: " << seen.verb;
        EXPECT_EQ(seen.verbOffset, kChosenOffset);
        EXPECT_TRUE(seen.verbWIsOffset) << "lpVerbW: " << LowBytes(seen.verbW);
        EXPECT_EQ(seen.verbWOffset, kChosenOffset);
        EXPECT_EQ(seen.hwnd, Main());
        EXPECT_EQ(seen.nShow, SW_SHOWNORMAL);
        if (row.road == Road::FolderWithPath) {
            EXPECT_TRUE(seen.hasDirectoryW);
            EXPECT_EQ(std::wstring(seen.directoryW), host::Folder());
            EXPECT_TRUE(seen.hasDirectory);
            EXPECT_EQ(std::string(seen.directory), LowBytes(host::Folder()));
        } else {
            EXPECT_FALSE(seen.hasDirectoryW) << "lpDirectoryW: \"" << LowBytes(seen.directoryW) << "\"";
            EXPECT_FALSE(seen.hasDirectory) << "lpDirectory: \"" << seen.directory << "\"";
        }
        EXPECT_EQ(seen.command, kChosenOffset);
        EXPECT_EQ(seen.result, S_OK);
        host::PumpUntilQuiet(100, 2000);
    }
}

}  // namespace
}  // namespace e2e
