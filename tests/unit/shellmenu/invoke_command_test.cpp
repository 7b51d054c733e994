// What the shell is told with the chosen command, as Explorer tells it: the
// point where the menu was opened, Shift and Ctrl as the thread's key state
// has them, and the items' folder as working directory, wide and narrow.
// Doubles stand in for the folder and the context menu, since the real
// shell's menu does not show what it received; the folders' identifiers and
// paths are real ones.

#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>
#include <shellapi.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "explorer_menu.h"
#include "item_list.h"
#include "shell_doubles.h"
#include "shell_files.h"

namespace {

using doubles::ContextMenuDouble;
using doubles::FolderDouble;
using doubles::MallocDouble;

const HWND kOwner = reinterpret_cast<HWND>(0x4321);
const UINT kCommand = 6;  // verb offset 5

// A parent folder whose GetUIObjectOf hands out a recording context menu, on
// a record with an allocator of its own, so that the folder's identifier can
// be seen going back.
struct Invocation {
    FolderDouble folder{"parent folder"};
    ContextMenuDouble shell{"context menu", true};
    MallocDouble allocator{"allocator"};
    ExplorerMenu record{};
    ItemIdList* list = doubles::NewItemList(2, &folder);

    Invocation() {
        folder.contextMenu = &shell;
        allocator.AddRef();
        record.session.allocator = &allocator;
    }
    ~Invocation() { FreeItemList(list); }

    // One menu from start to end; what the shell received.
    const ContextMenuDouble::Invocation& Run(const POINT* invokedAt = nullptr) {
        EXPECT_NE(GetExplorerMenu(&record, list, kOwner, invokedAt), nullptr);
        InvokeCommand(&record, kCommand);
        EXPECT_FALSE(shell.invocations.empty());
        static const ContextMenuDouble::Invocation none = {};
        return shell.invocations.empty() ? none : shell.invocations.back();
    }
};

// The thread's key state, as the menu's loop leaves it, for as long as the
// object lives; every key is up again afterwards.
class KeyState {
public:
    KeyState(std::initializer_list<BYTE> down, std::initializer_list<BYTE> toggled) {
        BYTE keys[256] = {};
        for (BYTE vk : down) keys[vk] |= 0x80;
        for (BYTE vk : toggled) keys[vk] |= 0x01;
        SetKeyboardState(keys);
    }
    ~KeyState() {
        BYTE keys[256] = {};
        SetKeyboardState(keys);
    }
    KeyState(const KeyState&) = delete;
    KeyState& operator=(const KeyState&) = delete;
};

const DWORD kKeyMasks = CMIC_MASK_SHIFT_DOWN | CMIC_MASK_CONTROL_DOWN;

TEST(InvokeCommandKeys, ShiftAndCtrlAsTheKeyStateHasThemAndNothingElse) {
    const struct {
        const char* name;
        std::initializer_list<BYTE> down;
        std::initializer_list<BYTE> toggled;
        DWORD masks;
    } rows[] = {
        {"no key", {}, {}, 0},
        {"Shift", {VK_SHIFT, VK_LSHIFT}, {}, CMIC_MASK_SHIFT_DOWN},
        {"right Shift", {VK_SHIFT, VK_RSHIFT}, {}, CMIC_MASK_SHIFT_DOWN},
        {"Ctrl", {VK_CONTROL, VK_LCONTROL}, {}, CMIC_MASK_CONTROL_DOWN},
        {"Shift and Ctrl", {VK_SHIFT, VK_LSHIFT, VK_CONTROL, VK_LCONTROL}, {}, kKeyMasks},
        {"Alt", {VK_MENU, VK_LMENU}, {}, 0},
        // The low bit only says that the key was pressed an odd number of
        // times; it is not held.
        {"Shift and Ctrl toggled, not held", {}, {VK_SHIFT, VK_LSHIFT, VK_CONTROL, VK_LCONTROL}, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Invocation d;
        const POINT at = {10, 20};
        DWORD mask = 0;
        {
            KeyState keys(row.down, row.toggled);
            mask = d.Run(&at).info.fMask;
        }
        EXPECT_EQ(mask & kKeyMasks, row.masks);
        EXPECT_EQ(mask & ~kKeyMasks, static_cast<DWORD>(CMIC_MASK_UNICODE | CMIC_MASK_PTINVOKE))
            << "the other masks do not depend on the keys";
    }
}

TEST(InvokeCommandPoint, ThePointWhereTheMenuWasOpened) {
    const POINT left = {-300, 200};  // a screen left of the primary one
    const POINT origin = {0, 0};
    const POINT distant = {2500, 1400};
    const struct {
        const char* name;
        const POINT* invokedAt;
    } rows[] = {{"negative x", &left},
                {"the screen's corner", &origin},
                {"far right and down", &distant},
                {"no point given", nullptr}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Invocation d;
        const CMINVOKECOMMANDINFOEX info = d.Run(row.invokedAt).info;
        EXPECT_EQ((info.fMask & CMIC_MASK_PTINVOKE) != 0, row.invokedAt != nullptr);
        const POINT expected = row.invokedAt ? *row.invokedAt : POINT{};
        EXPECT_EQ(info.ptInvoke.x, expected.x);
        EXPECT_EQ(info.ptInvoke.y, expected.y);
    }
}

// The point belongs to one menu: the next menu opened without one, dismissed
// or abandoned menus in between, tells the shell of none.
TEST(InvokeCommandPoint, IsKeptForOneMenuOnly) {
    const struct {
        const char* name;
        std::function<void(Invocation&)> firstMenu;
    } rows[] = {
        {"a command carried out",
         [](Invocation& d) {
             const POINT at = {5, 6};
             d.Run(&at);
         }},
        {"a menu dismissed",
         [](Invocation& d) {
             const POINT at = {5, 6};
             GetExplorerMenu(&d.record, d.list, kOwner, &at);
             ReleaseMenu(&d.record);
         }},
        {"a menu abandoned",
         [](Invocation& d) {
             ContextMenuDouble* const shell = d.folder.contextMenu;
             d.folder.contextMenu = nullptr;
             const POINT at = {5, 6};
             EXPECT_EQ(GetExplorerMenu(&d.record, d.list, kOwner, &at), nullptr);
             ReleaseMenu(&d.record);
             d.folder.contextMenu = shell;
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Invocation d;
        row.firstMenu(d);
        EXPECT_FALSE(d.record.hasInvokePoint);
        const CMINVOKECOMMANDINFOEX info = d.Run(nullptr).info;
        EXPECT_EQ(info.fMask & CMIC_MASK_PTINVOKE, 0u);
        EXPECT_EQ(info.ptInvoke.x, 0);
        EXPECT_EQ(info.ptInvoke.y, 0);
    }
}

// An absolute identifier of a real folder, from the desktop; freed with the
// object.
class FolderId {
public:
    explicit FolderId(const std::wstring& path) { SHParseDisplayName(path.c_str(), nullptr, &id_, 0, nullptr); }
    explicit FolderId(int csidl) { SHGetSpecialFolderLocation(nullptr, csidl, &id_); }
    ~FolderId() { CoTaskMemFree(id_); }
    FolderId(const FolderId&) = delete;
    FolderId& operator=(const FolderId&) = delete;
    LPCITEMIDLIST Get() const { return id_; }

private:
    LPITEMIDLIST id_ = nullptr;
};

// Which code page spells a name exactly.
enum Spelled { InNeither = 0, In1252 = 1, In932 = 2, InBoth = 3 };

bool SpelledInThisCodePage(Spelled spelled) {
    const UINT acp = GetACP();
    return (acp == 1252 && (spelled & In1252)) || (acp == 932 && (spelled & In932));
}

class InvokeCommandDirectory : public testing::Test {
protected:
    static void SetUpTestSuite() { CoInitialize(nullptr); }
    static void TearDownTestSuite() { CoUninitialize(); }
    TempFolder files_;
};

TEST_F(InvokeCommandDirectory, TheFoldersPathWhenItHasOne) {
    const struct {
        const char* name;
        const wchar_t* folder;
        Spelled narrow;  // the code pages whose narrow path is the folder's
    } rows[] = {
        {"a plain name", L"plain", InBoth},
        {"spaces and dots", L"with spaces. and dots", InBoth},
        {"Japanese", L"\u6DFB\u4ED8", In932},
        {"Western accents", L"r\u00E9sum\u00E9s", In1252},
        // No code page spells it; a stand-in character would name another
        // folder.
        {"letters of neither", L"\u0100\u4ED8", InNeither},
        // A look-alike ("A" for "\u0100") would name another folder too.
        {"a letter with a look-alike", L"A\u0100", InNeither},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        files_.MakeFolder(row.folder);
        const std::wstring path = files_.Path(row.folder);
        ASSERT_NE(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES) << "the folder could not be made";
        FolderId id(path);
        ASSERT_NE(id.Get(), nullptr);
        Invocation d;
        d.folder.offersPersistFolder2 = true;
        d.folder.curFolder = id.Get();

        const ContextMenuDouble::Invocation seen = d.Run();

        ASSERT_TRUE(seen.hasDirectoryW);
        EXPECT_EQ(seen.directoryW, path);
        if (SpelledInThisCodePage(row.narrow)) {
            ASSERT_TRUE(seen.hasDirectory);
            EXPECT_EQ(seen.directory, ToAnsi(path));
        } else {
            EXPECT_FALSE(seen.hasDirectory) << "narrow: " << seen.directory;
        }
        ASSERT_EQ(d.folder.curFolderIssued.size(), 1u);
        EXPECT_EQ(d.allocator.freed, std::vector<void*>{d.folder.curFolderIssued[0]})
            << "the folder's identifier goes back to the shell's allocator, once";
        EXPECT_EQ(d.folder.Refs(), 1) << "the folder's IPersistFolder2 is released";
    }
}

TEST_F(InvokeCommandDirectory, NoneWhenTheFolderHasNoPath) {
    FolderId computer(CSIDL_DRIVES);
    ASSERT_NE(computer.Get(), nullptr);
    // A class's folder of the namespace, which declares no attributes: Wine's
    // shell gives its path as "::{class}", which is no directory.
    FolderId classFolder(L"::{5C1B7E0A-3D4F-4B8E-9A61-2F0C8D7E4A1F}");
    ASSERT_NE(classFolder.Get(), nullptr);
    const struct {
        const char* name;
        std::function<void(Invocation&)> arrange;
        size_t identifiersHandedOut;  // by GetCurFolder
    } rows[] = {
        {"a folder of the namespace only", [&](Invocation& d) { d.folder.curFolder = computer.Get(); }, 1},
        {"a class's folder that the shell spells \"::{class}\"",
         [&](Invocation& d) { d.folder.curFolder = classFolder.Get(); }, 1},
        {"no IPersistFolder2", [](Invocation& d) { d.folder.offersPersistFolder2 = false; }, 0},
        {"GetCurFolder gives nothing",
         [](Invocation& d) {
             d.folder.curFolder = nullptr;
             d.folder.curFolderResult = E_FAIL;
         },
         0},
        {"no allocator to free the identifier with", [](Invocation& d) { d.record.session.allocator = nullptr; }, 0},
        {"no parent folder",
         [](Invocation& d) {
             d.record.parentFolder->Release();
             d.record.parentFolder = nullptr;
         },
         0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FolderId id(files_.Path());
        Invocation d;
        d.folder.offersPersistFolder2 = true;
        d.folder.curFolder = id.Get();
        ASSERT_NE(GetExplorerMenu(&d.record, d.list, kOwner), nullptr);
        row.arrange(d);
        InvokeCommand(&d.record, kCommand);

        ASSERT_EQ(d.shell.invocations.size(), 1u);
        const ContextMenuDouble::Invocation& seen = d.shell.invocations[0];
        EXPECT_FALSE(seen.hasDirectoryW) << ToAnsi(seen.directoryW);
        EXPECT_FALSE(seen.hasDirectory) << seen.directory;
        EXPECT_EQ(seen.info.lpVerbW, MAKEINTRESOURCEW(kCommand - kFirstCommandId)) << "the command is carried out";
        const std::vector<void*> issued(d.folder.curFolderIssued.begin(), d.folder.curFolderIssued.end());
        EXPECT_EQ(issued.size(), row.identifiersHandedOut);
        EXPECT_EQ(d.allocator.freed, issued) << "each identifier handed out is freed once";
    }
}

}  // namespace
