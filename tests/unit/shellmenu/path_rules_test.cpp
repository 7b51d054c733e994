// What of a path is never handed to the shell as written: one table for
// each rule, each character and form in the name's place and in a folder's.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "path_rules.h"
#include "wide_text.h"

namespace {

template <class Case>
std::string RowName(const testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

// A name, and the same text as a folder of a path: whether the shell may
// have it as written, and whether it holds a pattern.
struct NameCase {
    const char* name;
    std::wstring text;
    bool asWritten;  // the shell may parse it as written
    bool pattern;    // the file system reads it as a pattern
};

class NameRules : public testing::TestWithParam<NameCase> {};

TEST_P(NameRules, HoldInTheNamesPlaceAndInAFolders) {
    const NameCase& c = GetParam();
    EXPECT_EQ(IsWrittenAsAName(c.text.c_str(), c.text.size()), c.asWritten) << "as a name";
    const std::wstring asFolder = L"C:\\T\\" + c.text + L"\\a.txt";
    EXPECT_EQ(IsWrittenAsNames(asFolder.c_str(), asFolder.size()), c.asWritten) << "as a folder";
    const std::wstring asLastFolder = L"C:\\T\\" + c.text + L"\\";
    EXPECT_EQ(IsWrittenAsNames(asLastFolder.c_str(), asLastFolder.size()), c.asWritten) << "as the last folder";
    EXPECT_EQ(HasPattern(Wide(asFolder)), c.pattern) << "as a folder";
    EXPECT_EQ(HasPattern(Wide(c.text)), c.pattern) << "as a name";
}

INSTANTIATE_TEST_SUITE_P(
    Characters, NameRules,
    testing::Values(NameCase{"Plain", L"a.txt", true, false},
                    NameCase{"InnerSpacesAndDots", L"a b. c.txt", true, false},
                    NameCase{"LeadingDotAndSpace", L" .a", true, false},
                    NameCase{"ShortNameIsWrittenAsAName", L"AB_C~X3Z.TXT", true, false},
                    NameCase{"EndingDot", L"contract.txt.", false, false},
                    NameCase{"EndingDots", L"sub..", false, false}, NameCase{"EndingSpace", L"sub ", false, false},
                    NameCase{"EndingDotAndSpace", L"a. ", false, false},
                    NameCase{"QuestionMark", L"a?.txt", false, true}, NameCase{"Star", L"*", false, true},
                    NameCase{"DosStar", L"sub<", false, true}, NameCase{"DosQm", L"sub>", false, true},
                    NameCase{"DosDot", L"a\"txt", false, true}, NameCase{"Bar", L"a|b", false, false},
                    NameCase{"Colon", L"a:b", false, false}, NameCase{"ForwardSlash", L"a/b", false, false},
                    NameCase{"ControlCharacter", L"a\x01b", false, false},
                    NameCase{"FullWidthLookAlikesAreNames", L"sub\xFF0E\x3000\xFF1E", true, false}),
    RowName<NameCase>);

TEST(PathRules, TheRootIsNoNameAndEmptyPartsNameNothing) {
    for (const wchar_t* path : {L"C:\\", L"C:\\T\\", L"C:\\T\\\\a\\", L"\\\\server\\share\\T\\", L""}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(path)));
        EXPECT_TRUE(IsWrittenAsNames(path, lstrlenW(path)));
    }
    EXPECT_FALSE(IsWrittenAsNames(L"C:\\T.\\", 5)) << "a folder's ending dot";
    EXPECT_EQ(RootLength(L"C:\\T", 4), 3u);
    EXPECT_EQ(RootLength(L"\\\\s\\x\\T", 9), 6u);
    EXPECT_EQ(RootLength(L"T\\", 2), 0u);
    EXPECT_EQ(WithoutEndingDotsAndSpaces(L"a. .", 4), 1u);
    EXPECT_EQ(WithoutEndingDotsAndSpaces(L". .", 3), 0u);
}

struct StayCase {
    const char* name;
    std::wstring path;
    bool stays;
};

class StaysInItsFoldersOf : public testing::TestWithParam<StayCase> {};

TEST_P(StaysInItsFoldersOf, IsFalseForADotsOnlyComponentOrADevice) {
    const StayCase& c = GetParam();
    EXPECT_EQ(StaysInItsFolders(Wide(c.path)), c.stays) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Paths, StaysInItsFoldersOf,
    testing::Values(
        StayCase{"PlainPath", L"C:\\T\\a.txt", true}, StayCase{"BareName", L"a.txt", true},
        StayCase{"DotsInsideNames", L"C:\\T.d\\..a.txt", true},
        StayCase{"DoubledAndEndingBackslashes", L"C:\\T\\\\a\\", true},
        StayCase{"TheParent", L"C:\\T\\..\\U\\a.txt", false}, StayCase{"TheFolderItself", L"C:\\T\\.\\a.txt", false},
        StayCase{"TheParentAsTheName", L"C:\\T\\..", false}, StayCase{"ThreeDots", L"C:\\T\\...\\a.txt", false},
        StayCase{"DotsAndSpaces", L"C:\\T\\. .\\a.txt", false}, StayCase{"ASpaceAlone", L"C:\\T\\ \\a.txt", false},
        StayCase{"ForwardSlashesUp", L"C:\\T\\../U/a.txt", false},
        StayCase{"ForwardSlashesOnly", L"C:/T/../a.txt", false}, StayCase{"ADeviceUnderAnyCase", L"C:\\T\\cOn", false},
        StayCase{"ADeviceWithAnExtension", L"C:\\T\\nul.txt", false},
        StayCase{"ADeviceWithTwoExtensions", L"C:\\T\\COM1.tar.gz", false},
        StayCase{"ADeviceWithSpacesBeforeItsExtension", L"C:\\T\\lpt9  .txt", false},
        StayCase{"ADeviceWithAStream", L"C:\\T\\aux:x", false},
        StayCase{"ADeviceWithASuperscriptDigit", L"C:\\T\\com\x00B9.txt", false},
        StayCase{"TheConsolesOutput", L"C:\\T\\conout$.txt", false},
        StayCase{"TheConsolesInputWithEndingDotsAndSpaces", L"C:\\T\\CONIN$. .", false},
        StayCase{"TheConsolesInputWithSpacesBeforeItsExtension", L"C:\\T\\Conin$  .log", false},
        StayCase{"LongerThanTheConsolesOutput", L"C:\\T\\conout$x.txt", true},
        StayCase{"TheConsolesNameWithoutItsDollar", L"C:\\T\\conin.txt", true},
        StayCase{"ADeviceAsAFolder", L"C:\\PRN\\a.txt", false}, StayCase{"ADeviceAsABareName", L"con", false},
        StayCase{"LongerThanADevice", L"C:\\T\\console.txt", true},
        StayCase{"ADeviceInsideAName", L"C:\\T\\a con.txt", true},
        StayCase{"ComWithoutADigit", L"C:\\T\\comx.txt", true}, StayCase{"ComWithTwoDigits", L"C:\\T\\com10.txt", true},
        StayCase{"ADriveIsNoDevice", L"C:", true}),
    RowName<StayCase>);

}  // namespace
