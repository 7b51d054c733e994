// The shell's own commands chosen in the plug-in's menu, end to end: the
// built plug-in in the stand-in host, real input, the real shell carrying
// the command out on the attachment files. Shift and Ctrl held while the
// entry is chosen reach the shell with the command; the outcome on the files
// is the shell's.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "menu_choice.h"
#include "plugin_host.h"

namespace e2e {
namespace {

class ShellCommand : public PluginHost {};

// Chooses the entry with the key held down (0: none) until the click is
// over.
MenuScript ChooseHolding(const std::wstring& entry, WORD key, std::unique_ptr<host::HeldModifier>& held) {
    return [entry, key, &held] {
        held.reset(new host::HeldModifier(key));
        if (!host::ChooseMenuEntryByArrows(entry)) {
            ADD_FAILURE() << "no entry \"" << LowBytes(entry) << "\" in the menu";
            host::PressKey(VK_ESCAPE);
        }
        return true;
    };
}

TEST_F(ShellCommand, CopyPutsExactlyTheSelectedFilesOnTheClipboard) {
    const struct {
        const char* name;
        WORD key;
    } rows[] = {{"no key held", 0}, {"Shift held", VK_SHIFT}, {"Ctrl held", VK_CONTROL}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        host::SelectItems(List(), {0, 2});
        host::EmptyClipboardNow();
        std::unique_ptr<host::HeldModifier> held;

        // On one of the selected attachments: the menu is for both.
        const ClickOutcome click = Click(host::ItemPoint(List(), 2), ChooseHolding(L"Copy", row.key, held));
        held.reset();

        EXPECT_FALSE(click.watchdogFired);
        EXPECT_EQ(click.menus, 1);
        EXPECT_FALSE(click.hostSawClick);
        EXPECT_EQ(host::ClipboardFiles(), Paths({0, 2}));
        EXPECT_EQ(host::SelectedItems(List()), (std::vector<int>{0, 2}));
        host::PumpUntilQuiet(100, 2000);
    }
}

// Shift on "Delete" asks the shell to delete for good rather than to the
// Recycle Bin; either way, once the confirmation is answered, the file is
// gone from its folder and the others stay.
TEST_F(ShellCommand, DeleteWithAndWithoutShiftLeavesTheFileGone) {
    const struct {
        const char* name;
        WORD key;
        int item;
    } rows[] = {{"no key held", 0, 1}, {"Shift held", VK_SHIFT, 2}};
    const std::vector<std::wstring> paths = host::AttachmentPaths();
    std::vector<int> deleted;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        host::SelectItems(List(), {row.item});
        int confirmations = 0;
        host::SetDialogIdleHandler([&](HWND dialog) {
            ++confirmations;
            PostMessageW(dialog, WM_COMMAND, IDYES, 0);
        });
        std::unique_ptr<host::HeldModifier> held;

        const ClickOutcome click = Click(host::ItemPoint(List(), row.item), ChooseHolding(L"Delete", row.key, held));
        held.reset();
        host::SetDialogIdleHandler(nullptr);
        deleted.push_back(row.item);

        EXPECT_FALSE(click.watchdogFired);
        EXPECT_EQ(click.menus, 1);
        EXPECT_GE(confirmations, 1) << "the shell asked for confirmation";
        for (size_t i = 0; i < paths.size(); ++i) {
            const bool gone = std::find(deleted.begin(), deleted.end(), static_cast<int>(i)) != deleted.end();
            EXPECT_EQ(GetFileAttributesW(paths[i].c_str()) == INVALID_FILE_ATTRIBUTES, gone) << LowBytes(paths[i]);
        }
        host::PumpUntilQuiet(100, 2000);
    }
}

}  // namespace
}  // namespace e2e
