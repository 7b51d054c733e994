// One shell context menu from start to end on the ExplorerMenu record: the
// real shell's menu for real files and a command carried out by it, then
// doubles for what the real shell cannot be made to do (fail GetUIObjectOf or
// QueryInterface, show the verb it was asked for, count references); and the
// record's construction and destruction.

#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>
#include <shellapi.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "explorer_menu.h"
#include "item_list.h"
#include "shell_doubles.h"
#include "shell_files.h"
#include "ui_driver.h"

namespace {

using doubles::ContextMenuDouble;
using doubles::FolderDouble;
using doubles::MallocDouble;

// A record at rest holds no menu interface, no popup, no invoke point and no folder reference. The
// owner window and the session are not looked at here, since they outlast a menu: the tests check
// separately that ReleaseMenu leaves them as they were. EXPECT rather than ASSERT lets one call
// report several leftover fields together, with the moment named in the message.
void ExpectIdle(const ExplorerMenu& menu, const std::string& when) {
    EXPECT_EQ(menu.contextMenu, nullptr) << when;
    EXPECT_EQ(menu.contextMenu2, nullptr) << when;
    EXPECT_EQ(menu.hMenu, nullptr) << when;
    EXPECT_FALSE(menu.active) << when;
    EXPECT_FALSE(menu.hasInvokePoint) << when;
    EXPECT_EQ(menu.parentFolder, nullptr) << when << ": the menu's reference on its items' folder is let go";
}

// ---------------------------------------------------------------------------
// The real shell, on real files.

// The language-neutral verbs of the shell's entries in hMenu, each with its
// command identifier, as the shell itself names them.
std::map<std::string, UINT> VerbsOf(HMENU hMenu, IContextMenu* shell) {
    std::map<std::string, UINT> verbs;
    for (int i = 0; i < GetMenuItemCount(hMenu); ++i) {
        // An entry that opens a submenu has no identifier of its own, and GetMenuItemID gives
        // 0xFFFFFFFF for it, so the range check drops it. The loop does not go down into submenus,
        // so their verbs are absent from the map.
        const UINT id = GetMenuItemID(hMenu, i);
        if (id < kFirstCommandId || id > kLastCommandId) continue;
        // GetCommandString counts from the first identifier handed to QueryContextMenu: with a
        // first identifier of 1, the entry with identifier 8 is asked about as offset 7.
        const UINT_PTR offset = id - kFirstCommandId;
        std::string verb;
        wchar_t wide[256] = {};
        char narrow[256] = {};
        // The Unicode verb is tried first, the ANSI one when that call fails or leaves the buffer
        // empty. The size is passed in characters, 256 for both; the wide buffer needs the cast
        // because the signature knows LPSTR alone.
        if (shell->GetCommandString(offset, GCS_VERBW, nullptr, reinterpret_cast<LPSTR>(wide), 256) == S_OK &&
            wide[0]) {
            for (const wchar_t* c = wide; *c; ++c) verb += static_cast<char>(*c);
        } else if (shell->GetCommandString(offset, GCS_VERBA, nullptr, narrow, 256) == S_OK) {
            verb = narrow;
        }
        // The keys are in lower case, so that a handler's "Copy" and another's "copy" meet. The
        // cast to unsigned char is needed because tolower is undefined for negative values other
        // than EOF.
        for (char& c : verb) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Entries without a verb are left out. Two entries of one verb share a key and the later
        // identifier wins, so count() is 0 or 1.
        if (!verb.empty()) verbs[verb] = id;
    }
    return verbs;
}

// Gives each test two folders with real files, an owner window and a record made by
// CreateExplorerMenu. A test builds a list with Build, passes it to GetExplorerMenu, ends the menu
// with ReleaseMenu or InvokeCommand, and frees the list itself; TearDown destroys the record and
// the window.
class ExplorerMenuOnRealFiles : public testing::Test {
protected:
    // The shell's clipboard commands need OLE on this thread.
    static void SetUpTestSuite() { OleInitialize(nullptr); }
    static void TearDownTestSuite() { OleUninitialize(); }

    void SetUp() override {
        files_.MakeFolder(L"T");
        files_.MakeFolder(L"U");
        for (const wchar_t* name : {L"T\\a.txt", L"T\\b.txt", L"U\\c.txt"}) files_.MakeFile(name);
        // STATIC is a class the system registers itself, so the test needs no window class of its
        // own. Without WS_VISIBLE the window stays hidden and merely serves as the owner handle.
        owner_ = CreateWindowExW(0, L"STATIC", L"owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(owner_, nullptr);
        menu_ = CreateExplorerMenu();
        ASSERT_NE(menu_, nullptr);
        ASSERT_NE(menu_->session.desktop, nullptr);
        ASSERT_NE(menu_->session.allocator, nullptr);
    }
    // Runs even when an ASSERT in SetUp failed, so menu_ may still be null here;
    // DestroyExplorerMenu accepts that, as DestroyingNoRecordDoesNothing shows.
    void TearDown() override {
        DestroyExplorerMenu(menu_);
        DestroyWindow(owner_);
    }

    // The host's text for the files, CR LF after each path.
    ItemIdList* Build(const std::vector<std::wstring>& names) {
        // Two names give one text, "path1\r\npath2\r\n", in the ANSI code page. The list that
        // comes back belongs to the caller, who must give it to FreeItemList; the record's session
        // is only lent for the building.
        std::string text;
        for (const std::wstring& name : names) text += ToAnsi(files_.Path(name)) + "\r\n";
        return BuildItemList(text.c_str(), SessionOf(menu_));
    }

    TempFolder files_;
    HWND owner_ = nullptr;
    ExplorerMenu* menu_ = nullptr;
};

// Uses one record for two menus in turn, so anything the first leaves behind shows up in the
// second. The folders differ between the clicks, so the record must also let go of T and take up
// U.
TEST_F(ExplorerMenuOnRealFiles, SuccessiveMenusOfferTheShellsEntries) {
    // Noted before the first menu: the comparison after each ReleaseMenu then proves that the
    // session is kept, not fetched anew for every right-click.
    IShellFolder* const desktop = menu_->session.desktop;
    IMalloc* const allocator = menu_->session.allocator;
    const std::vector<std::vector<std::wstring>> clicks = {{L"T\\a.txt", L"T\\b.txt"}, {L"U\\c.txt"}};
    for (size_t click = 0; click < clicks.size(); ++click) {
        const std::string row = "right-click " + std::to_string(click + 1);
        ExpectIdle(*menu_, row + ", before the menu");
        ItemIdList* list = Build(clicks[click]);
        ASSERT_NE(list, nullptr) << row;

        const HMENU hMenu = GetExplorerMenu(menu_, list, owner_);
        ASSERT_NE(hMenu, nullptr) << row;
        EXPECT_TRUE(menu_->active) << row;
        EXPECT_NE(menu_->contextMenu, nullptr) << row;
        // An ASSERT, since VerbsOf calls through this pointer on the next lines. IContextMenu2
        // derives from IContextMenu, so it can be passed where the plain interface is expected.
        ASSERT_NE(menu_->contextMenu2, nullptr) << row;
        EXPECT_EQ(menu_->hMenu, hMenu) << row;
        EXPECT_EQ(menu_->hwndOwner, owner_) << row;
        const std::map<std::string, UINT> verbs = VerbsOf(hMenu, menu_->contextMenu2);
        for (const char* verb : {"cut", "copy", "delete", "properties"}) {
            EXPECT_EQ(verbs.count(verb), 1u) << row << ": the shell's \"" << verb << "\" entry";
        }

        // Has to come before ReleaseMenu, which sets parentFolder back to null. The same pointer
        // in record and list shows that the menu works on the list's own folder, each side with a
        // reference of its own.
        EXPECT_EQ(menu_->parentFolder, list->folder.Get()) << row << ": the menu's items' folder";
        ReleaseMenu(menu_);
        ExpectIdle(*menu_, row + ", after ReleaseMenu");
        // The local hMenu still has the handle's value after the record's field was cleared, which
        // is what makes the destroyed popup checkable.
        EXPECT_FALSE(IsMenu(hMenu)) << row << ": the popup menu is destroyed";
        EXPECT_NE(list->folder.Get(), nullptr) << row << ": the list keeps its folder";
        EXPECT_EQ(menu_->session.desktop, desktop) << row;
        EXPECT_EQ(menu_->session.allocator, allocator) << row;
        EXPECT_EQ(menu_->hwndOwner, owner_) << row;
        // Freed after ReleaseMenu, so the check above can still read the list's folder; this drops
        // the list's reference, the one that ReleaseMenu must leave alone.
        FreeItemList(list);
    }
}

TEST_F(ExplorerMenuOnRealFiles, CopyPutsExactlyTheFilesOnTheClipboard) {
    // Files left on the clipboard by something else could otherwise pass for the result of this
    // Copy.
    host::EmptyClipboardNow();
    ItemIdList* list = Build({L"T\\b.txt", L"T\\a.txt"});
    ASSERT_NE(list, nullptr);
    const HMENU hMenu = GetExplorerMenu(menu_, list, owner_);
    ASSERT_NE(hMenu, nullptr);
    const std::map<std::string, UINT> verbs = VerbsOf(hMenu, menu_->contextMenu2);
    ASSERT_EQ(verbs.count("copy"), 1u) << "the shell offers Copy";

    // InvokeCommand is given the menu identifier as found in the popup, not the verb offset. The
    // ASSERT on count() above keeps at() from throwing when the shell offers no Copy.
    EXPECT_EQ(InvokeCommand(menu_, verbs.at("copy")), S_OK);
    ExpectIdle(*menu_, "after InvokeCommand");
    EXPECT_FALSE(IsMenu(hMenu));
    std::vector<std::wstring> expected = {files_.Path(L"T\\b.txt"), files_.Path(L"T\\a.txt")};
    std::vector<std::wstring> onClipboard = host::ClipboardFiles();
    // Both sides are sorted because the order on the clipboard is no part of the promise: the list
    // was built as b, a and the shell may hand the files over as a, b. Missing, extra or doubled
    // files still make the vectors differ.
    std::sort(expected.begin(), expected.end());
    std::sort(onClipboard.begin(), onClipboard.end());
    EXPECT_EQ(onClipboard, expected);
    FreeItemList(list);
    host::EmptyClipboardNow();
}

// While the shell asks to confirm a deletion it runs a message loop inside
// InvokeCommand: the menu's objects are still held then, but its messages are
// no longer forwarded (the menu has closed); idle once the shell returns.
struct WhileTheShellWorks {
    // All state is static because a timer callback receives no pointer of the caller's. The test
    // sets menu before the timer starts; Tick and AnswerNo then write what they saw for the test
    // to read afterwards.
    static ExplorerMenu* menu;
    static bool menuWasHeld;
    static bool answered;
    static int ticks;

    // Looks for a visible window of class "#32770", the system's class for dialog boxes, and
    // declines it. The buffer holds 15 characters and the terminator; a longer class name is cut
    // short and cannot equal the six characters sought.
    static BOOL CALLBACK AnswerNo(HWND hwnd, LPARAM) {
        wchar_t cls[16] = {};
        GetClassNameW(hwnd, cls, 16);
        if (IsWindowVisible(hwnd) && std::wstring(cls) == L"#32770") {
            // Posted, not sent: the dialog receives its No from its own message loop after this
            // enumeration has returned, so it is not closed while the callback is still running.
            PostMessageW(hwnd, WM_COMMAND, IDNO, 0);
            answered = true;
        }
        // TRUE carries the enumeration on to the thread's remaining top-level windows.
        return TRUE;
    }
    // A timer without a window is run by whichever message loop of the thread dispatches WM_TIMER.
    // That is how this code gets to run inside InvokeCommand, while the shell waits in its dialog.
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
        ++ticks;
        // Once the dialog has been answered the observation is frozen; a later tick, with the menu
        // perhaps already released, would overwrite menuWasHeld with false.
        if (answered) return;
        // Taken before the dialog is searched for and renewed on each tick until then, so the
        // value that stays is that of the tick which found the dialog. It asks for both halves:
        // objects still held, and active already false.
        menuWasHeld = !menu->active && menu->contextMenu2 != nullptr && menu->hMenu != nullptr;
        EnumThreadWindows(GetCurrentThreadId(), AnswerNo, 0);
    }
};
ExplorerMenu* WhileTheShellWorks::menu = nullptr;
bool WhileTheShellWorks::menuWasHeld = false;
bool WhileTheShellWorks::answered = false;
int WhileTheShellWorks::ticks = 0;

// The wait for an answer cannot be driven from this function, because InvokeCommand does not
// return until the dialog is closed. The timer does it from within, and the checks after the call
// read what it recorded.
TEST_F(ExplorerMenuOnRealFiles, DeleteAsksInsideInvokeCommandWithTheMenuHeldButClosed) {
    ItemIdList* list = Build({L"T\\a.txt"});
    ASSERT_NE(list, nullptr);
    const HMENU hMenu = GetExplorerMenu(menu_, list, owner_);
    ASSERT_NE(hMenu, nullptr);
    const std::map<std::string, UINT> verbs = VerbsOf(hMenu, menu_->contextMenu2);
    ASSERT_EQ(verbs.count("delete"), 1u) << "the shell offers Delete";

    WhileTheShellWorks::menu = menu_;
    // With a null window the system picks the timer's identifier, so KillTimer needs the returned
    // value. At 50 ms the dialog is found soon after it appears, and earlier ticks simply find
    // nothing.
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, WhileTheShellWorks::Tick);
    InvokeCommand(menu_, verbs.at("delete"));
    KillTimer(nullptr, timer);

    EXPECT_TRUE(WhileTheShellWorks::answered) << "the shell asked for confirmation";
    EXPECT_TRUE(WhileTheShellWorks::menuWasHeld) << "the menu was not held, or still forwarded, while the shell asked";
    ExpectIdle(*menu_, "after InvokeCommand");
    // INVALID_FILE_ATTRIBUTES would mean that the file can no longer be found, so any other value
    // proves that it survived the declined deletion.
    EXPECT_NE(GetFileAttributesW(files_.Path(L"T\\a.txt").c_str()), INVALID_FILE_ATTRIBUTES)
        << "the deletion was declined";
    FreeItemList(list);
}

// ---------------------------------------------------------------------------
// Doubles: a parent folder whose GetUIObjectOf hands out a given context menu.

const HWND kOwner = reinterpret_cast<HWND>(0x1234);

// One folder, three menu objects that differ in the interfaces they offer, and a record to fill.
// The folder hands out withMenu2 unless a test points folder.contextMenu elsewhere or at null. The
// record is a plain member, not made by CreateExplorerMenu, so the tests end its menu but never
// pass it to DestroyExplorerMenu.
struct DoubleMenu {
    FolderDouble folder{"parent folder"};
    ContextMenuDouble withMenu2{"context menu", true};
    ContextMenuDouble withoutMenu2{"context menu without IContextMenu2", false};
    ContextMenuDouble withMenu3{"context menu with IContextMenu3", true, true};
    ExplorerMenu record{};
    // Declared after folder, whose address it needs when it is initialised. The list keeps one
    // reference on the folder, which is why Refs() is 1 once the menu has let go.
    ItemIdList* list = doubles::NewItemList(3, &folder);

    DoubleMenu() { folder.contextMenu = &withMenu2; }
    // The destructor's body runs before the members are destroyed, so the folder still exists when
    // the list drops its reference on it.
    ~DoubleMenu() { FreeItemList(list); }
};

// One row: how the doubles are arranged, and which interfaces must then be held. The last two
// fields have defaults, so that rows about ordinary menus can leave them out.
struct GetMenuCase {
    const char* name;
    std::function<void(DoubleMenu&)> arrange;
    bool menu;          // GetExplorerMenu returns a menu, and it is up
    bool contextMenu;   // an IContextMenu is held until ReleaseMenu
    bool contextMenu2;  // and an IContextMenu2
    bool contextMenu3;  // and an IContextMenu3
    MenuVerbs verbs = MenuVerbs::Usual;
    UINT flags = CMF_EXPLORE;  // what QueryContextMenu is asked with
};

class GetExplorerMenuWhen : public testing::TestWithParam<GetMenuCase> {};

// Fills the record from the arranged doubles, checks what it holds, then releases it and counts
// references. What was taken must be given back once, whichever interfaces were missing.
TEST_P(GetExplorerMenuWhen, HoldsWhatReleaseMenuReleases) {
    const GetMenuCase& c = GetParam();
    DoubleMenu d;
    c.arrange(d);
    // Null in the row where the folder gives no menu object, hence the guard before its references
    // are counted at the end.
    ContextMenuDouble* const shell = d.folder.contextMenu;
    const HMENU hMenu = GetExplorerMenu(&d.record, d.list, kOwner, nullptr, c.verbs);

    EXPECT_EQ(d.record.hwndOwner, kOwner) << c.name;
    EXPECT_EQ(d.folder.uiCalls, 1) << c.name;
    EXPECT_EQ(d.folder.uiOwner, kOwner) << c.name;
    // Compares pointers, not contents: the list's own identifiers must be passed, in the list's
    // order.
    EXPECT_EQ(d.folder.uiItems, std::vector<LPCITEMIDLIST>(d.list->items.begin(), d.list->items.end())) << c.name;
    EXPECT_TRUE(d.folder.uiAskedForContextMenu) << c.name;
    EXPECT_TRUE(d.folder.uiReservedNull) << c.name;
    EXPECT_EQ(d.record.active, c.menu) << c.name;
    EXPECT_EQ(d.record.contextMenu != nullptr, c.contextMenu) << c.name;
    EXPECT_EQ(d.record.contextMenu2 != nullptr, c.contextMenu2) << c.name;
    EXPECT_EQ(d.record.contextMenu3 != nullptr, c.contextMenu3) << c.name;
    // Kept aside because ReleaseMenu clears the field, and the handle is needed afterwards to ask
    // whether the popup is gone.
    const HMENU popup = d.record.hMenu;
    if (c.menu) {
        ASSERT_NE(hMenu, nullptr) << c.name;
        EXPECT_EQ(popup, hMenu) << c.name;
        ASSERT_EQ(shell->queries.size(), 1u) << c.name;
        const ContextMenuDouble::Query& q = shell->queries[0];
        EXPECT_EQ(q.hMenu, hMenu) << c.name;
        EXPECT_EQ(q.indexMenu, 0u) << c.name;
        // Identifiers run from 1 to 0x7FFF. 0 stays out of the range, as TrackPopupMenu returns 0
        // for a menu closed without a choice when it is asked to return the command.
        EXPECT_EQ(q.idCmdFirst, 1u) << c.name;
        EXPECT_EQ(q.idCmdLast, 0x7FFFu) << c.name;
        EXPECT_EQ(q.flags, c.flags) << c.name;
        // The bools count as 0 or 1: a menu object with all three interfaces must show 1 + 1 + 1 =
        // 3 references, one with IContextMenu alone must show 1.
        const int interfaces = 1 + c.contextMenu2 + c.contextMenu3;
        EXPECT_EQ(shell->Refs(), interfaces) << c.name << ": one reference for each interface";
    } else {
        EXPECT_EQ(hMenu, nullptr) << c.name;
    }
    if (!c.contextMenu) {
        EXPECT_EQ(popup, nullptr) << c.name << ": no popup menu without an IContextMenu";
    }

    // Emptied here so that the log contains the releases made by ReleaseMenu and none from
    // building the menu.
    doubles::ReleaseLog().clear();
    ReleaseMenu(&d.record);
    ExpectIdle(d.record, std::string(c.name) + ", after ReleaseMenu");
    if (popup) {
        EXPECT_FALSE(IsMenu(popup)) << c.name << ": the popup menu is destroyed";
    }
    if (shell) {
        EXPECT_EQ(shell->Refs(), 0) << c.name << ": every reference released once";
    }
    if (!c.contextMenu) {
        EXPECT_EQ(doubles::ReleaseLog(), std::vector<std::string>{"parent folder"})
            << c.name << ": nothing is released but the menu's reference on the folder";
    }
    EXPECT_EQ(d.folder.Refs(), 1) << c.name << ": the list's reference on the folder stays";
    EXPECT_EQ(d.record.hwndOwner, kOwner) << c.name;
}

// The four bools of a row stand for menu, contextMenu, contextMenu2 and contextMenu3. An empty
// lambda keeps the default withMenu2. The last argument turns the row's name into the test's name,
// so names must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Shell, GetExplorerMenuWhen,
    testing::Values(GetMenuCase{"BothInterfacesAreThere", [](DoubleMenu&) {}, true, true, true, false},
                    GetMenuCase{"IContextMenu3IsThereToo", [](DoubleMenu& d) { d.folder.contextMenu = &d.withMenu3; },
                                true, true, true, true},
                    // Ctrl+Shift: the entries Explorer shows with Shift too.
                    GetMenuCase{"ExtendedVerbs", [](DoubleMenu&) {}, true, true, true, false, MenuVerbs::Extended,
                                CMF_EXPLORE | CMF_EXTENDEDVERBS},
                    // The pointer decides, not the HRESULT.
                    GetMenuCase{"GetUIObjectOfFailsButGivesAMenu", [](DoubleMenu& d) { d.folder.uiResult = E_FAIL; },
                                true, true, true, false},
                    GetMenuCase{"GetUIObjectOfFails",
                                [](DoubleMenu& d) {
                                    d.folder.contextMenu = nullptr;
                                    d.folder.uiResult = E_NOINTERFACE;
                                },
                                false, false, false, false},
                    // Some handlers offer IContextMenu alone: their menu is
                    // filled and shown all the same.
                    GetMenuCase{"IContextMenuAlone", [](DoubleMenu& d) { d.folder.contextMenu = &d.withoutMenu2; },
                                true, true, false, false}),
    [](const testing::TestParamInfo<GetMenuCase>& info) { return std::string(info.param.name); });

struct VerbCase {
    const char* name;
    UINT commandId;
    UINT verbOffset;
    HRESULT shellResult;
    bool contextMenuAlone = false;  // the menu object offers IContextMenu only
};

class InvokeCommandOf : public testing::TestWithParam<VerbCase> {};

// The identifier chosen in the popup must reach the menu object as an offset one lower, and the
// menu must be over afterwards whether the handler succeeds or fails.
TEST_P(InvokeCommandOf, AsksTheShellForTheVerbOffsetAndEndsTheMenu) {
    const VerbCase& c = GetParam();
    DoubleMenu d;
    // In the row without IContextMenu2 the command has to go through the plain interface, which is
    // all the record holds then.
    ContextMenuDouble& shell = c.contextMenuAlone ? d.withoutMenu2 : d.withMenu2;
    d.folder.contextMenu = &shell;
    shell.invokeResult = c.shellResult;
    const HMENU hMenu = GetExplorerMenu(&d.record, d.list, kOwner);
    ASSERT_NE(hMenu, nullptr) << c.name;

    EXPECT_EQ(InvokeCommand(&d.record, c.commandId), c.shellResult) << c.name;
    ASSERT_EQ(shell.invocations.size(), 1u) << c.name;
    const CMINVOKECOMMANDINFOEX& info = shell.invocations[0].info;
    // With 4-byte pointers the basic structure's nine fields take 36 bytes; the title and the four
    // wide strings add 20 and the point 8, which makes 64. A size of 36 would tell the handler to
    // ignore the wide fields and the point.
    EXPECT_EQ(info.cbSize, 64u) << c.name << ": the extended structure";
    // No point was given, no key is held, and the folder tells no path.
    EXPECT_EQ(info.fMask, static_cast<DWORD>(CMIC_MASK_UNICODE)) << c.name;
    EXPECT_EQ(info.hwnd, kOwner) << c.name;
    // A verb given by number travels in the low word of the pointer with a high word of zero; that
    // is how a handler tells it from a string. The largest offset, 0x7FFE, fits. The wide field
    // must carry the same number, since CMIC_MASK_UNICODE sends the handler there.
    EXPECT_EQ(info.lpVerb, MAKEINTRESOURCEA(c.verbOffset)) << c.name;
    EXPECT_EQ(info.lpVerbW, MAKEINTRESOURCEW(c.verbOffset)) << c.name;
    EXPECT_EQ(info.lpParameters, nullptr) << c.name;
    EXPECT_EQ(info.lpParametersW, nullptr) << c.name;
    EXPECT_EQ(info.lpDirectory, nullptr) << c.name;
    EXPECT_EQ(info.lpDirectoryW, nullptr) << c.name;
    EXPECT_EQ(info.lpTitle, nullptr) << c.name;
    EXPECT_EQ(info.lpTitleW, nullptr) << c.name;
    EXPECT_EQ(info.nShow, SW_SHOWNORMAL) << c.name;
    EXPECT_EQ(info.dwHotKey, 0u) << c.name;
    EXPECT_EQ(info.hIcon, nullptr) << c.name;
    ExpectIdle(d.record, c.name);
    EXPECT_FALSE(IsMenu(hMenu)) << c.name;
    EXPECT_EQ(shell.Refs(), 0) << c.name;
}

// Offsets are the identifier less 1: 1 becomes 0, 0x258 becomes 0x257, and the last, 0x7FFF,
// becomes 0x7FFE. ShellFails expects E_FAIL to come back unchanged.
INSTANTIATE_TEST_SUITE_P(Identifiers, InvokeCommandOf,
                         testing::Values(VerbCase{"First", 1, 0, S_OK}, VerbCase{"Eighth", 8, 7, S_OK},
                                         VerbCase{"PastTheOld256", 0x258, 0x257, S_OK},
                                         VerbCase{"Last", 0x7FFF, 0x7FFE, S_OK}, VerbCase{"ShellFails", 4, 3, E_FAIL},
                                         VerbCase{"IContextMenuAlone", 3, 2, S_OK, true}),
                         [](const testing::TestParamInfo<VerbCase>& info) { return std::string(info.param.name); });

// Forwarded while the menu is up, no longer once the chosen command is being
// carried out: the menu messages that come then are the host's own menus'.
TEST(HandleMenuMsgWithDoubles, ForwardsWhileTheMenuIsUpButNotWhileTheShellCarriesOutTheCommand) {
    DoubleMenu d;
    // A value that HandleMenuMsg gives for no other reason here: seeing 0x77 proves that the
    // answer came from the double, while 1 means that the message was not forwarded.
    d.withMenu2.menuMsgResult = 0x77;
    ASSERT_NE(GetExplorerMenu(&d.record, d.list, kOwner), nullptr);

    EXPECT_EQ(HandleMenuMsg(&d.record, WM_INITMENUPOPUP, 0x10, 0x20), 0x77);
    // Starts at 0, so the 1 expected below also proves that the callback ran.
    LRESULT duringCommand = 0;
    // Calls back into the record from inside the double's InvokeCommand, as the owner window would
    // if the shell ran a message loop there.
    d.withMenu2.duringInvoke = [&] { duringCommand = HandleMenuMsg(&d.record, WM_DRAWITEM, 0x30, 0x40); };
    InvokeCommand(&d.record, 2);
    EXPECT_EQ(duringCommand, 1) << "during InvokeCommand";
    EXPECT_EQ(HandleMenuMsg(&d.record, WM_MEASUREITEM, 0x50, 0x60), 1) << "after InvokeCommand";

    // One message for three calls: the two sent during and after the command never reached the
    // menu object.
    ASSERT_EQ(d.withMenu2.menuMsgs.size(), 1u);
    EXPECT_EQ(d.withMenu2.menuMsgs[0].msg, static_cast<UINT>(WM_INITMENUPOPUP));
    EXPECT_EQ(d.withMenu2.menuMsgs[0].wParam, 0x10u);
    EXPECT_EQ(d.withMenu2.menuMsgs[0].lParam, 0x20);
    ASSERT_EQ(d.withMenu2.invocations.size(), 1u) << "the command was carried out";
}

// What the owner window answers for each forwarded message, by the
// interfaces that the menu object offers and what its handler does.
struct AnswerCase {
    const char* name;
    bool offersMenu3;
    UINT msg;
    HRESULT handlerResult;
    LRESULT handlerAnswer;  // HandleMenuMsg2's result
    LRESULT expected;
    bool throughMenuMsg2;  // else through HandleMenuMsg
};

class HandleMenuMsgAnswers : public testing::TestWithParam<AnswerCase> {};

// Sends one message to a menu that is up and checks both the answer and the way it took:
// HandleMenuMsg2 where the object offers IContextMenu3, HandleMenuMsg otherwise.
TEST_P(HandleMenuMsgAnswers, AsTheMenuObjectAllows) {
    const AnswerCase& c = GetParam();
    DoubleMenu d;
    ContextMenuDouble& shell = c.offersMenu3 ? d.withMenu3 : d.withMenu2;
    d.folder.contextMenu = &shell;
    shell.menuMsgResult = c.handlerResult;
    // Also set in the rows without IContextMenu3, where it must not turn up:
    // MenuCharWithoutIContextMenu3 prepares kExecuteSecond and still expects 0.
    shell.menuMsg2Answer = c.handlerAnswer;
    ASSERT_NE(GetExplorerMenu(&d.record, d.list, kOwner), nullptr) << c.name;

    EXPECT_EQ(HandleMenuMsg(&d.record, c.msg, 0, 0x20), c.expected) << c.name;
    ASSERT_EQ(shell.menuMsgs.size(), 1u) << c.name << ": the message is forwarded once";
    EXPECT_EQ(shell.menuMsgs[0].msg, c.msg) << c.name;
    EXPECT_EQ(shell.menuMsgs[0].lParam, 0x20) << c.name;
    EXPECT_EQ(shell.menuMsgs[0].second, c.throughMenuMsg2) << c.name;
    if (c.throughMenuMsg2) {
        EXPECT_TRUE(shell.menuMsgs[0].resultPlace) << c.name;
    }
    ReleaseMenu(&d.record);
    EXPECT_EQ(shell.Refs(), 0) << c.name << ": every interface released once";
}

// A WM_MENUCHAR answer has the action in its high word and the zero-based position in its low
// word: position 1 is the second entry.
const LRESULT kExecuteSecond = MAKELRESULT(1, MNC_EXECUTE);

// When HandleMenuMsg2 succeeds its answer is returned. Otherwise WM_MENUCHAR gets 0, because the
// menu would read the high word of an HRESULT, 0x8000 for E_NOTIMPL, as an action; the remaining
// messages get the HRESULT itself.
INSTANTIATE_TEST_SUITE_P(
    Messages, HandleMenuMsgAnswers,
    testing::Values(
        AnswerCase{"MenuCharAnsweredByHandleMenuMsg2", true, WM_MENUCHAR, S_OK, kExecuteSecond, kExecuteSecond, true},
        AnswerCase{"MenuCharWhenHandleMenuMsg2Fails", true, WM_MENUCHAR, E_NOTIMPL, kExecuteSecond, 0, true},
        AnswerCase{"MenuCharWithoutIContextMenu3", false, WM_MENUCHAR, S_OK, kExecuteSecond, 0, false},
        AnswerCase{"MenuCharWithoutIContextMenu3Failing", false, WM_MENUCHAR, E_NOTIMPL, 0, 0, false},
        AnswerCase{"DrawItemAnsweredByHandleMenuMsg2", true, WM_DRAWITEM, S_OK, TRUE, TRUE, true},
        AnswerCase{"MeasureItemAnsweredByHandleMenuMsg2", true, WM_MEASUREITEM, S_OK, TRUE, TRUE, true},
        AnswerCase{"InitMenuPopupAnsweredByHandleMenuMsg2", true, WM_INITMENUPOPUP, S_OK, 0, 0, true},
        // The other messages keep the handler's HRESULT when nothing answered.
        AnswerCase{"DrawItemWhenHandleMenuMsg2Fails", true, WM_DRAWITEM, E_NOTIMPL, TRUE, E_NOTIMPL, true},
        AnswerCase{"InitMenuPopupWithoutIContextMenu3", false, WM_INITMENUPOPUP, E_FAIL, 0, E_FAIL, false},
        AnswerCase{"MeasureItemWithoutIContextMenu3", false, WM_MEASUREITEM, S_OK, TRUE, S_OK, false}),
    [](const testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

TEST(HandleMenuMsgWithDoubles, AMenuObjectWithIContextMenuAloneIsSentNothing) {
    DoubleMenu d;
    d.folder.contextMenu = &d.withoutMenu2;
    ASSERT_NE(GetExplorerMenu(&d.record, d.list, kOwner), nullptr);
    // The menu counts as up although the record has no interface to forward messages to, so active
    // alone is not enough for HandleMenuMsg to make a call.
    ASSERT_TRUE(d.record.active);
    EXPECT_EQ(HandleMenuMsg(&d.record, WM_INITMENUPOPUP, 1, 2), 1);
    EXPECT_EQ(HandleMenuMsg(&d.record, WM_MENUCHAR, 'x', 2), 0) << "an unanswered menu character is MNC_IGNORE";
    EXPECT_TRUE(d.withoutMenu2.menuMsgs.empty());
    ReleaseMenu(&d.record);
    EXPECT_EQ(d.withoutMenu2.Refs(), 0);
}

struct IdleCase {
    const char* name;
    std::function<void(DoubleMenu&)> reach;  // leads the record into the state
};

class HandleMenuMsgWhen : public testing::TestWithParam<IdleCase> {};

// The states range from a fresh record to a menu that is over, and include one that is shown but
// cannot take messages. HandleMenuMsg must answer 1 in each without touching either menu object.
TEST_P(HandleMenuMsgWhen, NoMenuIsUpReturnsOneAndCallsNothing) {
    const IdleCase& c = GetParam();
    DoubleMenu d;
    c.reach(d);
    const size_t before = d.withMenu2.menuMsgs.size() + d.withoutMenu2.menuMsgs.size();
    EXPECT_EQ(HandleMenuMsg(&d.record, WM_INITMENUPOPUP, 1, 2), 1) << c.name;
    EXPECT_EQ(d.withMenu2.menuMsgs.size() + d.withoutMenu2.menuMsgs.size(), before) << c.name;
    // In several rows nothing is left to release, after AfterReleaseMenu for the second time, so
    // ReleaseMenu has to accept an idle record.
    ReleaseMenu(&d.record);
}

INSTANTIATE_TEST_SUITE_P(States, HandleMenuMsgWhen,
                         testing::Values(IdleCase{"NoMenuYet", [](DoubleMenu&) {}},
                                         IdleCase{"GetUIObjectOfFailed",
                                                  [](DoubleMenu& d) {
                                                      d.folder.contextMenu = nullptr;
                                                      GetExplorerMenu(&d.record, d.list, kOwner);
                                                  }},
                                         IdleCase{"OnlyIContextMenuOffered",
                                                  [](DoubleMenu& d) {
                                                      d.folder.contextMenu = &d.withoutMenu2;
                                                      GetExplorerMenu(&d.record, d.list, kOwner);
                                                  }},
                                         IdleCase{"AfterReleaseMenu",
                                                  [](DoubleMenu& d) {
                                                      GetExplorerMenu(&d.record, d.list, kOwner);
                                                      ReleaseMenu(&d.record);
                                                  }},
                                         IdleCase{"AfterInvokeCommand",
                                                  [](DoubleMenu& d) {
                                                      GetExplorerMenu(&d.record, d.list, kOwner);
                                                      InvokeCommand(&d.record, 1);
                                                  }}),
                         [](const testing::TestParamInfo<IdleCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The record itself.

TEST(ExplorerMenuRecord, ConstructionHoldsTheDesktopAndTheShellsAllocatorOnly) {
    ExplorerMenu* menu = CreateExplorerMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_NE(menu->session.desktop, nullptr);
    EXPECT_NE(menu->session.allocator, nullptr);
    EXPECT_EQ(menu->parentFolder, nullptr);
    ExpectIdle(*menu, "after construction");
    // Checked here because ExpectIdle does not look at the owner; a new record has none until
    // GetExplorerMenu is called.
    EXPECT_EQ(menu->hwndOwner, nullptr);
    DestroyExplorerMenu(menu);
}

struct DestroyCase {
    const char* name;
    bool parentFolder, desktop, allocator;  // which fields are set
    std::vector<std::string> released;      // in this order
};

class DestroyExplorerMenuWith : public testing::TestWithParam<DestroyCase> {};

// Sets the chosen fields of a bare record to doubles and compares the release log, a vector, so
// the order counts as well as the names. The allocator has to go last.
TEST_P(DestroyExplorerMenuWith, ReleasesParentFolderThenDesktopThenAllocator) {
    const DestroyCase& c = GetParam();
    FolderDouble parentFolder("parentFolder");
    FolderDouble desktop("desktop");
    MallocDouble allocator("allocator");
    // Made with new instead of CreateExplorerMenu, so the fields start out empty and can take
    // doubles. DestroyExplorerMenu takes the record over, and nothing here touches it afterwards.
    ExplorerMenu* menu = new ExplorerMenu();
    // The comma expression first adds the reference and then yields the pointer, so the record
    // owns a counted reference like a real one. A double starts at 0, which is why the sum at the
    // end must be 0 for unset fields too.
    if (c.parentFolder) menu->parentFolder = (parentFolder.AddRef(), &parentFolder);
    if (c.desktop) menu->session.desktop = (desktop.AddRef(), &desktop);
    if (c.allocator) menu->session.allocator = (allocator.AddRef(), &allocator);
    doubles::ReleaseLog().clear();
    DestroyExplorerMenu(menu);
    EXPECT_EQ(doubles::ReleaseLog(), c.released) << c.name;
    EXPECT_EQ(parentFolder.Refs() + desktop.Refs() + allocator.Refs(), 0) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Records, DestroyExplorerMenuWith,
    testing::Values(DestroyCase{"BeforeAnyRightClick", false, true, true, {"desktop", "allocator"}},
                    DestroyCase{"AfterAFolderWasBound", true, true, true, {"parentFolder", "desktop", "allocator"}},
                    DestroyCase{"WithoutADesktop", false, false, false, {}}),
    [](const testing::TestParamInfo<DestroyCase>& info) { return std::string(info.param.name); });

// Passing means returning without a crash; the fixture's TearDown relies on it when the record
// could not be made.
TEST(ExplorerMenuRecord, DestroyingNoRecordDoesNothing) {
    DestroyExplorerMenu(nullptr);
}

}  // namespace
