// The folder index (shellmenu/folder_entries.cpp), with a fuzzed listing and
// a fuzzed line: its answer, exact and without regard to case, is that of a
// search of every entry's host forms one by one.

#include <cstring>
#include <string>
#include <vector>

#include "fake_files.h"
#include "folder_entries.h"
#include "fuzz_support.h"

// Runs once, before the first input, so the setup in Start is not repeated for each one.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::Start();
    return 0;
}

namespace {

struct Listed {
    std::u16string name;
    bool directory;
};

// For Files the inner comparison is false, so entries that are no directories match; for
// Directories it is true and only directories do.
bool OfKind(const Listed& entry, EntryKind kind) {
    return kind == EntryKind::Any || entry.directory == (kind == EntryKind::Directories);
}

// The entries whose host forms read back as text; ignoreCase as
// CompareStringOrdinal compares.
std::vector<size_t> Search(const std::vector<Listed>& entries, const std::u16string& text, EntryKind kind,
                           bool ignoreCase) {
    // Collects positions in the listing, so two entries with equal names both count and make the
    // expected answer Several.
    std::vector<size_t> found;
    // An empty line matches nothing, even if some entry's host form were empty; Find is held to
    // the same.
    if (text.empty()) return found;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!OfKind(entries[i], kind)) continue;
        // An entry may be written with best-fit characters or without them, and either form has to
        // lead back to it.
        for (DWORD flags : {DWORD{0}, DWORD{WC_NO_BEST_FIT_CHARS}}) {
            const std::u16string form = fuzz::HostFormOracle(entries[i].name, flags);
            const bool same = ignoreCase ? platform::SameIgnoringCase(form, text) : form == text;
            if (same) {
                found.push_back(i);
                // Both forms are often the same text; without the break one entry would be counted
                // twice and One would turn into Several.
                break;
            }
        }
    }
    return found;
}

// Puts the same text to the index and to the plain search, for each kind and both ways of
// comparing. The number of hits decides the expected answer: 0 is None, 1 is One, 2 or more is
// Several.
void Compare(const FolderEntries& index, const std::vector<Listed>& entries, const std::u16string& text) {
    const wchar_t* units = reinterpret_cast<const wchar_t*>(text.c_str());
    for (EntryKind kind : {EntryKind::Any, EntryKind::Files, EntryKind::Directories}) {
        const std::vector<size_t> exact = Search(entries, text, kind, false);
        const wchar_t* name = nullptr;
        const EntryMatch match = index.Find(units, text.size(), kind, &name);
        fuzz::Check(match == (exact.empty()       ? EntryMatch::None
                              : exact.size() == 1 ? EntryMatch::One
                                                  : EntryMatch::Several),
                    "Find differs from the search of every entry");
        // The name is looked at only for a single hit. It must be the entry's real name in UTF-16,
        // not the host form that was searched for, and the lengths are compared first so that
        // memcmp stays inside both texts.
        if (match == EntryMatch::One) {
            const std::u16string& real = entries[exact[0]].name;
            fuzz::Check(static_cast<size_t>(lstrlenW(name)) == real.size() &&
                            std::memcmp(name, real.data(), real.size() * 2) == 0,
                        "Find names another entry than the search");
        }
        const std::vector<size_t> anyCase = Search(entries, text, kind, true);
        const EntryMatch caseless = index.FindIgnoringCase(units, text.size(), kind, &name);
        fuzz::Check(caseless == (anyCase.empty()       ? EntryMatch::None
                                 : anyCase.size() == 1 ? EntryMatch::One
                                                       : EntryMatch::Several),
                    "FindIgnoringCase differs from the search of every entry");
        if (caseless == EntryMatch::One) {
            const std::u16string& real = entries[anyCase[0]].name;
            fuzz::Check(static_cast<size_t>(lstrlenW(name)) == real.size() &&
                            std::memcmp(name, real.data(), real.size() * 2) == 0,
                        "FindIgnoringCase names another entry than the search");
        }
    }
}

}  // namespace

// The first byte picks the code page and the rest is the listing. After that byte, "/docs", LF,
// "a.txt", NUL, "a.txt" lists a directory and a file and then looks for the file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    fuzz::UseCodePageOf(data[0]);
    // The listing: entries separated by LF, each its kind ('/' first for a
    // directory) and its name; after a NUL, the line looked for.
    const uint8_t* end = data + size;
    const uint8_t* at = data + 1;
    const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(at, 0, static_cast<size_t>(end - at)));
    const uint8_t* listingEnd = nul ? nul : end;
    std::vector<Listed> entries;
    FolderEntries index;
    // The limit bounds the cost of the plain search: 64 entries give up to 129 calls of Compare
    // with at most 512 conversions each, about 66,000 for one input.
    while (at < listingEnd && entries.size() < 64) {
        const uint8_t* lf = static_cast<const uint8_t*>(std::memchr(at, '\n', static_cast<size_t>(listingEnd - at)));
        const uint8_t* stop = lf ? lf : listingEnd;
        // The flag doubles as the number of bytes to skip: for "/docs" the name starts 1 byte in
        // and is 4 long. An empty line has no first byte to look at, hence the check against stop.
        const bool directory = at < stop && *at == '/';
        const std::vector<wchar_t> units =
            fuzz::NameFromBytes(at + directory, static_cast<size_t>(stop - at - directory));
        // Moves on before the checks below can skip the entry; otherwise a skipped line would be
        // read again without end.
        at = lf ? lf + 1 : listingEnd;
        if (units.empty()) continue;
        std::u16string name(reinterpret_cast<const char16_t*>(units.data()), units.size());
        // Add gets a terminated pointer and no length, so a name with a zero inside would reach
        // the index shorter than the one kept in entries.
        if (name.find(u'\0') != std::u16string::npos) continue;
        // The list and the index take the same entries in the same order, which the comparison
        // depends on.
        entries.push_back({name, directory});
        fuzz::Check(index.Add(reinterpret_cast<const wchar_t*>(name.c_str()), directory),
                    "Add failed with memory to spare");
    }
    // Called once, after the last Add and before the first lookup.
    fuzz::Check(index.Index(), "Index failed with memory to spare");
    if (nul) {
        const std::vector<wchar_t> line = fuzz::NameFromBytes(nul + 1, static_cast<size_t>(end - nul - 1));
        std::u16string text(reinterpret_cast<const char16_t*>(line.data()), line.size());
        // Keeps the part before the first zero; when there is none, find gives npos and the whole
        // text stays.
        text = text.substr(0, text.find(u'\0'));
        Compare(index, entries, text);
    }
    // Every entry's own host forms find it.
    for (const Listed& entry : entries) {
        // A fuzzed line seldom equals a listed name, so these lookups make sure that hits are
        // tested for every listing with a usable name.
        Compare(index, entries, fuzz::HostFormOracle(entry.name, 0));
        Compare(index, entries, fuzz::HostFormOracle(entry.name, WC_NO_BEST_FIT_CHARS));
    }
    return 0;
}
