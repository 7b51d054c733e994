// The text operations on one line of the host's attachment path text: the
// directory and file-name parts of a wide path, the conversion from the
// system's ANSI code page (here 1252, Western European).

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "path_text.h"
#include "wide_text.h"

namespace {

// `expected` is the directory part or the file name, depending on which table the row is in.
struct SplitCase {
    const char* name;
    std::wstring path;
    std::wstring expected;
};

// Two fixtures rather than one, because a TEST_P runs over every row instantiated for its fixture
// and the two tables expect different parts of a path.
class DirNameOf : public testing::TestWithParam<SplitCase> {};
class BaseNameOf : public testing::TestWithParam<SplitCase> {};

TEST_P(DirNameOf, IsThePartBeforeTheLastBackslash) {
    const SplitCase& c = GetParam();
    const WideText path = Wide(c.path);
    EXPECT_EQ(Str(DirName(path)), c.expected) << c.name;
    // `path` is a named variable so it can be compared again after the call; this catches a
    // DirName that cuts its argument at the backslash in place.
    EXPECT_EQ(Str(path), c.path) << c.name << ": the argument is left as it was";
}

TEST_P(BaseNameOf, IsThePartAfterTheLastBackslash) {
    const SplitCase& c = GetParam();
    const WideText path = Wide(c.path);
    EXPECT_EQ(Str(BaseName(path)), c.expected) << c.name;
    EXPECT_EQ(Str(path), c.path) << c.name << ": the argument is left as it was";
}

// googletest needs these suffixes to be unique within a suite and made of letters, digits or
// underscores, so a row's `name` can't contain spaces or punctuation.
template <class Case>
std::string RowName(const testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

// A missing backslash gives ".", but a backslash at index 0 gives an empty string: "a.txt" becomes
// "." and "\a.txt" becomes "". A drive root loses its backslash, so "C:\a.txt" gives "C:".
INSTANTIATE_TEST_SUITE_P(
    Paths, DirNameOf,
    testing::Values(SplitCase{"FileInAFolder", L"C:\\Temp\\a.txt", L"C:\\Temp"},
                    SplitCase{"FileInADeeperFolder", L"C:\\Temp\\sub\\a.txt", L"C:\\Temp\\sub"},
                    SplitCase{"FileInADriveRoot", L"C:\\a.txt", L"C:"},
                    SplitCase{"EndsWithABackslash", L"C:\\Temp\\", L"C:\\Temp"},
                    SplitCase{"BackslashFirst", L"\\a.txt", L""}, SplitCase{"NoBackslash", L"a.txt", L"."},
                    SplitCase{"Empty", L"", L"."}, SplitCase{"ForwardSlashesOnly", L"C:/Temp/a.txt", L"."},
                    SplitCase{"ForwardSlashAfterTheLastBackslash", L"C:\\Temp\\x/a.txt", L"C:\\Temp"}),
    RowName<SplitCase>);

// Without a backslash the whole text is the name, and a trailing one leaves it empty.
INSTANTIATE_TEST_SUITE_P(
    Paths, BaseNameOf,
    testing::Values(SplitCase{"FileInAFolder", L"C:\\Temp\\a.txt", L"a.txt"},
                    SplitCase{"NoBackslash", L"a.txt", L"a.txt"}, SplitCase{"EndsWithABackslash", L"C:\\Temp\\", L""},
                    SplitCase{"Empty", L"", L""},
                    SplitCase{"ForwardSlashesAndColonBelongToTheName", L"C:\\T\\x:y/z.txt", L"x:y/z.txt"},
                    SplitCase{"SpacesAreKept", L"C:\\T\\ a b .txt ", L" a b .txt "}),
    RowName<SplitCase>);

// `narrow` is a std::string because it stores its length and so can hold a NUL in the middle.
struct WideCase {
    const char* name;
    std::string narrow;
    std::wstring expected;
};

class ToWideOf : public testing::TestWithParam<WideCase> {};

TEST_P(ToWideOf, ConvertsFromTheAnsiCodePageUpToTheFirstNul) {
    // The bytes 0xE9 and 0x80 decode differently under other code pages, so a mismatch ends the
    // test before any comparison.
    ASSERT_EQ(GetACP(), 1252u) << "this program runs under the Western European ANSI code page";
    const WideCase& c = GetParam();
    // The host's text is NUL-terminated: an embedded NUL ends it.
    EXPECT_EQ(Str(ToWide(c.narrow.c_str())), c.expected) << c.name;
}

// Rows with a NUL pass an explicit length, since construction from a bare literal would stop at
// the NUL: 10 characters, the NUL and 10 more make 21.
INSTANTIATE_TEST_SUITE_P(
    Texts, ToWideOf,
    testing::Values(WideCase{"Empty", std::string(), L""},
                    WideCase{"Ascii", "C:\\Temp\\meeting notes.txt", L"C:\\Temp\\meeting notes.txt"},
                    WideCase{"EmbeddedNulEndsTheText", std::string("C:\\T\\a.txt\0C:\\T\\b.txt", 21), L"C:\\T\\a.txt"},
                    WideCase{"NulFirst", std::string("\0a.txt", 6), L""},
                    // 0x80 is the euro sign in code page 1252, unlike in Latin-1.
                    WideCase{"CodePageLetters", "r\xE9sum\xE9 \x80.txt", L"r\x00E9sum\x00E9 \x20AC.txt"},
                    WideCase{"CrAndLfAreKept", "a\r\n", L"a\r\n"}),
    RowName<WideCase>);

}  // namespace
