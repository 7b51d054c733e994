// Names that the ANSI code page cannot spell, found among a folder's entries
// by the forms that a Unicode host hands out for them (best fit, and no best
// fit), under the Western (1252) and the Japanese (932) code page: the
// matching on tables of names, then the listings of real folders and paths
// resolved through them folder by folder.

#include <gtest/gtest.h>
#include <windows.h>
#include <ole2.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "entry_search.h"
#include "folder_entries.h"
#include "import_patch.h"
#include "shell_files.h"
#include "wide_text.h"

namespace {

const wchar_t kKorean[] = L"\xAC00\xB098";       // 가나: no character in either code page
const wchar_t kOtherKorean[] = L"\xB2E4\xB77C";  // 다라
const wchar_t kWaveDash[] = L"\x301C";           // as Mac mail writes Japanese names
// A hexadecimal escape runs on over every hex digit that follows. Here 's' and '.' end it; a
// letter from a to f or a digit would be drawn into the character. That is why names such as a,
// yen sign, b are joined from pieces in the tables below.
const wchar_t kResume[] = L"R\x00E9sum\x00E9.pdf";
const wchar_t kFullwidthBackslash[] = L"\xFF3C";
const wchar_t kYen[] = L"\x00A5";

struct Entry {
    std::wstring name;
    bool directory;
};

// Marks rows that hold under either code page; 0 equals neither 1252 nor 932, so the test cannot
// confuse it with a real one.
const unsigned kBoth = 0;

// One row of the matching table: a folder's entries, the text to look up and the outcome. The
// field found is compared for One alone, so rows with None or Several leave it empty.
struct MatchCase {
    const char* name;
    unsigned codePage;  // kBoth, 1252 or 932
    std::vector<Entry> entries;
    std::wstring text;  // the host's text of the name, read back
    bool directoriesOnly;
    EntryMatch match;
    std::wstring found;  // with One: the entry's real name
};

std::vector<MatchCase> MatchCases() {
    const std::wstring korean = kKorean, other = kOtherKorean;
    // An entry matches when either of its forms, with or without best fit, equals the text. Under
    // 932, \x00E9.txt has the forms "e.txt" and "?.txt", while a Korean letter gives "?.txt" both
    // ways: "?.txt" therefore finds Several and "e.txt" One. An emoji is two UTF-16 units and so
    // two question marks. Case counts, and '?' and '*' are plain characters.
    return {
        {"a name the code page spells stands for itself",
         kBoth,
         {{L"a.txt", false}},
         L"a.txt",
         false,
         EntryMatch::One,
         L"a.txt"},
        {"question marks for letters of no code page",
         kBoth,
         {{korean + L".txt", false}, {L"ab.txt", false}},
         L"??.txt",
         false,
         EntryMatch::One,
         korean + L".txt"},
        {"two entries of the same host form",
         kBoth,
         {{korean + L".txt", false}, {other + L".txt", false}},
         L"??.txt",
         false,
         EntryMatch::Several,
         L""},
        {"a question mark is no wildcard",
         kBoth,
         {{L"ab.txt", false}, {L"a.txt", false}},
         L"a?.txt",
         false,
         EntryMatch::None,
         L""},
        {"a star is no wildcard", kBoth, {{L"a", false}}, L"*", false, EntryMatch::None, L""},
        {"the decoy folder beside the one meant",
         kBoth,
         {{L"aa folder", true}, {korean + L" folder", true}, {L"ab folder", true}},
         L"?? folder",
         true,
         EntryMatch::One,
         korean + L" folder"},
        {"an emoji is two question marks",
         kBoth,
         {{L"clip \xD83D\xDCCE.txt", false}},
         L"clip ??.txt",
         false,
         EntryMatch::One,
         L"clip \xD83D\xDCCE.txt"},
        {"only directories when asked", kBoth, {{korean, false}, {other, true}}, L"??", true, EntryMatch::One, other},
        {"files and directories alike otherwise",
         kBoth,
         {{korean, false}, {other, true}},
         L"??",
         false,
         EntryMatch::Several,
         L""},
        {"no entry", kBoth, {{L"a.txt", false}}, L"b.txt", false, EntryMatch::None, L""},
        {"the empty text", kBoth, {{L"a.txt", false}}, L"", false, EntryMatch::None, L""},
        {"the forms are compared exactly, case included",
         kBoth,
         {{korean + L".TXT", false}},
         L"??.txt",
         false,
         EntryMatch::None,
         L""},
        // Code page 1252 spells the accents; its best fit turns the full-width
        // backslash into a backslash.
        {"accents spelled under 1252", 1252, {{kResume, false}}, kResume, false, EntryMatch::One, kResume},
        {"no accent dropped under 1252", 1252, {{kResume, false}}, L"Resume.pdf", false, EntryMatch::None, L""},
        {"the full-width backslash's best fit under 1252",
         1252,
         {{std::wstring(L"a") + kFullwidthBackslash + L"b", false}},
         L"a\\b",
         false,
         EntryMatch::One,
         std::wstring(L"a") + kFullwidthBackslash + L"b"},
        {"the full-width backslash without best fit under 1252",
         1252,
         {{std::wstring(L"a") + kFullwidthBackslash + L"b", false}},
         L"a?b",
         false,
         EntryMatch::One,
         std::wstring(L"a") + kFullwidthBackslash + L"b"},
        // Code page 932 has no accented letters: best fit drops the accents,
        // without it they are question marks.
        {"accents dropped by best fit under 932",
         932,
         {{kResume, false}},
         L"Resume.pdf",
         false,
         EntryMatch::One,
         kResume},
        {"accents as question marks under 932",
         932,
         {{kResume, false}},
         L"R?sum?.pdf",
         false,
         EntryMatch::One,
         kResume},
        {"a name spelled as the best fit of another under 932",
         932,
         {{kResume, false}, {L"Resume.pdf", false}},
         L"Resume.pdf",
         false,
         EntryMatch::Several,
         L""},
        {"the question-mark form of one, the best fit of none under 932",
         932,
         {{L"\x00E9.txt", false}, {korean.substr(0, 1) + L".txt", false}},
         L"?.txt",
         false,
         EntryMatch::Several,
         L""},
        {"the best fit of one under 932",
         932,
         {{L"\x00E9.txt", false}, {korean.substr(0, 1) + L".txt", false}},
         L"e.txt",
         false,
         EntryMatch::One,
         L"\x00E9.txt"},
        // Wine's table writes the wave dash as '?' (Windows' writes 0x8160,
        // which reads back as U+FF5E FULLWIDTH TILDE).
        {"the wave dash of Mac mail under 932",
         932,
         {{std::wstring(L"10") + kWaveDash + L"12.txt", false}, {L"1012.txt", false}},
         L"10?12.txt",
         false,
         EntryMatch::One,
         std::wstring(L"10") + kWaveDash + L"12.txt"},
        {"the yen sign's best fit is a backslash under 932",
         932,
         {{std::wstring(L"a") + kYen + L"b", false}},
         L"a\\b",
         false,
         EntryMatch::One,
         std::wstring(L"a") + kYen + L"b"},
    };
}

// Runs the rows that fit the process's code page, each on entries of its own. The order of calls
// is fixed: Add for every name, then Index once, then Find.
TEST(FolderEntriesFind, GivesTheOneEntryWhoseHostFormReadsBackAsTheText) {
    const unsigned codePage = GetACP();
    // The expectations are written for these two code pages. Under another one the test fails at
    // once instead of skipping the special rows and passing on the rest.
    ASSERT_TRUE(codePage == 1252 || codePage == 932) << "code page " << codePage;
    for (const MatchCase& c : MatchCases()) {
        if (c.codePage != kBoth && c.codePage != codePage) continue;
        SCOPED_TRACE(c.name);
        FolderEntries entries;
        for (const Entry& entry : c.entries) ASSERT_TRUE(entries.Add(entry.name.c_str(), entry.directory));
        ASSERT_TRUE(entries.Index());
        const wchar_t* found = nullptr;
        EXPECT_EQ(entries.Find(Wide(c.text), c.directoriesOnly ? EntryKind::Directories : EntryKind::Any, &found),
                  c.match);
        // The name is read while entries is still alive, and not at all for None or Several.
        if (c.match == EntryMatch::One) {
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(std::wstring(found), c.found);
        }
    }
}

TEST(FolderEntriesFind, ManyEntriesEachFoundByItsOwnForm) {
    FolderEntries entries;
    std::vector<std::wstring> names;
    for (int i = 0; i < 1000; ++i) names.push_back(kKorean + std::to_wstring(i) + L".txt");
    for (const std::wstring& name : names) ASSERT_TRUE(entries.Add(name.c_str(), false));
    ASSERT_TRUE(entries.Index());
    // Steps of 97 look up 0, 97 and so on to 970, eleven samples spread over the index.
    for (int i = 0; i < 1000; i += 97) {
        const wchar_t* found = nullptr;
        ASSERT_EQ(entries.Find(Wide(L"??" + std::to_wstring(i) + L".txt"), EntryKind::Any, &found), EntryMatch::One)
            << i;
        EXPECT_EQ(std::wstring(found), names[i]);
    }
}

// ---------------------------------------------------------------------------
// Real folders.

class RealFolders : public testing::Test {
protected:
    // Adds the ending backslash with which folders are passed to Of and ResolveFolder; without a
    // name it gives the temporary folder itself.
    std::wstring Dir(const std::wstring& name = L"") const { return temp_.Path(name) + L"\\"; }
    TempFolder temp_;
    // Keeps the listings made during one test. gtest builds a new fixture for each test, so none
    // is carried over into the next.
    FolderListings listings_;
};

TEST_F(RealFolders, AFolderIsListedOnceForAllItsLookUps) {
    temp_.MakeFile(std::wstring(kKorean) + L".txt");
    // The address serves as the listing's identity: getting the same one again shows that the kept
    // listing was returned.
    const FolderEntries* first = listings_.Of(Wide(Dir()));
    ASSERT_NE(first, nullptr);
    // Made after the listing: not seen, since the folder is not listed again.
    temp_.MakeFile(std::wstring(kOtherKorean) + L".txt");
    std::wstring upper = Dir();
    // The same folder written in capitals must lead to the same listing, since the file system
    // does not tell the two spellings apart. The buffer is changed in place and its length is
    // given in characters.
    CharUpperBuffW(&upper[0], static_cast<DWORD>(upper.size()));
    for (const std::wstring& folder : {Dir(), upper}) {
        const FolderEntries* again = listings_.Of(Wide(folder));
        EXPECT_EQ(again, first);
        const wchar_t* found = nullptr;
        ASSERT_EQ(again->Find(Wide(L"??.txt"), EntryKind::Any, &found), EntryMatch::One);
        EXPECT_EQ(std::wstring(found), std::wstring(kKorean) + L".txt");
    }
}

TEST_F(RealFolders, AFolderThatCannotBeListedHasNoEntries) {
    const FolderEntries* none = listings_.Of(Wide(Dir(L"nowhere")));
    // A folder that cannot be listed gives an empty listing, not a null pointer, so callers can go
    // straight on to Find.
    ASSERT_NE(none, nullptr);
    // Find also accepts null for the place of the name, for callers who want the outcome alone.
    EXPECT_EQ(none->Find(Wide(L"a.txt"), EntryKind::Any, nullptr), EntryMatch::None);
}

// A bound folder's own items, enumerated once, each found by its host form
// with its identifier; two of one form are nobody's stand-in.
TEST_F(RealFolders, AShellFoldersItemsStandInWithTheirIdentifiers) {
    const std::wstring korean = std::wstring(kKorean) + L".txt";
    temp_.MakeFile(korean);
    temp_.MakeFile(std::wstring(kKorean) + L" 2.txt");
    temp_.MakeFile(std::wstring(kOtherKorean) + L" 2.txt");
    temp_.MakeFolder(L"sub");
    // OleInitialize gives S_FALSE when the thread already has OLE running, so this also requires
    // that earlier tests have closed theirs.
    ASSERT_EQ(OleInitialize(nullptr), S_OK);
    IShellFolder* desktop = nullptr;
    IMalloc* allocator = nullptr;
    ASSERT_EQ(SHGetDesktopFolder(&desktop), S_OK);
    ASSERT_EQ(SHGetMalloc(&allocator), S_OK);
    // ParseDisplayName takes a writable string, hence a buffer of the test's own instead of the
    // temporary that Dir returns.
    std::wstring path = Dir();
    LPITEMIDLIST folderId = nullptr;
    ULONG eaten = 0;
    ASSERT_EQ(desktop->ParseDisplayName(nullptr, nullptr, &path[0], &eaten, &folderId, nullptr), S_OK);
    IShellFolder* folder = nullptr;
    // The result shows in folder, which stays null on failure. It is checked after the next call,
    // so the identifier list is freed in either case.
    desktop->BindToObject(folderId, nullptr, IID_IShellFolder, reinterpret_cast<void**>(&folder));
    allocator->Free(folderId);
    ASSERT_NE(folder, nullptr);
    {
        // Lives in a scope of its own: the identifiers it holds are freed through the allocator
        // and must be gone before the allocator is released and OLE is closed below.
        FolderEntries entries;
        ASSERT_EQ(ListShellFolder(folder, allocator, entries), Listing::Listed);
        const wchar_t* name = nullptr;
        LPCITEMIDLIST id = nullptr;
        ASSERT_EQ(entries.Find(Wide(L"??.txt"), EntryKind::Any, &name, &id), EntryMatch::One);
        EXPECT_EQ(std::wstring(name), korean);
        ASSERT_NE(id, nullptr);
        // Asks the folder itself to name the identifier. Getting the Korean name back proves that
        // name and identifier belong to the same item, and not to a neighbour of similar form.
        EXPECT_EQ(InFolderName(folder, id), korean);
        EXPECT_EQ(entries.Find(Wide(L"?? 2.txt"), EntryKind::Any, &name, &id), EntryMatch::Several);
        EXPECT_EQ(entries.Find(Wide(L"sub"), EntryKind::Any, &name, &id), EntryMatch::One) << "folders are items too";
        EXPECT_EQ(entries.Find(Wide(L"sub"), EntryKind::Files, &name, &id), EntryMatch::None) << "but no files";
        EXPECT_EQ(entries.Find(Wide(L"sub"), EntryKind::Directories, &name, &id), EntryMatch::One);
        EXPECT_EQ(entries.Find(Wide(L"??.txt"), EntryKind::Directories, &name, &id), EntryMatch::None);
    }
    FolderEntries none;
    // Enumerated identifiers have to be freed by the caller, so a call without an allocator is
    // turned down before anything is collected that could not be given back.
    EXPECT_EQ(ListShellFolder(folder, nullptr, none), Listing::NotEnumerable) << "no allocator to free them";
    folder->Release();
    desktop->Release();
    allocator->Release();
    OleUninitialize();
}

// One row: what exists on disk, the path as the host writes it, and the path expected back.
// Parents must come before their children in made, since the entries are created in that order.
struct ResolveCase {
    const char* name;
    std::vector<Entry> made;  // in this order, inside the temporary folder
    std::wstring written;     // below the temporary folder, as the host writes it
    Resolution resolution;
    std::wstring real;  // below the temporary folder, with Resolved
};

TEST_F(RealFolders, EachFolderNotFoundAsWrittenIsTheOneEntryOfItsHostForm) {
    const std::wstring korean = kKorean, other = kOtherKorean;
    const std::wstring unspelled = GetACP() == 932 ? L"Jos?" : L"???";
    const std::wstring jose = GetACP() == 932 ? L"Jos\x00E9" : L"\x4E2D\x6587\x5B57";
    const bool cp1252 = GetACP() != 932;
    // What a name found only by its best fit resolves to under each code page.
    const Resolution best = cp1252 ? Resolution::Resolved : Resolution::NotFound;
    // In the row with the ending dot, the file system would open "sub" for "sub.". Under 1252 the
    // other folder also has the form "sub.", so two are possible and nothing is resolved. Under
    // 932 that folder has no such form, which leaves "sub". With the other folder alone the
    // outcomes are reversed: resolved under 1252, not found under 932.
    const std::vector<ResolveCase> rows = {
        {"written as it is", {{L"a", true}, {L"a\\b", true}}, L"a\\b\\", Resolution::Resolved, L"a\\b\\"},
        {"in another case, by its real name", {{L"Ab", true}}, L"aB\\", Resolution::Resolved, L"Ab\\"},
        // The file system drops ending dots and spaces, and reads '<', '>' and
        // '"' as patterns: such a part is never opened as written. Code page
        // 1252 writes U+FF0E as '.', U+3000 as ' ' and U+FF1E as '>'; 932
        // spells them.
        {"an ending dot beside the folder without it",
         {{L"sub", true}, {L"sub\xFF0E", true}},
         L"sub.\\",
         cp1252 ? Resolution::NotFound : Resolution::Resolved,
         L"sub\\"},
        {"an ending dot of a best fit alone", {{L"sub\xFF0E", true}}, L"sub.\\", best, L"sub\xFF0E\\"},
        {"an ending space beside the folder without it",
         {{L"sub", true}, {L"sub\x3000", true}},
         L"sub \\",
         cp1252 ? Resolution::NotFound : Resolution::Resolved,
         L"sub\\"},
        {"a DOS wildcard of a best fit beside a decoy",
         {{L"subx", true}, {L"sub\xFF1E", true}},
         L"sub>\\",
         best,
         L"sub\xFF1E\\"},
        {"a DOS wildcard and no folder of its form", {{L"subx", true}}, L"sub<\\", Resolution::NotFound, L""},
        {"a quotation mark and no folder of its form", {{L"sub", true}}, L"sub\"\\", Resolution::NotFound, L""},
        {"the decoys before and after",
         {{L"aa folder", true}, {korean + L" folder", true}, {L"ab folder", true}},
         L"?? folder\\",
         Resolution::Resolved,
         korean + L" folder\\"},
        {"a folder below one",
         {{korean, true}, {korean + L"\\sub", true}, {korean + L"\\sub\\" + other, true}},
         L"??\\sub\\??\\",
         Resolution::Resolved,
         korean + L"\\sub\\" + other + L"\\"},
        {"a profile folder of a name the code page cannot spell",
         {{jose, true}, {L"Jos", true}},
         unspelled + L"\\",
         Resolution::Resolved,
         jose + L"\\"},
        {"two folders of one host form", {{korean, true}, {other, true}}, L"??\\", Resolution::NotFound, L""},
        {"a file of the same host form is no folder",
         {{korean, false}, {other, true}},
         L"??\\",
         Resolution::Resolved,
         other + L"\\"},
        {"no folder of that form", {{L"ab", true}}, L"a?\\", Resolution::NotFound, L""},
        {"a folder that does not exist", {}, L"none\\", Resolution::NotFound, L""},
    };
    for (const ResolveCase& row : rows) {
        SCOPED_TRACE(row.name);
        // A new folder for each row, because leftovers of an earlier one would act as decoys or as
        // second matches.
        TempFolder temp;
        for (const Entry& entry : row.made) {
            if (entry.directory) {
                temp.MakeFolder(entry.name);
            } else {
                temp.MakeFile(entry.name);
            }
        }
        FolderListings listings;
        WideText resolved;
        // The whole path is passed, so the temporary folder's own parents are resolved as well,
        // and the comparison below requires them to come back unchanged. The content of resolved
        // is looked at for Resolved alone.
        ASSERT_EQ(ResolveFolder(Wide(temp.Path() + L"\\" + row.written), listings, resolved), row.resolution);
        if (row.resolution == Resolution::Resolved) {
            EXPECT_EQ(Str(resolved), temp.Path() + L"\\" + row.real);
        }
    }
}

// ---------------------------------------------------------------------------
// Before Windows 7 the system knows neither the basic search level nor the
// large fetch and refuses a search that asks for either, as Vista does: the
// search of the plug-in's code (in this program's imports) goes through such
// a system's FindFirstFileExW.

struct SystemBefore7 {
    decltype(&FindFirstFileExW) real;
    DWORD refusal;  // the error of a refused search
    int refused;
    int passed;
};
SystemBefore7 g_before7;

HANDLE WINAPI FindFirstFileExBefore7(LPCWSTR name, FINDEX_INFO_LEVELS level, LPVOID found, FINDEX_SEARCH_OPS op,
                                     LPVOID filter, DWORD flags) {
    // Lets through the standard level with no flag but the case-sensitive one. A large fetch has
    // the value 2, and 2 & ~1 is still 2, so it is refused even at the standard level.
    if (level != FindExInfoStandard || (flags & ~static_cast<DWORD>(FIND_FIRST_EX_CASE_SENSITIVE)) != 0) {
        ++g_before7.refused;
        // Set last, directly before returning, so that no other call can replace it; the caller
        // decides by this error whether to search again.
        SetLastError(g_before7.refusal);
        return INVALID_HANDLE_VALUE;
    }
    ++g_before7.passed;
    // Goes through the saved address. Calling FindFirstFileExW by name would use the changed
    // import and come back to this function without end.
    return g_before7.real(name, level, found, op, filter, flags);
}

class BeforeWindows7 : public RealFolders {
protected:
    void SetUp() override {
        // Clears what the previous test left, above all real: TearDown takes a null there to mean
        // that the import was not changed.
        g_before7 = {};
        g_before7.real = reinterpret_cast<decltype(&FindFirstFileExW)>(
            bench::PatchImport(GetModuleHandleW(nullptr), "kernel32.dll", "FindFirstFileExW",
                               reinterpret_cast<void*>(&FindFirstFileExBefore7)));
        // Without the import in place the searches would go to the real system, and the tests
        // would say nothing about a refusal.
        ASSERT_NE(g_before7.real, nullptr) << "the program does not import FindFirstFileExW";
    }
    void TearDown() override {
        if (g_before7.real) {
            bench::PatchImport(GetModuleHandleW(nullptr), "kernel32.dll", "FindFirstFileExW",
                               reinterpret_cast<void*>(g_before7.real));
        }
    }
};

// "??" is found in its folder's listing, "sub" is opened as written: both
// searches of a path.
TEST_F(BeforeWindows7, ARefusedBasicSearchIsMadeAgainAtTheStandardLevel) {
    const std::wstring korean = kKorean;
    temp_.MakeFolder(korean);
    temp_.MakeFolder(korean + L"\\sub");
    // The first three errors mean that the system does not know what it was asked for, so the
    // search is repeated; the last is a real failure and must end the look-up.
    const struct {
        const char* name;
        DWORD refusal;
        Resolution resolution;
    } rows[] = {
        {"an invalid parameter", ERROR_INVALID_PARAMETER, Resolution::Resolved},
        {"an unknown level", ERROR_INVALID_LEVEL, Resolution::Resolved},
        {"not supported", ERROR_NOT_SUPPORTED, Resolution::Resolved},
        {"access denied is no refusal of the level: not asked again", ERROR_ACCESS_DENIED, Resolution::NotFound},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        g_before7.refusal = row.refusal;
        g_before7.refused = g_before7.passed = 0;
        FolderListings listings;
        WideText resolved;
        ASSERT_EQ(ResolveFolder(Wide(Dir() + L"??\\sub\\"), listings, resolved), row.resolution);
        // Guards the test itself: with no refusal, the code would not have asked for the newer
        // level or flag, and the other checks would pass without meaning.
        EXPECT_GT(g_before7.refused, 0);
        if (row.resolution == Resolution::Resolved) {
            EXPECT_EQ(Str(resolved), Dir() + korean + L"\\sub\\");
            EXPECT_EQ(g_before7.passed, g_before7.refused) << "each refused search made once more";
        } else {
            EXPECT_EQ(g_before7.passed, 0);
        }
    }
}

TEST(ResolveFolderWithoutADriveOrShare, FindsNothing) {
    for (const wchar_t* written :
         {L".\\", L"\\", L"T\\", L"C:T\\", L"\\\\?\\C:\\", L"\\\\*\\share\\", L"\\\\server\\"}) {
        SCOPED_TRACE(ToAnsi(written));
        FolderListings listings;
        WideText resolved;
        EXPECT_EQ(ResolveFolder(Wide(written), listings, resolved), Resolution::NotFound);
    }
}

}  // namespace
