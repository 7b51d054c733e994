// Japanese attachment names, the everyday input of the host's users: the host
// hands out its paths in code page 932, where the second byte of a character
// may be 0x5C, the byte of a backslash. This program runs under that code page.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "explorer_menu.h"
#include "item_list.h"
#include "path_text.h"
#include "wide_text.h"
#include "shell_files.h"

namespace {

// "ソフト表" (software table): ソ and 表 end in 0x5C.
const std::wstring kFolder = L"\x30BD\x30D5\x30C8\x8868";
const std::string kFolder932 = "\x83\x5C\x83\x74\x83\x67\x95\x5C";
// "予定表.txt" (schedule): 予 and 表 end in 0x5C.
const std::wstring kSchedule = L"\x4E88\x5B9A\x8868.txt";
const std::string kSchedule932 = "\x97\x5C\x92\xE8\x95\x5C.txt";
// "添付資料.txt" (attached material).
const std::wstring kMaterial = L"\x6DFB\x4ED8\x8CC7\x6599.txt";
const std::string kMaterial932 = "\x93\x59\x95\x74\x8E\x91\x97\xBF.txt";

class JapaneseCodePage : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(GetACP(), 932u) << "this program must run under the Japanese code page"; }
};

TEST_F(JapaneseCodePage, DoubleByteCharactersBecomeOneUnitEach) {
    const std::wstring wide = Str(ToWide(kSchedule932.c_str()));
    EXPECT_EQ(wide, kSchedule);
    EXPECT_EQ(wide.size(), 7u);
    EXPECT_EQ(kSchedule932.size(), 10u);
}

TEST_F(JapaneseCodePage, TrailBytesLikeABackslashDoNotSplitThePath) {
    const WideText path = ToWide(("C:\\" + kFolder932 + "\\" + kSchedule932).c_str());
    EXPECT_EQ(Str(DirName(path)), L"C:\\" + kFolder);
    EXPECT_EQ(Str(BaseName(path)), kSchedule);
}

TEST_F(JapaneseCodePage, TheShellFindsJapaneseFilesInAJapaneseFolder) {
    TempFolder temp;
    temp.MakeFolder(kFolder);
    temp.MakeFile(kFolder + L"\\" + kSchedule);
    temp.MakeFile(kFolder + L"\\" + kMaterial);
    const std::string folder932 = ToAnsi(temp.Path()) + "\\" + kFolder932 + "\\";
    const std::string text = folder932 + kSchedule932 + "\r\n" + folder932 + kMaterial932 + "\r\n";

    ExplorerMenu* menu = CreateExplorerMenu();
    ASSERT_NE(menu, nullptr);
    ItemIdList* list = BuildItemList(text.c_str(), SessionOf(menu));
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->folder.Get(), nullptr);
    EXPECT_EQ(FolderPath(list->folder.Get()), temp.Path(kFolder));
    EXPECT_EQ(NamesOf(list, list->folder.Get()), (std::vector<std::wstring>{kSchedule, kMaterial}));
    FreeItemList(list);
    DestroyExplorerMenu(menu);
}

// A lead byte that ends a line has no trail byte: read with the LF after it,
// it would take the LF for one, and the next line would become part of it.
TEST_F(JapaneseCodePage, ALeadByteThatEndsALineLeavesTheNextLineItsOwn) {
    TempFolder temp;
    temp.MakeFolder(kFolder);
    temp.MakeFile(kFolder + L"\\" + kSchedule);
    temp.MakeFile(kFolder + L"\\" + kMaterial);
    const std::string folder932 = ToAnsi(temp.Path()) + "\\" + kFolder932 + "\\";
    for (const char* end : {"\n", "\r\n"}) {
        const std::string text =
            folder932 + kSchedule932 + end + folder932 + "a.txt\x83" + end + folder932 + kMaterial932 + end;
        ExplorerMenu* menu = CreateExplorerMenu();
        ASSERT_NE(menu, nullptr);
        ItemIdList* list = BuildItemList(text.c_str(), SessionOf(menu));
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(NamesOf(list, list->folder.Get()), (std::vector<std::wstring>{kSchedule, kMaterial}))
            << (end[0] == '\r' ? "CR LF" : "LF");
        FreeItemList(list);
        DestroyExplorerMenu(menu);
    }
}

}  // namespace
