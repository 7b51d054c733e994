// What a shell extension hears of the command chosen in the plug-in's menu,
// end to end: the built plug-in in the stand-in host, the attachments served
// by the test shell extension, a real right-click and the entry chosen with
// real keys, Shift or Ctrl held as a user holds them. The extension writes
// down every field of the InvokeCommand it gets; it should get what Explorer
// hands over: the extended structure, the point of the right-click, the keys
// held as the entry was chosen, the verb both narrow and wide, and the
// attachments' folder when that folder has a path.

#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <memory>
#include <string>
#include <vector>

#include "menu_choice.h"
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
// identifier the plug-in gives room for: its verb offset, 255, is one that
// no null or zero pointer passes for.
const wchar_t kChosenEntry[] = L"Last entry";
const UINT kChosenOffset = 255;

class ExtensionInvoke : public PluginHost {
protected:
    static void SetUpTestSuite() { extension_ = new test_extension::Client(); }
    static void TearDownTestSuite() {
        delete extension_;
        extension_ = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(extension_->Ok()) << "the test shell extension did not load or register";
        PluginHost::SetUp();
        extension_->ClearRecord();
    }
    void TearDown() override {
        host::ScriptedAnswers().clear();
        PluginHost::TearDown();
        EXPECT_EQ(Ext().liveMenus, 0) << "a menu object of the extension was never released";
    }

    static Record& Ext() { return extension_->Get(); }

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
            Narrow(plainMenu ? test_extension::kPlainFolderClsidText : test_extension::kFolderClsidText);
        std::string text;
        for (const std::wstring& name : names) text += "::" + clsid + "\\" + Narrow(name) + "\r\n";
        return text;
    }

    static test_extension::Client* extension_;
};

test_extension::Client* ExtensionInvoke::extension_ = nullptr;

TEST_F(ExtensionInvoke, TheChosenEntryIsHandedOverAsExplorerHandsItOver) {
    const DWORD always = CMIC_MASK_UNICODE | CMIC_MASK_PTINVOKE;
    const struct {
        const char* name;
        bool plainMenu;  // the class whose menu object offers IContextMenu alone
        Road road;
        WORD key;       // held while the entry is chosen; 0: none
        DWORD keyMask;  // what that key adds to the mask
    } rows[] = {
        {"folder with a path, no key held", false, Road::FolderWithPath, 0, 0},
        {"folder with a path, Shift held", false, Road::FolderWithPath, VK_SHIFT, CMIC_MASK_SHIFT_DOWN},
        {"folder with a path, Ctrl held", false, Road::FolderWithPath, VK_CONTROL, CMIC_MASK_CONTROL_DOWN},
        {"folder without a path, no key held", false, Road::ClassPath, 0, 0},
        {"folder without a path, Shift held", false, Road::ClassPath, VK_SHIFT, CMIC_MASK_SHIFT_DOWN},
        {"IContextMenu alone, folder with a path, no key held", true, Road::FolderWithPath, 0, 0},
        {"IContextMenu alone, folder with a path, Ctrl held", true, Road::FolderWithPath, VK_CONTROL,
         CMIC_MASK_CONTROL_DOWN},
        {"IContextMenu alone, folder without a path, no key held", true, Road::ClassPath, 0, 0},
    };
    const std::vector<int> selected = {0, 2};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        extension_->ClearRecord();
        ASSERT_TRUE(test_extension::Client::ServeFolder(host::Folder(), row.plainMenu));
        host::SelectItems(List(), selected);
        if (row.road == Road::ClassPath)
            host::ScriptedAnswers().assign({ClassPathText(row.plainMenu, Names(selected))});
        const POINT clickedAt = host::ItemPoint(List(), 2);
        std::unique_ptr<host::HeldModifier> held;

        const ClickOutcome click = Click(clickedAt, [&] {
            held.reset(new host::HeldModifier(row.key));
            if (!host::ChooseMenuEntryByArrows(kChosenEntry)) {
                ADD_FAILURE() << "no entry \"" << Narrow(kChosenEntry) << "\" in the menu";
                host::PressKey(VK_ESCAPE);
            }
            return true;
        });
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
        EXPECT_EQ(seen.ptInvoke.x, clickedAt.x) << "the right-click's point, not the entry's";
        EXPECT_EQ(seen.ptInvoke.y, clickedAt.y);
        EXPECT_TRUE(seen.verbIsOffset) << "lpVerb: " << seen.verb;
        EXPECT_EQ(seen.verbOffset, kChosenOffset);
        EXPECT_TRUE(seen.verbWIsOffset) << "lpVerbW: " << Narrow(seen.verbW);
        EXPECT_EQ(seen.verbWOffset, kChosenOffset);
        EXPECT_EQ(seen.hwnd, Main());
        EXPECT_EQ(seen.nShow, SW_SHOWNORMAL);
        if (row.road == Road::FolderWithPath) {
            EXPECT_TRUE(seen.hasDirectoryW);
            EXPECT_EQ(std::wstring(seen.directoryW), host::Folder());
            EXPECT_TRUE(seen.hasDirectory);
            EXPECT_EQ(std::string(seen.directory), Narrow(host::Folder()));
        } else {
            EXPECT_FALSE(seen.hasDirectoryW) << "lpDirectoryW: \"" << Narrow(seen.directoryW) << "\"";
            EXPECT_FALSE(seen.hasDirectory) << "lpDirectory: \"" << seen.directory << "\"";
        }
        EXPECT_EQ(seen.command, kChosenOffset);
        EXPECT_EQ(seen.result, S_OK);
        host::PumpUntilQuiet(100, 2000);
    }
}

}  // namespace
}  // namespace e2e
