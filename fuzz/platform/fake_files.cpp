#include "fake_files.h"

#include <cstring>

#include "code_pages.h"
#include "windows.h"

namespace platform {
namespace {

FakeFiles* g_files = nullptr;

bool IsPattern(char16_t c) {
    return c == u'?' || c == u'*' || c == u'<' || c == u'>' || c == u'"';
}

bool IsSeparator(char16_t c) {
    return c == u'\\' || c == u'/';
}

char16_t Upper(char16_t c) {
    return static_cast<char16_t>(UpperCase(static_cast<wchar_t>(c)));
}

// An 8.3 name of the entry's own when its name is none: up to six letters
// or digits of its base, '~', a number that no other entry of the folder has,
// and up to three of its extension.
std::u16string MakeShortName(const std::u16string& name, size_t number) {
    const size_t dot = name.rfind(u'.');
    const std::u16string base = dot == std::u16string::npos || dot == 0 ? name : name.substr(0, dot);
    const std::u16string extension = dot == std::u16string::npos || dot == 0 ? u"" : name.substr(dot + 1);
    auto letters = [](const std::u16string& text, size_t most) {
        std::u16string kept;
        for (char16_t c : text) {
            if (kept.size() == most) break;
            if ((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z')) kept += c;
            if (c >= u'a' && c <= u'z') kept += static_cast<char16_t>(c - u'a' + u'A');
        }
        return kept;
    };
    const bool fits =
        base.size() <= 8 && extension.size() <= 3 && letters(base, 8) == base && letters(extension, 3) == extension;
    if (fits) return u"";
    std::u16string shortName = letters(base, 6) + u"~";
    const std::u16string digits = u"0123456789";
    std::u16string n;
    do {
        n.insert(n.begin(), digits[number % 10]);
        number /= 10;
    } while (number);
    shortName += n;
    const std::u16string ext = letters(extension, 3);
    if (!ext.empty()) shortName += u"." + ext;
    return shortName;
}

}  // namespace

bool IsDeviceNameOracle(const char16_t* name, size_t length) {
    size_t base = 0;
    while (base < length && name[base] != u'.' && name[base] != u':') ++base;
    while (base > 0 && name[base - 1] == u' ') --base;
    std::u16string upper;
    for (size_t i = 0; i < base; ++i) {
        const char16_t c = name[i];
        upper += c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
    }
    for (const char16_t* device : {u"CON", u"PRN", u"AUX", u"NUL", u"CONIN$", u"CONOUT$"}) {
        if (upper == device) return true;
    }
    if (upper.size() != 4) return false;
    const std::u16string stem = upper.substr(0, 3);
    const char16_t digit = upper[3];
    return (stem == u"COM" || stem == u"LPT") &&
           ((digit >= u'0' && digit <= u'9') || digit == 0xB9 || digit == 0xB2 || digit == 0xB3);
}

std::u16string WithoutEndingDotsAndSpacesOracle(const std::u16string& name) {
    size_t n = name.size();
    while (n > 0 && (name[n - 1] == u'.' || name[n - 1] == u' ')) --n;
    return name.substr(0, n);
}

bool SameIgnoringCase(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (Upper(a[i]) != Upper(b[i])) return false;
    }
    return true;
}

FakeFiles::FakeFiles() {
    FakeEntry root;
    root.name = u"C:";
    root.directory = true;
    entries_.push_back(root);
}

int FakeFiles::Add(int parent, const std::u16string& name, bool directory) {
    if (name.empty() || WithoutEndingDotsAndSpacesOracle(name) != name) return -1;
    for (char16_t c : name) {
        if (c < 0x20 || IsPattern(c) || IsSeparator(c) || c == u':' || c == u'|') return -1;
    }
    if (IsDeviceNameOracle(name.data(), name.size())) return -1;
    for (int child : entries_[parent].children) {
        if (SameIgnoringCase(entries_[child].name, name)) return -1;
    }
    FakeEntry entry;
    entry.name = name;
    entry.shortName = MakeShortName(name, entries_[parent].children.size() + 1);
    entry.directory = directory;
    entry.parent = parent;
    const int index = static_cast<int>(entries_.size());
    entries_.push_back(entry);
    entries_[parent].children.push_back(index);
    return index;
}

void FakeFiles::Break(const std::string& what) {
    if (broken_.empty()) broken_ = what;
}

int FakeFiles::Open(int folder, const wchar_t* name, size_t length, const char* who) {
    const std::u16string text(reinterpret_cast<const char16_t*>(name), length);
    for (char16_t c : text) {
        if (IsPattern(c)) Break(std::string(who) + " was handed a wildcard");
    }
    const std::u16string kept = WithoutEndingDotsAndSpacesOracle(text);
    if (kept.empty()) {
        Break(std::string(who) + " was handed a climb out of a folder");
        return -1;
    }
    if (IsDeviceNameOracle(text.data(), text.size())) Break(std::string(who) + " was handed a device");
    if (folder < 0 || !entries_[folder].directory) return -1;
    for (int child : entries_[folder].children) {
        if (entries_[child].name == text) return child;
    }
    for (int child : entries_[folder].children) {
        if (SameIgnoringCase(entries_[child].name, kept) ||
            (!entries_[child].shortName.empty() && SameIgnoringCase(entries_[child].shortName, kept))) {
            return child;
        }
    }
    return -1;
}

int FakeFiles::OpenPath(const wchar_t* path, size_t length, const char* who) {
    if (length < 2 || Upper(static_cast<char16_t>(path[0])) != u'C' || path[1] != L':') return -1;
    if (length > 2 && !IsSeparator(static_cast<char16_t>(path[2]))) return -1;
    int entry = 0;
    size_t start = 3;
    for (size_t i = 3; i <= length; ++i) {
        if (i < length && !IsSeparator(static_cast<char16_t>(path[i]))) continue;
        if (i > start) {
            entry = Open(entry, path + start, i - start, who);
            if (entry < 0) return -1;
        }
        start = i + 1;
    }
    return entry;
}

std::u16string FakeFiles::PathOf(int entry) const {
    if (entry == 0) return u"C:\\";
    std::u16string path = entries_[entry].name;
    for (int up = entries_[entry].parent; up > 0; up = entries_[up].parent) path = entries_[up].name + u"\\" + path;
    return u"C:\\" + path;
}

void UseFakeFiles(FakeFiles* files) {
    g_files = files;
}

FakeFiles* CurrentFakeFiles() {
    return g_files;
}

}  // namespace platform

namespace {

// One search: the entries still to hand out.
struct FakeSearch {
    std::vector<int> entries;
    size_t next = 0;
};

void Fill(const platform::FakeEntry& entry, WIN32_FIND_DATAW* found) {
    found->dwFileAttributes = entry.directory ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
    const size_t n = entry.name.size() < MAX_PATH - 1 ? entry.name.size() : MAX_PATH - 1;
    std::memcpy(found->cFileName, entry.name.data(), n * 2);
    found->cFileName[n] = 0;
    found->cAlternateFileName[0] = 0;
}

bool g_refuseBasic = false;
DWORD g_lastError = 0;

}  // namespace

void platform::RefuseTheBasicSearch(bool refuse) {
    g_refuseBasic = refuse;
}

extern "C" DWORD GetLastError() {
    return g_lastError;
}

extern "C" void SetLastError(DWORD error) {
    g_lastError = error;
}

extern "C" HANDLE FindFirstFileExW(LPCWSTR pattern, FINDEX_INFO_LEVELS level, WIN32_FIND_DATAW* found,
                                   FINDEX_SEARCH_OPS, void*, DWORD flags) {
    platform::FakeFiles* files = platform::CurrentFakeFiles();
    if (files == nullptr) return INVALID_HANDLE_VALUE;
    if (g_refuseBasic && (level == FindExInfoBasic || (flags & FIND_FIRST_EX_LARGE_FETCH))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const size_t length = static_cast<size_t>(lstrlenW(pattern));
    size_t slash = length;
    while (slash > 0 && pattern[slash - 1] != L'\\' && pattern[slash - 1] != L'/') --slash;
    FakeSearch* search = new FakeSearch();
    // "folder\*" lists the folder; any other last part opens one entry.
    if (length - slash == 1 && pattern[slash] == L'*') {
        const int folder = files->OpenPath(pattern, slash, "the file system's search");
        if (folder >= 0 && (*files)[folder].directory) search->entries = (*files)[folder].children;
    } else {
        const int entry = files->OpenPath(pattern, length, "the file system's search");
        if (entry > 0) search->entries.push_back(entry);
    }
    if (search->entries.empty()) {
        delete search;
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    Fill((*files)[search->entries[0]], found);
    search->next = 1;
    return search;
}

extern "C" BOOL FindNextFileW(HANDLE handle, WIN32_FIND_DATAW* found) {
    FakeSearch* search = static_cast<FakeSearch*>(handle);
    platform::FakeFiles* files = platform::CurrentFakeFiles();
    if (search->next >= search->entries.size() || files == nullptr) return FALSE;
    Fill((*files)[search->entries[search->next++]], found);
    return TRUE;
}

extern "C" BOOL FindClose(HANDLE handle) {
    delete static_cast<FakeSearch*>(handle);
    return TRUE;
}
