// From the host's attachment path text to shell items: BuildItemList on real
// files through the real shell, then through doubles for what the real shell
// cannot show or be made to do (the exact strings it is given, failing calls,
// exhausted memory); ItemListToArray and FreeItemList.

#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>

#include <functional>
#include <new>
#include <string>
#include <vector>

#include "counting_new.h"
#include "explorer_menu.h"
#include "item_list.h"
#include "shell_doubles.h"
#include "shell_files.h"
#include "task_allocator_spy.h"

namespace {

using doubles::FolderDouble;
using doubles::MallocDouble;
using Names = std::vector<std::wstring>;

// Every field of the record alike: its session's and its menu's.
bool SameRecord(const ExplorerMenu& a, const ExplorerMenu& b) {
    return a.session.desktop == b.session.desktop && a.session.allocator == b.session.allocator &&
           a.session.folderSeen == b.session.folderSeen && a.parentFolder == b.parentFolder &&
           a.contextMenu == b.contextMenu && a.contextMenu2 == b.contextMenu2 && a.contextMenu3 == b.contextMenu3 &&
           a.active == b.active && a.hwndOwner == b.hwndOwner && a.hMenu == b.hMenu &&
           a.hasInvokePoint == b.hasInvokePoint && a.ptInvoke.x == b.ptInvoke.x && a.ptInvoke.y == b.ptInvoke.y;
}

std::string Replace(std::string text, const std::string& token, const std::string& by) {
    for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + by.size())) {
        text.replace(at, token.size(), by);
    }
    return text;
}

// ---------------------------------------------------------------------------
// The real shell, on real files.

enum class Folder { T, DriveRoot, None };

struct TextCase {
    const char* name;
    // {T} and {U} stand for two fresh folders ({t} for T in lower case), {R}
    // for a file name in the root of drive C:.
    std::string text;
    Names names;  // what the shell names the list's identifiers; none: no list
    Folder folder;
};

class BuildItemListOnRealFiles : public testing::TestWithParam<TextCase> {
protected:
    static void SetUpTestSuite() {
        files_ = new TempFolder();
        files_->MakeFolder(L"T");
        files_->MakeFolder(L"U");
        files_->MakeFolder(L"T\\V");
        for (const wchar_t* name : {L"T\\a.txt", L"T\\b.txt", L"U\\b.txt", L"U\\u.txt", L"T\\V\\b.txt"}) {
            files_->MakeFile(name);
        }
        rootFile_ = L"shellmenu-" + std::to_wstring(GetCurrentProcessId()) + L".txt";
        CloseHandle(CreateFileW((L"C:\\" + rootFile_).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    }
    static void TearDownTestSuite() {
        DeleteFileW((L"C:\\" + rootFile_).c_str());
        delete files_;
    }

    void SetUp() override {
        menu_ = CreateExplorerMenu();
        ASSERT_NE(menu_, nullptr);
        ASSERT_NE(menu_->session.desktop, nullptr);
        previous_.AddRef();
        menu_->parentFolder = &previous_;
    }
    void TearDown() override { DestroyExplorerMenu(menu_); }

    static std::string Text(const std::string& text) {
        std::wstring lower = files_->Path(L"T");
        CharLowerBuffW(&lower[0], static_cast<DWORD>(lower.size()));
        std::string out = Replace(text, "{T}", ToAnsi(files_->Path(L"T")));
        out = Replace(out, "{t}", ToAnsi(lower));
        out = Replace(out, "{U}", ToAnsi(files_->Path(L"U")));
        return Replace(out, "{R}", ToAnsi(rootFile_));
    }

    static TempFolder* files_;
    static std::wstring rootFile_;
    ExplorerMenu* menu_ = nullptr;
    FolderDouble previous_{"previous"};
};

TempFolder* BuildItemListOnRealFiles::files_ = nullptr;
std::wstring BuildItemListOnRealFiles::rootFile_;

TEST_P(BuildItemListOnRealFiles, GivesWhatTheShellRecognises) {
    const TextCase& c = GetParam();
    ItemIdList* list = BuildItemList(Text(c.text).c_str(), SessionOf(menu_));

    // The record is only read: what a menu holds is not the list's to change.
    EXPECT_EQ(menu_->parentFolder, &previous_) << c.name;
    EXPECT_EQ(previous_.Refs(), 1) << c.name;
    if (c.names.empty()) {
        EXPECT_EQ(list, nullptr) << c.name;
    } else {
        ASSERT_NE(list, nullptr) << c.name;
        ASSERT_NE(list->folder.Get(), nullptr) << c.name;
        const std::wstring expectedFolder = c.folder == Folder::T ? files_->Path(L"T") : L"C:\\";
        EXPECT_EQ(FolderPath(list->folder.Get()), expectedFolder) << c.name;
        Names expectedNames = c.names;
        for (std::wstring& name : expectedNames) {
            if (name == L"{R}") name = rootFile_;
        }
        EXPECT_EQ(NamesOf(list, list->folder.Get()), expectedNames) << c.name;
        FreeItemList(list);
    }
}

const Names kAB = {L"a.txt", L"b.txt"};

INSTANTIATE_TEST_SUITE_P(
    Texts, BuildItemListOnRealFiles,
    testing::Values(
        TextCase{"CrLf", "{T}\\a.txt\r\n{T}\\b.txt\r\n", kAB, Folder::T},
        TextCase{"LfOnly", "{T}\\a.txt\n{T}\\b.txt\n", kAB, Folder::T},
        TextCase{"NoFinalLf", "{T}\\a.txt\r\n{T}\\b.txt", kAB, Folder::T},
        TextCase{"EmptyLineEndsTheText", "{T}\\a.txt\n\n{T}\\b.txt\n", {L"a.txt"}, Folder::T},
        // The lone CR's line is not empty; the shell does not know its empty name.
        TextCase{"LoneCrLineDoesNotEndTheText", "{T}\\a.txt\r\n\r\n{T}\\b.txt", kAB, Folder::T},
        // The first CR stays in the name, which no file has.
        TextCase{"CrCrLosesOnlyTheLastCr", "{T}\\a.txt\r\r\n{T}\\b.txt\r\n", {L"b.txt"}, Folder::T},
        TextCase{"CrInsideTheNameIsRemoved", "{T}\\a.t\rxt\n", {L"a.txt"}, Folder::T},
        // The directory is taken from the first line as read, CR and all.
        TextCase{"CrInTheFirstDirectoryStays", "{T}\r\\a.txt\n", {}, Folder::None},
        TextCase{"LeadingLf", "\n{T}\\a.txt\n", {}, Folder::None}, TextCase{"EmptyText", "", {}, Folder::None},
        TextCase{"FileInTheDriveRoot", "C:\\{R}\r\n", {L"{R}"}, Folder::DriveRoot},
        // "\" and ".\" are no paths that the desktop knows.
        TextCase{"OnlyBackslashFirst", "\\{R}\r\n", {}, Folder::None},
        TextCase{"FirstLineWithoutBackslash", "a.txt\r\n{T}\\b.txt\r\n", {}, Folder::None},
        // U's b.txt is not T's b.txt: a line of another folder is left out,
        // never looked up by its name in the first folder.
        TextCase{"LinesOfAnotherFolderAreLeftOut", "{T}\\a.txt\n{U}\\u.txt\n{U}\\b.txt\n", {L"a.txt"}, Folder::T},
        TextCase{"OnlyTheLinesOfAnotherFolderAreLeftOut", "{T}\\a.txt\n{U}\\b.txt\n{T}\\b.txt\n", kAB, Folder::T},
        TextCase{"TheFirstFolderInAnotherCaseIsTheSameFolder", "{T}\\a.txt\n{t}\\b.txt\n", kAB, Folder::T},
        TextCase{"AFolderInsideTheFirstIsAnotherFolder", "{T}\\a.txt\n{T}\\V\\b.txt\n", {L"a.txt"}, Folder::T},
        TextCase{"LaterLineWithoutBackslash", "{T}\\a.txt\nb.txt\n", kAB, Folder::T},
        TextCase{"MissingFileSkipped", "{T}\\a.txt\n{T}\\missing.txt\n{T}\\b.txt\n", kAB, Folder::T},
        TextCase{"MissingFileAlone", "{T}\\missing.txt\r\n", {}, Folder::None},
        // Only the first line's file is missing: its folder is there, and the
        // menu is for the others of that folder.
        TextCase{"MissingFirstFileLeavesTheOthersOfItsFolder", "{T}\\missing.txt\n{T}\\a.txt\n{U}\\u.txt\n{T}\\b.txt\n",
                 kAB, Folder::T},
        TextCase{"DirectoryTheDesktopCannotParse", "{T}\\nowhere\\a.txt\r\n", {}, Folder::None},
        TextCase{"SamePathTwice", "{T}\\a.txt\r\n{T}\\a.txt\r\n", {L"a.txt", L"a.txt"}, Folder::T}),
    [](const testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

class ItemListOnRealFiles : public testing::Test {
protected:
    void SetUp() override {
        files_.MakeFolder(L"T");
        for (const wchar_t* name : {L"T\\a.txt", L"T\\b.txt", L"T\\c.txt"}) files_.MakeFile(name);
        menu_ = CreateExplorerMenu();
        ASSERT_NE(menu_, nullptr);
        ASSERT_TRUE(spy::Install()) << "COM refused the allocation spy";
    }
    void TearDown() override { DestroyExplorerMenu(menu_); }

    // The host's text for files of T, CR LF after each path.
    ItemIdList* Build(const Names& names) {
        std::string text;
        for (const std::wstring& name : names) text += ToAnsi(files_.Path(L"T\\" + name)) + "\r\n";
        return BuildItemList(text.c_str(), SessionOf(menu_));
    }

    TempFolder files_;
    ExplorerMenu* menu_ = nullptr;
};

TEST_F(ItemListOnRealFiles, ArrayHoldsTheListsIdentifiersFrontToBack) {
    ItemIdList* list = Build({L"c.txt", L"a.txt", L"b.txt"});
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->items.size(), 3u);
    std::unique_ptr<LPCITEMIDLIST[]> array = ItemListToArray(list);
    const std::vector<LPITEMIDLIST> ids(list->items.begin(), list->items.end());
    for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(array[i], ids[i]) << "element " << i;
    EXPECT_EQ(InFolderName(list->folder.Get(), array[0]), L"c.txt");
    FreeItemList(list);
}

TEST_F(ItemListOnRealFiles, FreeItemListFreesEachIdentifierOnceAndLeavesTheRecord) {
    ItemIdList* list = Build({L"a.txt", L"a.txt", L"b.txt"});
    ASSERT_NE(list, nullptr);
    const std::vector<LPITEMIDLIST> ids(list->items.begin(), list->items.end());
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_NE(ids[0], ids[1]) << "the same path on two lines gives two identifiers";

    // The record's allocator is not the one that frees the list.
    IMalloc* own = menu_->session.allocator;
    MallocDouble unused("record's allocator");
    menu_->session.allocator = &unused;
    const ExplorerMenu before = *menu_;
    spy::RecordFrees();
    FreeItemList(list);

    for (size_t i = 0; i < ids.size(); ++i) {
        EXPECT_EQ(spy::TimesFreed(ids[i]), 1) << "identifier " << i;
    }
    EXPECT_TRUE(unused.freed.empty());
    EXPECT_EQ(unused.Refs(), 0);
    EXPECT_TRUE(SameRecord(before, *menu_)) << "the record is left untouched";
    menu_->session.allocator = own;
}

// The record remembers the latest first folder found as written, so that the
// next click on it needs no second look at its path; once that folder has
// another name, the same text is looked at afresh and may mean two folders.
TEST_F(ItemListOnRealFiles, AFolderRememberedAsWrittenIsLookedAtAgainWhenItsNameChanges) {
    files_.MakeFolder(L"Sub");
    files_.MakeFile(L"Sub\\a.txt");
    const std::string text = ToAnsi(files_.Path(L"Sub\\a.txt")) + "\r\n";
    for (int click = 0; click < 2; ++click) {
        ItemIdList* list = BuildItemList(text.c_str(), SessionOf(menu_));
        ASSERT_NE(list, nullptr) << "click " << click;
        EXPECT_EQ(FolderPath(list->folder.Get()), files_.Path(L"Sub")) << "click " << click;
        FreeItemList(list);
    }
    // The folder is now "sub", and a full-width "Ｓub" reads as "Sub" too.
    // Wine renames in case alone only by way of another name.
    ASSERT_TRUE(MoveFileW(files_.Path(L"Sub").c_str(), files_.Path(L"moved").c_str()));
    ASSERT_TRUE(MoveFileW(files_.Path(L"moved").c_str(), files_.Path(L"sub").c_str()));
    ItemIdList* one = BuildItemList(text.c_str(), SessionOf(menu_));
    ASSERT_NE(one, nullptr) << "\"sub\" is the one folder that \"Sub\" can mean";
    EXPECT_EQ(FolderPath(one->folder.Get()), files_.Path(L"sub"));
    FreeItemList(one);
    files_.MakeFolder(L"\xFF33ub");
    files_.MakeFile(L"\xFF33ub\\a.txt");
    ASSERT_EQ(ToAnsi(files_.Path(L"\xFF33ub")), ToAnsi(files_.Path(L"Sub")));
    EXPECT_EQ(BuildItemList(text.c_str(), SessionOf(menu_)), nullptr) << "two folders can be meant";
}

// ---------------------------------------------------------------------------
// Doubles: a desktop that knows every directory and binds it to one folder,
// which knows every name; the record's allocator is a counting one; an earlier
// right-click left a folder bound.

struct DoubleShell {
    FolderDouble desktop{"desktop"};
    FolderDouble folder{"folder"};
    FolderDouble previous{"previous"};
    MallocDouble allocator{"allocator"};
    ExplorerMenu record{};

    DoubleShell() {
        spy::RecordFrees();
        desktop.boundFolder = &folder;
        desktop.AddRef();
        record.session.desktop = &desktop;
        allocator.AddRef();
        record.session.allocator = &allocator;
        previous.AddRef();
        record.parentFolder = &previous;
    }
    ~DoubleShell() {
        if (record.parentFolder) record.parentFolder->Release();
    }

    // Each identifier that the desktop and the folder handed out, freed
    // exactly once; "" when so, else the first that was not.
    std::string EveryIdFreedOnce() const {
        for (const FolderDouble* from : {&desktop, &folder}) {
            for (size_t i = 0; i < from->issued.size(); ++i) {
                const int times = spy::TimesFreed(from->issued[i], from->issuedSerials[i]);
                if (times != 1) {
                    return from->Name() + "'s identifier " + std::to_string(i) + " freed " + std::to_string(times) +
                           " times";
                }
            }
        }
        return "";
    }
};

struct ShellInputCase {
    const char* name;
    std::string text;
    std::wstring directory;  // what the desktop is asked to parse; "" for nothing
    Names names;             // what the folder is asked to parse, in order
    Names kept;              // those of names whose identifiers the list keeps, in order
};

class WhatReachesTheShell : public testing::TestWithParam<ShellInputCase> {};

TEST_P(WhatReachesTheShell, IsTheFirstDirectoryAndEveryLinesName) {
    const ShellInputCase& c = GetParam();
    DoubleShell shell;
    ItemIdList* list = BuildItemList(c.text.c_str(), &shell.record.session);

    EXPECT_EQ(shell.desktop.parsedNames, c.directory.empty() ? Names{} : Names{c.directory}) << c.name;
    EXPECT_EQ(shell.folder.parsedNames, c.names) << c.name;
    if (!c.directory.empty()) {
        ASSERT_EQ(shell.desktop.issued.size(), 1u) << c.name;
        EXPECT_EQ(shell.desktop.boundIds, std::vector<LPCITEMIDLIST>{shell.desktop.issued[0]}) << c.name;
        EXPECT_TRUE(shell.desktop.boundAsShellFolder) << c.name;
    }
    // The identifier of a name that is not kept is freed through the
    // record's allocator, like the directory's.
    std::vector<LPITEMIDLIST> kept;
    std::vector<void*> freedThroughRecord;
    if (!c.directory.empty()) freedThroughRecord.push_back(shell.desktop.issued[0]);
    ASSERT_EQ(shell.folder.issued.size(), c.names.size()) << c.name;
    size_t next = 0;
    for (size_t i = 0; i < c.names.size(); ++i) {
        if (next < c.kept.size() && c.names[i] == c.kept[next]) {
            kept.push_back(shell.folder.issued[i]);
            ++next;
        } else {
            freedThroughRecord.push_back(shell.folder.issued[i]);
        }
    }
    ASSERT_EQ(next, c.kept.size()) << c.name << ": kept names that the folder was not asked for, in this order";
    EXPECT_EQ(shell.allocator.freed, freedThroughRecord) << c.name;
    EXPECT_EQ(shell.desktop.Refs(), 1) << c.name;
    EXPECT_EQ(shell.record.parentFolder, &shell.previous) << c.name << ": the record is only read";
    EXPECT_EQ(shell.previous.Refs(), 1) << c.name;
    if (kept.empty()) {
        EXPECT_EQ(list, nullptr) << c.name;
    } else {
        ASSERT_NE(list, nullptr) << c.name;
        EXPECT_EQ(list->folder.Get(), &shell.folder) << c.name;
        EXPECT_EQ(shell.folder.Refs(), 1) << c.name << ": the list's reference";
        EXPECT_EQ(std::vector<LPITEMIDLIST>(list->items.begin(), list->items.end()), kept) << c.name;
        FreeItemList(list);
    }
    EXPECT_EQ(shell.folder.Refs(), 0) << c.name << ": the folder is released once";
    EXPECT_EQ(shell.EveryIdFreedOnce(), "") << c.name;
}

const Names kAbNames = {L"a.txt", L"b.txt"};

INSTANTIATE_TEST_SUITE_P(
    Texts, WhatReachesTheShell,
    testing::Values(
        ShellInputCase{"CrLf", "C:\\T\\a.txt\r\nC:\\T\\b.txt\r\n", L"C:\\T\\", kAbNames, kAbNames},
        ShellInputCase{"DriveRoot", "C:\\a.txt\r\n", L"C:\\", {L"a.txt"}, {L"a.txt"}},
        ShellInputCase{"OnlyBackslashFirst", "\\a.txt", L"\\", {L"a.txt"}, {L"a.txt"}},
        ShellInputCase{"NoBackslash", "a.txt", L".\\", {L"a.txt"}, {L"a.txt"}},
        // An empty name is the folder itself: never parsed.
        ShellInputCase{"FirstLineEndsWithABackslash", "C:\\T\\\n", L"C:\\T\\", {}, {}},
        ShellInputCase{"LoneCrLineGivesAnEmptyName", "C:\\T\\a.txt\r\n\r\nC:\\T\\b.txt", L"C:\\T\\", kAbNames,
                       kAbNames},
        // A CR is in no Windows file name: such a name never reaches the
        // shell, nor a folder of such a name the desktop.
        ShellInputCase{"CrCrKeepsOneCr", "C:\\T\\a.txt\r\r\n", L"C:\\T\\", {}, {}},
        ShellInputCase{"CrInTheFirstDirectoryStays", "C:\\T\r\\a.txt\r\n", L"", {}, {}},
        // Of another folder's lines nothing reaches the first folder.
        ShellInputCase{
            "TwoFoldersBindTheFirstOnly", "C:\\T\\a.txt\nD:\\U\\b.txt\n", L"C:\\T\\", {L"a.txt"}, {L"a.txt"}},
        ShellInputCase{"AnotherFolderInTheMiddle",
                       "C:\\T\\a.txt\r\nC:\\T2\\b.txt\r\nC:\\T\\c.txt\r\n",
                       L"C:\\T\\",
                       {L"a.txt", L"c.txt"},
                       {L"a.txt", L"c.txt"}},
        ShellInputCase{"FolderComparedWithoutCase", "C:\\Tab\\a.txt\nc:\\tAB\\b.txt\n", L"C:\\Tab\\", kAbNames,
                       kAbNames},
        // The backslash that ends a directory is the only change made before
        // directories are compared.
        ShellInputCase{"FolderComparedAsWrittenButForItsEndingBackslash",
                       "C:\\T\\a.txt\nC:\\T\\\\b.txt\nC:\\.\\T\\c.txt\nC:/T\\d.txt\nC:\\T \\e.txt\n", L"C:\\T\\",
                       kAbNames, kAbNames},
        ShellInputCase{"FirstFolderEndingWithABackslash", "C:\\T\\\\a.txt\nC:\\T\\b.txt\n", L"C:\\T\\", kAbNames,
                       kAbNames},
        ShellInputCase{"LaterBareNameIsOfTheFirstFolder", "C:\\T\\a.txt\nb.txt\n", L"C:\\T\\", kAbNames, kAbNames},
        ShellInputCase{"DriveRootAndAFolderOfIt",
                       "C:\\a.txt\nC:\\T\\b.txt\nc:\\c.txt\n",
                       L"C:\\",
                       {L"a.txt", L"c.txt"},
                       {L"a.txt", L"c.txt"}},
        // Longer than MAX_PATH, up to what Windows allows and beyond: the
        // shell gets every character.
        ShellInputCase{"FileNameOf40000Characters",
                       "C:\\T\\" + std::string(40000, 'n') + "\r\n",
                       L"C:\\T\\",
                       {std::wstring(40000, L'n')},
                       {std::wstring(40000, L'n')}},
        ShellInputCase{"DirectoryOf40000Characters",
                       "C:\\" + std::string(40000, 'd') + "\\a.txt\r\n",
                       L"C:\\" + std::wstring(40000, L'd') + L"\\",
                       {L"a.txt"},
                       {L"a.txt"}},
        ShellInputCase{"SpacesAreKept", "C:\\My Files\\ a b.txt\r\n", L"C:\\My Files\\", {L" a b.txt"}, {L" a b.txt"}},
        // The shell drops the dots and spaces that end a name: the name goes
        // to the folder without them, and what it finds is one candidate
        // among those of the name's host form (here none).
        ShellInputCase{"EndingDotsAndSpacesNeverReachTheFolder",
                       "C:\\T\\a.txt \r\nC:\\T\\b.txt.\r\nC:\\T\\c. .\r\n",
                       L"C:\\T\\",
                       {L"a.txt", L"b.txt", L"c"},
                       {L"a.txt", L"b.txt", L"c"}},
        ShellInputCase{"NothingAfterTheEmptyLine", "C:\\T\\a.txt\n\nC:\\T\\b.txt", L"C:\\T\\", {L"a.txt"}, {L"a.txt"}},
        ShellInputCase{"LeadingLf", "\nC:\\T\\a.txt", L"", {}, {}}, ShellInputCase{"EmptyText", "", L"", {}, {}},
        // Characters that no Windows file name holds: such a name never
        // reaches the folder.
        ShellInputCase{"CharactersOfNoFileName",
                       "C:\\T\\a.txt\nC:\\T\\x:y\nC:\\T\\x|y\nC:\\T\\x\x01y\n",
                       L"C:\\T\\",
                       {L"a.txt"},
                       {L"a.txt"}},
        // The file system reads '?', '*', '<', '>' and '"' as patterns.
        ShellInputCase{"WildcardsNeverReachTheFolder",
                       "C:\\T\\a.txt\nC:\\T\\b?.txt\nC:\\T\\*\nC:\\T\\*.txt\nC:\\T\\b<.txt\nC:\\T\\b>\n"
                       "C:\\T\\b\".txt\n",
                       L"C:\\T\\",
                       {L"a.txt"},
                       {L"a.txt"}},
        // Lines after the first that climb out of the folder or name a
        // device: nothing of them reaches the shell.
        ShellInputCase{"LaterLinesThatClimbOrNameADevice",
                       "C:\\T\\a.txt\nC:\\T\\../U/b.txt\nC:\\T\\..\n..\nb.txt/..\nC:\\T\\. \nC:\\T\\con\nnul.txt\n"
                       "C:\\T\\COM1.tar.gz\nC:\\T\\conout$.txt\nconin$. \nC:\\T\\b.txt\n",
                       L"C:\\T\\", kAbNames, kAbNames}),
    [](const testing::TestParamInfo<ShellInputCase>& info) { return std::string(info.param.name); });

// The first line climbs out of its folder, names a device, or has a wildcard
// in its folder: the desktop, which here follows ".." as Windows' path
// handling does, is asked nothing, no list comes back, and the folder of the
// earlier right-click stays held, as for a first folder that does not exist.
class FirstLineThatGivesNoMenu : public testing::TestWithParam<const char*> {};

TEST_P(FirstLineThatGivesNoMenu, ReachesNoShellAndKeepsTheEarlierFolder) {
    DoubleShell shell;
    shell.desktop.knowsEveryName = false;
    shell.desktop.canonicalisesPaths = true;
    shell.desktop.knownNames = {L"C:\\T\\", L"C:\\U\\", L"C:\\"};
    // The double follows a climb, as Windows would.
    std::wstring climbing = L"C:\\T\\..\\U\\";
    LPITEMIDLIST probe = nullptr;
    ULONG eaten = 0;
    ASSERT_EQ(shell.desktop.ParseDisplayName(nullptr, nullptr, &climbing[0], &eaten, &probe, nullptr), S_OK);
    CoTaskMemFree(probe);
    shell.desktop.parsedNames.clear();
    shell.desktop.issued.clear();
    shell.desktop.issuedSerials.clear();

    const std::string text = std::string(GetParam()) + "\r\nC:\\T\\a.txt\r\n";
    ItemIdList* list = BuildItemList(text.c_str(), &shell.record.session);
    EXPECT_EQ(list, nullptr);
    if (list) FreeItemList(list);
    EXPECT_EQ(shell.desktop.parsedNames, Names{});
    EXPECT_EQ(shell.folder.parsedNames, Names{});
    EXPECT_EQ(shell.record.parentFolder, &shell.previous);
    EXPECT_EQ(shell.previous.Refs(), 1);
    EXPECT_EQ(shell.EveryIdFreedOnce(), "");
}

INSTANTIATE_TEST_SUITE_P(FirstLines, FirstLineThatGivesNoMenu,
                         testing::Values("C:\\T\\..\\U\\a.txt", "C:\\T\\.\\a.txt", "C:\\T\\...\\a.txt",
                                         "C:\\T\\. .\\a.txt", "C:\\T\\ \\a.txt", "C:\\T/../U\\a.txt",
                                         "C:\\T\\a.txt/..\\..\\U\\a.txt", "C:\\T\\..", "C:\\T\\../U/a.txt",
                                         "C:\\U\\T\\..\\..", "\\\\.\\C:\\T\\a.txt", "C:\\T\\con", "C:\\T\\NUL.txt",
                                         "C:\\T\\lpt1 .log", "C:\\CON\\a.txt",
                                         // '?' and '*' in the folder: no folder of C:\ has such a
                                         // host form, and the desktop is never asked.
                                         "C:\\T?\\a.txt", "C:\\*\\a.txt", "C:\\T\\*\\a.txt", "\\\\?\\C:\\T\\a.txt",
                                         // DOS wildcards, ending dots and spaces: never as written.
                                         "C:\\T<\\a.txt", "C:\\T>\\a.txt", "C:\\T\"\\a.txt", "C:\\T.\\a.txt",
                                         "C:\\T \\a.txt", "C:\\T\\U. \\a.txt",
                                         // The console's devices, as any other device.
                                         "C:\\T\\conout$.txt", "C:\\T\\CONIN$", "C:\\ConOut$ .log\\a.txt",
                                         // A drive or share not written with backslashes.
                                         "C:/T\\a.txt", "C:T\\a.txt", "\\\\server/share\\a.txt"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return "Row" + std::to_string(info.index);
                         });

struct ShellFailureCase {
    const char* name;
    std::function<void(DoubleShell&)> arrange;
    bool list;
};

class BuildItemListWhenTheShell : public testing::TestWithParam<ShellFailureCase> {};

TEST_P(BuildItemListWhenTheShell, HoldsOnlyWhatItShould) {
    const ShellFailureCase& c = GetParam();
    DoubleShell shell;
    c.arrange(shell);
    ItemIdList* list = BuildItemList("C:\\T\\a.txt\r\nC:\\T\\b.txt\r\n", &shell.record.session);

    EXPECT_EQ(list != nullptr, c.list) << c.name;
    EXPECT_EQ(shell.record.parentFolder, &shell.previous) << c.name << ": the record is only read";
    EXPECT_EQ(shell.previous.Refs(), 1) << c.name;
    EXPECT_EQ(shell.desktop.Refs(), 1) << c.name;
    if (list) {
        EXPECT_EQ(list->folder.Get(), &shell.folder) << c.name;
        EXPECT_EQ(shell.folder.Refs(), 1) << c.name << ": the list's reference";
        FreeItemList(list);
    }
    EXPECT_EQ(shell.folder.Refs(), 0) << c.name << ": the folder is released once, on every path";
    EXPECT_EQ(shell.EveryIdFreedOnce(), "") << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Results, BuildItemListWhenTheShell,
    testing::Values(
        ShellFailureCase{"RecognisesEverything", [](DoubleShell&) {}, true},
        ShellFailureCase{"DesktopDoesNotKnowTheDirectory", [](DoubleShell& s) { s.desktop.knowsEveryName = false; },
                         false},
        // Only S_OK counts; an identifier handed out all the same is not leaked.
        ShellFailureCase{"DesktopParsesWithSFalse", [](DoubleShell& s) { s.desktop.parseResult = S_FALSE; }, false},
        ShellFailureCase{"BindingGivesNoFolder",
                         [](DoubleShell& s) {
                             s.desktop.boundFolder = nullptr;
                             s.desktop.bindResult = E_FAIL;
                         },
                         false},
        // The pointer decides, not the HRESULT.
        ShellFailureCase{"BindingFailsButGivesAFolder", [](DoubleShell& s) { s.desktop.bindResult = E_FAIL; }, true},
        ShellFailureCase{"FolderKnowsNoName", [](DoubleShell& s) { s.folder.knowsEveryName = false; }, false},
        ShellFailureCase{"FolderParsesWithSFalse", [](DoubleShell& s) { s.folder.parseResult = S_FALSE; }, false},
        ShellFailureCase{"FolderKnowsOneName",
                         [](DoubleShell& s) {
                             s.folder.knowsEveryName = false;
                             s.folder.knownNames = {L"b.txt"};
                         },
                         true}),
    [](const testing::TestParamInfo<ShellFailureCase>& info) { return std::string(info.param.name); });

TEST(BuildItemListWithoutShellObjects, NoRecordGivesNull) {
    EXPECT_EQ(BuildItemList("C:\\T\\a.txt\r\n", nullptr), nullptr);
}

TEST(BuildItemListWithoutShellObjects, NoDesktopGivesNullAndKeepsTheEarlierFolder) {
    DoubleShell shell;
    shell.record.session.desktop = nullptr;
    EXPECT_EQ(BuildItemList("C:\\T\\a.txt\r\n", &shell.record.session), nullptr);
    EXPECT_EQ(shell.record.parentFolder, &shell.previous);
    EXPECT_TRUE(shell.desktop.parsedNames.empty());
}

TEST(BuildItemListWithoutShellObjects, NoAllocatorLeavesTheDirectorysIdentifier) {
    DoubleShell shell;
    shell.record.session.allocator = nullptr;
    ItemIdList* list = BuildItemList("C:\\T\\a.txt\r\n", &shell.record.session);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->folder.Get(), &shell.folder);
    ASSERT_EQ(shell.desktop.issued.size(), 1u);
    EXPECT_EQ(spy::TimesFreed(shell.desktop.issued[0]), 0);
    FreeItemList(list);
    CoTaskMemFree(shell.desktop.issued[0]);
}

// Every allocation of BuildItemList in turn fails: the result is null, nothing
// of the plug-in's heap or of the shell's identifiers is left, and each shell
// object is held exactly by whom it should be.
TEST(BuildItemListOutOfMemory, FailsQuietlyAtEveryAllocation) {
    const char* text =
        "C:\\A folder whose name is longer than a short string\\the first attachment of the message.txt\r\n"
        "C:\\A folder whose name is longer than a short string\\an attachment the folder does not know.txt\r\n"
        "C:\\A folder whose name is longer than a short string\\the third attachment of the message.txt\r\n"
        // Forgiven by the folder into the first: one candidate among those
        // of its host form, which are looked for in the folder's entries.
        "C:\\A folder whose name is longer than a short string\\the first attachment of the message.txt.\r\n";
    const Names known = {L"the first attachment of the message.txt", L"the third attachment of the message.txt"};
    int failures = 0;
    for (long k = 1; k < 1000; ++k) {
        DoubleShell shell;
        shell.folder.knowsEveryName = false;
        shell.folder.knownNames = known;
        const long liveBefore = counting::Live();
        counting::FailAt(k);
        ItemIdList* list = nullptr;
        {
            counting::InPlugin inPlugin;
            list = BuildItemList(text, &shell.record.session);
        }
        counting::StopFailing();
        if (counting::Failures() == 0) {
            ASSERT_NE(list, nullptr) << "with no allocation failing";
            EXPECT_EQ(list->items.size(), 3u);
            FreeItemList(list);
            break;
        }
        ++failures;
        EXPECT_EQ(list, nullptr) << "allocation " << k;
        EXPECT_EQ(counting::Live(), liveBefore) << "allocation " << k << ": blocks left";
        EXPECT_EQ(shell.EveryIdFreedOnce(), "") << "allocation " << k;
        EXPECT_EQ(shell.record.parentFolder, &shell.previous) << "allocation " << k;
        EXPECT_EQ(shell.previous.Refs(), 1) << "allocation " << k;
        EXPECT_EQ(shell.folder.Refs(), 0) << "allocation " << k << ": the folder released once";
        EXPECT_EQ(shell.desktop.Refs(), 1) << "allocation " << k;
    }
    EXPECT_GE(failures, 5) << "the build allocates: the copy, the list, the wide texts, the list's entries";
}

// The same on real files, one of a name that the code page cannot spell and
// one that the folder forgives: the folder's items are enumerated and the
// candidates are taken from them. No
// allocation failing leaves a block of the plug-in's heap, nor an item
// identifier of the enumeration.
TEST(BuildItemListOutOfMemory, FailsQuietlyWhileANameIsFoundAmongTheFoldersItems) {
    ASSERT_TRUE(spy::Install()) << "COM refused the allocation spy";
    TempFolder files;
    const std::wstring korean = L"\xAC00\xB098.txt";  // "??.txt" in the host's text
    for (const std::wstring& name : {std::wstring(L"a.txt"), korean, std::wstring(L"b.txt")}) files.MakeFile(name);
    // The last line's ending dot makes a.txt one candidate of two ways.
    const std::string text = ToAnsi(files.Path(L"a.txt")) + "\r\n" + ToAnsi(files.Path(korean)) + "\r\n" +
                             ToAnsi(files.Path(L"a.txt")) + ".\r\n";
    ASSERT_NE(text.find("??.txt"), std::string::npos);
    ExplorerMenu* menu = CreateExplorerMenu();
    ASSERT_NE(menu, nullptr);
    // Once unmeasured: the shell's first look at the folder.
    ItemIdList* warm = BuildItemList(text.c_str(), SessionOf(menu));
    ASSERT_NE(warm, nullptr);
    EXPECT_EQ(NamesOf(warm, warm->folder.Get()), (Names{L"a.txt", korean, L"a.txt"}));
    FreeItemList(warm);
    int failures = 0;
    for (long k = 1; k < 2000; ++k) {
        const long liveBefore = counting::Live();
        const long idsBefore = spy::LiveBlocks();
        counting::FailAt(k);
        ItemIdList* list = nullptr;
        {
            counting::InPlugin inPlugin;
            list = BuildItemList(text.c_str(), SessionOf(menu));
        }
        counting::StopFailing();
        if (counting::Failures() == 0) {
            ASSERT_NE(list, nullptr) << "with no allocation failing";
            EXPECT_EQ(NamesOf(list, list->folder.Get()), (Names{L"a.txt", korean, L"a.txt"}));
            FreeItemList(list);
            break;
        }
        ++failures;
        EXPECT_EQ(list, nullptr) << "allocation " << k;
        if (list) FreeItemList(list);
        EXPECT_EQ(counting::Live(), liveBefore) << "allocation " << k << ": blocks left";
        EXPECT_LE(spy::LiveBlocks(), idsBefore) << "allocation " << k << ": identifiers left";
    }
    EXPECT_GE(failures, 8) << "the build allocates: the copy, the list, the texts, the folder's items";
    DestroyExplorerMenu(menu);
}

// No room for the array of identifiers: GetExplorerMenu gives no menu before
// the shell is asked for anything, so the record holds nothing that
// ReleaseMenu would not release.
TEST(ItemListToArrayOutOfMemory, LeavesGetExplorerMenuWithNothingHeld) {
    FolderDouble folder("parent folder");
    doubles::ContextMenuDouble shell("context menu", true);
    folder.contextMenu = &shell;
    ExplorerMenu record{};
    ItemIdList* list = doubles::NewItemList(2, &folder);
    const HWND owner = reinterpret_cast<HWND>(0x1234);

    counting::FailAt(1);
    {
        counting::InPlugin inPlugin;
        EXPECT_EQ(GetExplorerMenu(&record, list, owner), nullptr);
    }
    counting::StopFailing();
    EXPECT_EQ(counting::Failures(), 1);
    EXPECT_EQ(folder.uiCalls, 0);
    EXPECT_EQ(record.contextMenu, nullptr);
    EXPECT_EQ(record.contextMenu2, nullptr);
    EXPECT_EQ(record.hMenu, nullptr);
    EXPECT_FALSE(record.active);
    ReleaseMenu(&record);
    EXPECT_EQ(shell.Refs(), 0);
    EXPECT_EQ(folder.Refs(), 1);
    FreeItemList(list);
}

}  // namespace
