// The server's item list of a request's full paths, through the real shell,
// and the folder it keeps from one request for the next: a folder written
// the same is not bound again, and what it gives is always what the disk
// holds now.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "explorer_menu.h"
#include "item_list.h"
#include "shell_files.h"

namespace {

class PathItems : public ::testing::Test {
protected:
    void SetUp() override {
        menu_ = CreateExplorerMenu();
        ASSERT_NE(menu_, nullptr);
        for (const wchar_t* name : {L"A", L"B"}) files_.MakeFolder(name);
        for (const wchar_t* name : {L"A\\one.txt", L"A\\two.txt", L"B\\three.txt"}) files_.MakeFile(name);
    }
    void TearDown() override {
        latest_.Clear();
        DestroyExplorerMenu(menu_);
    }

    // The names the list holds for the paths, and whether its folder is the
    // one kept from the request before.
    struct Outcome {
        std::vector<std::wstring> names;
        bool keptFolder = false;
    };
    Outcome Ask(const std::vector<std::wstring>& paths) {
        std::vector<const wchar_t*> texts;
        for (const std::wstring& path : paths) texts.push_back(path.c_str());
        IShellFolder* const before = latest_.folder.Get();
        Outcome outcome;
        ItemIdList* list =
            ItemListOfPaths(texts.data(), static_cast<uint32_t>(texts.size()), SessionOf(menu_), &latest_);
        if (list == nullptr) return outcome;
        outcome.names = NamesOf(list, list->folder.Get());
        outcome.keptFolder = before != nullptr && list->folder.Get() == before;
        EXPECT_EQ(latest_.folder.Get(), list->folder.Get()) << "the list's folder is not kept for the next request";
        FreeItemList(list);
        return outcome;
    }

    TempFolder files_;
    ExplorerMenu* menu_ = nullptr;
    BoundFolder latest_;
};

TEST_F(PathItems, AFolderWrittenTheSameIsTakenFromTheRequestBefore) {
    const std::wstring a = files_.Path(L"A") + L"\\";
    std::wstring aOtherCase = a;
    for (wchar_t& c : aOtherCase) c = static_cast<wchar_t>(towlower(c));
    const struct {
        const char* name;
        std::vector<std::wstring> paths;
        // expected:
        std::vector<std::wstring> names;
        bool keptFolder;
    } rows[] = {
        {"a first request binds its folder", {a + L"one.txt"}, {L"one.txt"}, false},
        {"the same folder again", {a + L"two.txt", a + L"one.txt"}, {L"two.txt", L"one.txt"}, true},
        {"another folder", {files_.Path(L"B\\three.txt")}, {L"three.txt"}, false},
        {"the first folder, written in other case", {aOtherCase + L"one.txt"}, {L"one.txt"}, false},
        {"a name the folder does not hold", {aOtherCase + L"three.txt"}, {}, true},
    };
    for (const auto& row : rows) {
        const Outcome outcome = Ask(row.paths);
        EXPECT_EQ(outcome.names, row.names) << row.name;
        if (!row.names.empty()) {
            EXPECT_EQ(outcome.keptFolder, row.keptFolder) << row.name;
        }
    }
}

// The kept folder resolves each name on the disk: a file removed since the
// request before is no item, one made since is.
TEST_F(PathItems, TheKeptFolderGivesWhatTheDiskHoldsNow) {
    const std::wstring a = files_.Path(L"A") + L"\\";
    ASSERT_EQ(Ask({a + L"one.txt"}).names, std::vector<std::wstring>{L"one.txt"});
    ASSERT_TRUE(DeleteFileW((a + L"one.txt").c_str()));
    files_.MakeFile(L"A\\new.txt");
    EXPECT_EQ(Ask({a + L"one.txt"}).names, std::vector<std::wstring>{});
    const Outcome made = Ask({a + L"new.txt"});
    EXPECT_EQ(made.names, std::vector<std::wstring>{L"new.txt"});
    EXPECT_TRUE(made.keptFolder);
}

// The server takes only what the client sends: full paths of files as the
// shell names them. Anything the shell would read as a pattern, shorten,
// complete, climb out of or open as a device, and a folder, refuses the
// whole request, whatever else it holds.
TEST_F(PathItems, WhatTheClientNeverSendsRefusesTheRequest) {
    const std::wstring a = files_.Path(L"A") + L"\\";
    const std::wstring one = a + L"one.txt";
    files_.MakeFile(L"A\\a long name.txt");
    wchar_t shortPath[MAX_PATH] = {};
    ASSERT_GT(GetShortPathNameW((a + L"a long name.txt").c_str(), shortPath, MAX_PATH), 0u);
    ASSERT_NE(std::wstring(shortPath), a + L"a long name.txt") << "no short name to try";
    const struct {
        const char* name;
        std::wstring path;
    } rows[] = {
        {"a wildcard", a + L"on?.txt"},
        {"a star", a + L"*.txt"},
        {"a DOS wildcard", a + L"one<txt"},
        {"an ending dot", a + L"one.txt."},
        {"an ending space", a + L"one.txt "},
        {"a climb", a + L"..\\B\\three.txt"},
        {"a device", a + L"nul"},
        {"a folder", files_.Path(L"A")},
        {"a folder inside the first's", a + L"sub"},
    };
    files_.MakeFolder(L"A\\sub");
    ASSERT_EQ(Ask({one}).names, std::vector<std::wstring>{L"one.txt"});
    for (const auto& row : rows) {
        EXPECT_EQ(Ask({one, row.path}).names, std::vector<std::wstring>{}) << row.name;
    }
    // An 8.3 name is never taken for the file it stands for: where the shell
    // parses it (Windows) the parsed name differs and the request is refused;
    // where it does not (Wine), it is left out as a name the folder lacks.
    const std::vector<std::wstring> names = Ask({one, shortPath}).names;
    EXPECT_TRUE(names.empty() || names == std::vector<std::wstring>{L"one.txt"}) << "an 8.3 short name was taken";
}

}  // namespace
