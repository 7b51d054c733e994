// Attachment paths that a mail client may hand over and the stand-in host
// does not by itself, end to end with real input: attachments of several
// folders, paths longer than MAX_PATH (real files in folders as deep as the
// file system allows, and lines of 40,000 characters), names and folders
// that the host's ANSI code page cannot spell (the host writes them as a
// Unicode host does, with best fit), and paths that climb out of their
// folder or name a device. The menu is for exactly the files that the
// plug-in can name for sure, "Copy" shows which, and when there are none the
// click goes on to the host.

#include <shlobj.h>

#include <string>
#include <vector>

#include "menu_choice.h"
#include "plugin_host.h"
#include "shell_files.h"

namespace e2e {
namespace {

const wchar_t kUnspellableChinese[] = L"\x8FD9\x4E2A\x6587\x4EF6.txt";  // 这个文件.txt
const wchar_t kUnspellableEmoji[] = L"clip \xD83D\xDCCE.txt";           // U+1F4CE
// Two Korean names of one host form, "??.txt", under either code page.
const wchar_t kKorean[] = L"\xAC00\xB098.txt";       // 가나.txt
const wchar_t kOtherKorean[] = L"\xB2E4\xB77C.txt";  // 다라.txt

// A name whose best fit is another name that exists as spelled: code page
// 1252 writes U+2212 MINUS SIGN as '-', code page 932 drops the accents.
std::wstring BestFitName() {
    return GetACP() == 932 ? L"r\x00E9sum\x00E9.txt"
                           : L"a\x2212"
                             L"b.txt";
}
std::wstring SpelledTwin() {
    return GetACP() == 932 ? L"resume.txt" : L"a-b.txt";
}
// A name whose best fit climbs out of the folder: "..\..\notes.txt", with
// U+FF3C FULLWIDTH REVERSE SOLIDUS under 1252 and U+00A5 YEN SIGN under 932.
std::wstring ClimbingName() {
    const std::wstring backslash = GetACP() == 932 ? L"\x00A5" : L"\xFF3C";
    return L".." + backslash + L".." + backslash + L"notes.txt";
}

enum Index { kReport, kNotes, kChinese, kEmoji, kKoreanIndex, kOtherKoreanIndex, kBestFit, kTwin, kClimbing };

std::wstring Upper(std::wstring text) {
    if (!text.empty()) CharUpperBuffW(&text[0], static_cast<DWORD>(text.size()));
    return text;
}

// Whether the ANSI code page in force has no character for some of text.
bool Unspellable(const std::wstring& text) {
    BOOL usedDefault = FALSE;
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, &usedDefault);
    return usedDefault != FALSE;
}

// Whether the desktop parses the full path of a file: a menu for it can be
// had only then.
bool ShellParses(const std::wstring& path) {
    IShellFolder* desktop = nullptr;
    if (SHGetDesktopFolder(&desktop) != S_OK) return false;
    std::wstring text = path;
    LPITEMIDLIST id = nullptr;
    ULONG eaten = 0;
    const bool parsed = desktop->ParseDisplayName(nullptr, nullptr, &text[0], &eaten, &id, nullptr) == S_OK && id;
    CoTaskMemFree(id);
    desktop->Release();
    return parsed;
}

// A chain of folders below root, each of a 120-character name, as deep as the
// file system lets it be made (up to the 32,767 units of a Windows path),
// with a file in each. Made and removed through "\\?\" paths, which have no
// MAX_PATH limit.
class DeepFolders {
public:
    explicit DeepFolders(const std::wstring& root) {
        std::wstring folder = root;
        for (int level = 0;; ++level) {
            const std::wstring next = folder + L"\\level " + std::to_wstring(level) + L" " + std::wstring(110, L'd');
            if (next.size() + 10 > 32767 || !CreateDirectoryW((L"\\\\?\\" + next).c_str(), nullptr)) break;
            folder = next;
            const std::wstring file = folder + L"\\deep.txt";
            HANDLE handle = CreateFileW((L"\\\\?\\" + file).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
            if (handle == INVALID_HANDLE_VALUE) break;
            CloseHandle(handle);
            files_.push_back(file);
        }
    }
    ~DeepFolders() {
        for (auto file = files_.rbegin(); file != files_.rend(); ++file) {
            DeleteFileW((L"\\\\?\\" + *file).c_str());
            RemoveDirectoryW((L"\\\\?\\" + file->substr(0, file->rfind(L'\\'))).c_str());
        }
    }
    DeepFolders(const DeepFolders&) = delete;
    DeepFolders& operator=(const DeepFolders&) = delete;

    // The shallowest file whose path is at least length units long; the
    // deepest when none is.
    std::wstring FileOfAtLeast(size_t length) const {
        for (const std::wstring& file : files_) {
            if (file.size() >= length) return file;
        }
        return Deepest();
    }
    std::wstring Deepest() const { return files_.empty() ? std::wstring() : files_.back(); }

private:
    std::vector<std::wstring> files_;
};

class AttachmentPaths : public PluginHost {
protected:
    void SetUp() override {
        ASSERT_TRUE(host::Start({L"report.txt", L"notes.txt", kUnspellableChinese, kUnspellableEmoji, kKorean,
                                 kOtherKorean, BestFitName(), SpelledTwin(), ClimbingName()}));
        ASSERT_NE(host::LoadPlugin(), nullptr) << "the plug-in DLL did not load";
        host::PumpUntilQuiet(100, 2000);
    }

    static std::wstring Attachment(int index) { return host::AttachmentPaths()[index]; }

    // A right-click on the last of the selected attachments, "Copy" chosen
    // when a menu comes up: files is what the menu is for; none: no menu, and
    // the host gets the click.
    static void RightClickChoosingCopy(const std::vector<int>& selected, const std::vector<std::wstring>& files) {
        host::EmptyClipboardNow();
        host::SelectItems(List(), selected);
        const ClickOutcome click = Click(host::ItemPoint(List(), selected.back()), [] {
            if (!host::ChooseCopy()) {
                ADD_FAILURE() << "no \"Copy\" in the menu";
                host::PressKey(VK_ESCAPE);
            }
            return true;
        });
        EXPECT_FALSE(click.watchdogFired);
        EXPECT_EQ(click.Count("EDA_GetAttachPaths"), 1);
        EXPECT_TRUE(click.EachTextReleasedOnce());
        EXPECT_EQ(click.menus, files.empty() ? 0 : 1);
        EXPECT_EQ(click.hostSawClick, files.empty());
    }

    // On the first attachment while the host answers with the text, or with
    // its selection when the text is empty: the menu for files, in any case.
    static void ExpectMenuFor(const std::string& text, const std::vector<std::wstring>& files) {
        if (!text.empty()) host::ScriptedAnswers().assign({text});
        RightClickChoosingCopy({0}, files);
        EXPECT_EQ(host::OutstandingTexts(), 0);
        EXPECT_EQ(Lower(host::ClipboardFiles()), Lower(files));
    }

    // On the selected attachments, the host answering with its own text for
    // them: exactly the real names, as Unicode, in the order of the lines.
    static void ExpectMenuForSelection(const std::vector<int>& selected, const std::vector<std::wstring>& files) {
        RightClickChoosingCopy(selected, files);
        EXPECT_EQ(host::ClipboardFiles(), files);
    }
};

TEST_F(AttachmentPaths, OfSeveralFoldersTheMenuIsForTheFirstFoldersOnly) {
    // Another folder that also holds a notes.txt: the host's folder's
    // notes.txt must never stand in for it.
    TempFolder other;
    other.MakeFile(L"notes.txt");
    const std::string report = ToAnsi(Attachment(0));
    const std::string notes = ToAnsi(Attachment(1));
    const std::string otherNotes = ToAnsi(other.Path(L"notes.txt"));
    const std::string notesInUpperCase = ToAnsi(Upper(host::Folder()) + L"\\notes.txt");
    struct Row {
        const char* name;
        std::string text;
        std::vector<std::wstring> files;
    };
    const Row rows[] = {
        {"a later attachment of another folder", report + "\r\n" + otherNotes + "\r\n", {Attachment(0)}},
        {"the other folder's between two of the first",
         report + "\r\n" + otherNotes + "\r\n" + notes + "\r\n",
         {Attachment(0), Attachment(1)}},
        {"the first folder written in another case",
         report + "\r\n" + notesInUpperCase + "\r\n",
         {Attachment(0), Attachment(1)}},
        {"a bare later name", report + "\r\nnotes.txt\r\n", {Attachment(0), Attachment(1)}},
        {"the other folder first", otherNotes + "\r\n" + report + "\r\n", {other.Path(L"notes.txt")}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ExpectMenuFor(row.text, row.files);
    }
}

TEST_F(AttachmentPaths, LongerThanMaxPathAMenuForThatFileOrNone) {
    DeepFolders deep(host::Folder());
    ASSERT_GT(deep.Deepest().size(), static_cast<size_t>(MAX_PATH)) << "no folder deeper than MAX_PATH could be made";
    // A file whose path is MAX_PATH - 1 units long, the longest that every
    // program can open.
    const size_t kLongest = MAX_PATH - 1;
    const std::wstring name = L"\\a.txt";
    const std::wstring padding(kLongest - host::Folder().size() - 1 - name.size(), L'p');
    const std::wstring longest = host::Folder() + L"\\" + padding + name;
    ASSERT_EQ(longest.size(), kLongest);
    CreateDirectoryW((host::Folder() + L"\\" + padding).c_str(), nullptr);
    CloseHandle(CreateFileW(longest.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(ShellParses(longest));

    const std::wstring deepFiles[] = {deep.FileOfAtLeast(MAX_PATH + 1), deep.FileOfAtLeast(1000), deep.Deepest()};
    for (const std::wstring& file : deepFiles) {
        SCOPED_TRACE("a file at " + std::to_string(file.size()) + " units");
        const bool parses = ShellParses(file);
        ExpectMenuFor(ToAnsi(file) + "\r\n", parses ? std::vector<std::wstring>{file} : std::vector<std::wstring>{});
        // After an attachment of the host's folder it is one of another
        // folder, and left out.
        ExpectMenuFor(ToAnsi(Attachment(0)) + "\r\n" + ToAnsi(file) + "\r\n", {Attachment(0)});
    }
    SCOPED_TRACE("the longest path of MAX_PATH");
    ExpectMenuFor(ToAnsi(longest) + "\r\n", {longest});
    DeleteFileW(longest.c_str());
}

TEST_F(AttachmentPaths, LinesOf40000CharactersNameNoOtherFile) {
    const std::string folder = ToAnsi(host::Folder());
    const std::string report = ToAnsi(Attachment(0));
    // Each line holds 40,000 characters and starts with the name of a real
    // file or folder: a line cut short could name that.
    const std::string longName = "report.txt" + std::string(40000 - folder.size() - 11, 'x');
    const std::string longFolder = std::string(40000 - folder.size() - 12, 'd');
    struct Row {
        const char* name;
        std::string text;
        std::vector<std::wstring> files;
    };
    const Row rows[] = {
        {"a file name of the host's folder", folder + "\\" + longName + "\r\n", {}},
        {"a directory of the host's folder", folder + "\\" + longFolder + "\\report.txt\r\n", {}},
        {"a later line of the host's folder", report + "\r\n" + folder + "\\" + longName + "\r\n", {Attachment(0)}},
        {"a later bare name", report + "\r\n" + longName + "\r\n", {Attachment(0)}},
        {"a first line of spaces", std::string(40000, ' ') + "\r\n" + report + "\r\n", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ExpectMenuFor(row.text, row.files);
    }
}

// The host's text is in its ANSI code page: a name with characters outside it
// arrives in its best-fit form, '?' where the code page has no stand-in. The
// folder's one entry of that form is the attachment, by its real name; two
// of one form, and nobody can tell which is meant.
TEST_F(AttachmentPaths, NamesTheCodePageCannotSpellAreFoundInTheirFolder) {
    for (const wchar_t* name : {kUnspellableChinese, kUnspellableEmoji, kKorean, kOtherKorean}) {
        ASSERT_TRUE(Unspellable(name));
        ASSERT_NE(GetFileAttributesW((host::Folder() + L"\\" + name).c_str()), INVALID_FILE_ATTRIBUTES);
    }
    ASSERT_EQ(ToAnsi(BestFitName()).find('?'), std::string::npos);
    ASSERT_EQ(Lower(FromAnsi(ToAnsi(BestFitName()))), Lower(SpelledTwin())) << "the best fit is the twin's name";
    struct Row {
        const char* name;
        std::vector<int> selected;
        std::vector<std::wstring> files;
    };
    const Row rows[] = {
        {"a Chinese name alone", {kChinese}, {Attachment(kChinese)}},
        {"an emoji name alone", {kEmoji}, {Attachment(kEmoji)}},
        {"plain names and recovered ones, in order",
         {kReport, kChinese, kEmoji},
         {Attachment(kReport), Attachment(kChinese), Attachment(kEmoji)}},
        {"two names of one host form", {kKoreanIndex}, {}},
        {"two names of one host form after a plain one", {kNotes, kOtherKoreanIndex}, {Attachment(kNotes)}},
        // The host writes the best-fit name as its twin's, which exists as
        // spelled: the twin is taken, as written.
        {"a name spelled as another's best fit", {kBestFit}, {Attachment(kTwin)}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ExpectMenuForSelection(row.selected, row.files);
    }
    SCOPED_TRACE("a plain name between recovered ones, the host's lines in another order");
    const std::vector<std::wstring> files = {Attachment(kEmoji), Attachment(kNotes), Attachment(kChinese)};
    std::string text;
    for (const std::wstring& file : files) text += ToAnsi(file) + "\r\n";
    ExpectMenuFor(text, files);
}

// A folder whose name the code page cannot spell reaches the plug-in as "??
// folder", which the shell would read as a wildcard and bind the first
// folder that matches: "aa folder" or "ab folder", made before and after it.
TEST_F(AttachmentPaths, AFolderTheCodePageCannotSpellIsNeverADecoy) {
    const std::wstring korean = L"\xAC00\xB098 folder";
    struct Row {
        const char* name;
        std::vector<std::wstring> folders;  // made in this order
    };
    const Row rows[] = {
        {"decoys made before it", {L"aa folder", L"ab folder", korean}},
        {"decoys made after it", {korean, L"aa folder", L"ab folder"}},
        {"decoys before and after it", {L"aa folder", korean, L"ab folder"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempFolder parent;
        for (const std::wstring& folder : row.folders) {
            parent.MakeFolder(folder);
            parent.MakeFile(folder + L"\\plain.txt");
            parent.MakeFile(folder + L"\\other.txt");
        }
        const std::wstring plain = parent.Path(korean + L"\\plain.txt");
        const std::wstring other = parent.Path(korean + L"\\other.txt");
        ASSERT_NE(ToAnsi(plain).find("?? folder\\plain.txt"), std::string::npos);
        ExpectMenuFor(ToAnsi(plain) + "\r\n", {plain});
        ExpectMenuFor(ToAnsi(plain) + "\r\n" + ToAnsi(other) + "\r\n", {plain, other});
        // A later line of a decoy is of another folder.
        ExpectMenuFor(ToAnsi(plain) + "\r\n" + ToAnsi(parent.Path(L"aa folder\\other.txt")) + "\r\n", {plain});
    }
    // Two folders of one host form: nobody can tell which is meant.
    TempFolder parent;
    for (const std::wstring& folder : {korean, std::wstring(L"\xB2E4\xB77C folder")}) {
        parent.MakeFolder(folder);
        parent.MakeFile(folder + L"\\plain.txt");
    }
    SCOPED_TRACE("two folders of one host form");
    ExpectMenuFor(ToAnsi(parent.Path(korean + L"\\plain.txt")) + "\r\n", {});
}

// Full-width forms of the ASCII letters, digits and signs of text: code page
// 1252's best fit writes them back as the ASCII ones, code page 932 spells
// them.
std::wstring FullWidth(const std::wstring& text) {
    std::wstring wide = text;
    for (wchar_t& c : wide) {
        if (c > 0x20 && c < 0x7F) c = static_cast<wchar_t>(c - 0x21 + 0xFF01);
    }
    return wide;
}

// Names that the shell or the file system forgives into another entry: a
// trailing dot or space (U+FF0E, U+3000 by best fit under 1252), an 8.3 short
// name, a DOS wildcard (U+FF1E as '>'), a folder where a file is meant.
// Copy is for the file that the host named, or there is no menu; never for
// another file. Under 932 the host spells the full-width forms, and each
// line names its own file.
TEST_F(AttachmentPaths, LookAlikeNamesNeverNameAnotherFile) {
    const bool cp1252 = GetACP() != 932;
    struct Row {
        const char* name;
        std::vector<std::wstring> made;  // files, and folders ending with a backslash
        std::wstring named;              // what the host names
        bool foundUnder1252;             // else no menu there; under 932 always found
    };
    const Row rows[] = {
        {"a trailing full stop beside the file without it",
         {L"contract.txt", L"contract.txt\xFF0E"},
         L"contract.txt\xFF0E",
         false},
        {"a trailing full stop alone", {L"contract.txt\xFF0E"}, L"contract.txt\xFF0E", true},
        {"a trailing ideographic space beside the file without it",
         {L"contract.txt", L"contract.txt\x3000"},
         L"contract.txt\x3000",
         false},
        {"the plain name beside its look-alikes",
         {L"contract.txt", L"contract.txt\xFF0E", L"contract.txt\x3000"},
         L"contract.txt",
         true},
        {"a folder's trailing full stop beside the folder without it",
         {L"sub\\", L"sub\\a.txt", L"sub\xFF0E\\", L"sub\xFF0E\\a.txt"},
         L"sub\xFF0E\\a.txt",
         false},
        {"a folder's trailing full stop alone", {L"sub\xFF0E\\", L"sub\xFF0E\\a.txt"}, L"sub\xFF0E\\a.txt", true},
        {"a DOS wildcard in a folder beside a decoy",
         {L"subx\\", L"subx\\a.txt", L"sub\xFF1E\\", L"sub\xFF1E\\a.txt"},
         L"sub\xFF1E\\a.txt",
         true},
        {"a DOS wildcard in a name beside a decoy", {L"abx", L"ab\xFF1E"}, L"ab\xFF1E", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempFolder folder;
        for (const std::wstring& made : row.made) {
            if (made.back() == L'\\') {
                folder.MakeFolder(made.substr(0, made.size() - 1));
            } else {
                folder.MakeFile(made);
            }
        }
        const std::wstring file = folder.Path(row.named);
        ASSERT_NE(GetFileAttributesW(file.c_str()), INVALID_FILE_ATTRIBUTES);
        const bool found = !cp1252 || row.foundUnder1252;
        ExpectMenuFor(ToAnsi(file) + "\r\n", found ? std::vector<std::wstring>{file} : std::vector<std::wstring>{});
    }

    SCOPED_TRACE("an 8.3 short name");
    TempFolder folder;
    folder.MakeFile(L"ab c.txt");
    wchar_t shortPath[MAX_PATH] = {};
    ASSERT_GT(GetShortPathNameW(folder.Path(L"ab c.txt").c_str(), shortPath, MAX_PATH), 0u);
    const std::wstring shortName = std::wstring(shortPath).substr(std::wstring(shortPath).rfind(L'\\') + 1);
    ASSERT_NE(shortName, L"ab c.txt");
    // Handed out on purpose for a file with no other candidate: found.
    ExpectMenuFor(ToAnsi(folder.Path(shortName)) + "\r\n", {folder.Path(L"ab c.txt")});
    // A name whose best fit is the short name: two candidates under 1252.
    const std::wstring lookAlike = FullWidth(shortName);
    folder.MakeFile(lookAlike);
    if (cp1252) {
        ASSERT_EQ(ToAnsi(folder.Path(lookAlike)), ToAnsi(folder.Path(shortName)));
    }
    ExpectMenuFor(ToAnsi(folder.Path(lookAlike)) + "\r\n",
                  cp1252 ? std::vector<std::wstring>{} : std::vector<std::wstring>{folder.Path(lookAlike)});
    ExpectMenuFor(ToAnsi(folder.Path(L"ab c.txt")) + "\r\n", {folder.Path(L"ab c.txt")});
}

// A folder of the attachments' folder named like a file is no attachment:
// no menu, and the click is the client's; as a later line it is left out.
TEST_F(AttachmentPaths, AFolderNamedLikeAFileIsNoAttachment) {
    TempFolder folder;
    folder.MakeFolder(L"report.pdf");
    folder.MakeFile(L"report.pdf\\inside.txt");
    folder.MakeFile(L"notes.txt");
    ExpectMenuFor(ToAnsi(folder.Path(L"report.pdf")) + "\r\n", {});
    ExpectMenuFor(ToAnsi(folder.Path(L"notes.txt")) + "\r\n" + ToAnsi(folder.Path(L"report.pdf")) + "\r\n",
                  {folder.Path(L"notes.txt")});
}

// Paths that climb out of the attachments' folder or name a device: no menu
// when the first line is one, and left out as a later line. Wine's shell
// does not follow ".." as Windows does; the plug-in relies on neither.
TEST_F(AttachmentPaths, PathsThatClimbOutOfTheirFolderOrNameADeviceAreLeftOut) {
    const std::wstring folder = host::Folder();
    const std::wstring leaf = folder.substr(folder.rfind(L'\\') + 1);
    const std::string report = ToAnsi(Attachment(kReport));
    const std::vector<std::string> climbing = {
        ToAnsi(folder + L"\\..\\" + leaf + L"\\notes.txt"),
        ToAnsi(folder + L"\\.\\notes.txt"),
        ToAnsi(folder + L"\\...\\notes.txt"),
        ToAnsi(folder + L"/../" + leaf + L"/notes.txt"),
        ToAnsi(folder + L"\\../" + leaf + L"/notes.txt"),
        ToAnsi(folder + L"\\notes.txt/..\\notes.txt"),
        ToAnsi(folder + L"\\con"),
        ToAnsi(folder + L"\\NUL.txt"),
        ToAnsi(folder + L"\\conout$.txt"),
        ToAnsi(folder + L"\\CONIN$"),
        // The host's own text for a name whose best fit holds backslashes.
        ToAnsi(Attachment(kClimbing)),
    };
    ASSERT_EQ(climbing.back(), ToAnsi(folder) + "\\..\\..\\notes.txt");
    for (const std::string& line : climbing) {
        SCOPED_TRACE(line);
        ExpectMenuFor(line + "\r\n" + report + "\r\n", {});
        ExpectMenuFor(report + "\r\n" + line + "\r\n", {Attachment(kReport)});
    }
    SCOPED_TRACE("the climbing name as the host hands it out");
    ExpectMenuForSelection({kClimbing}, {});
    ExpectMenuForSelection({kReport, kClimbing}, {Attachment(kReport)});
}

}  // namespace
}  // namespace e2e
