#include "entry_search.h"

#include <windows.h>

#include <cstring>
#include <new>
#include <utility>

#include "grown_array.h"
#include "path_rules.h"
#include "shell_holders.h"
#include "trace.h"

namespace {

WideText Copy(const wchar_t* units, size_t length) {
    return WideText(units, length);
}

WideText Concat(const WideText& a, const wchar_t* b, size_t bLength, bool backslash) {
    const size_t length = a.size() + bLength + (backslash ? 1 : 0);
    std::unique_ptr<wchar_t[]> units(new (std::nothrow) wchar_t[length + 1]);
    if (!units) return WideText::Failed();
    std::memcpy(units.get(), a.c_str(), a.size() * sizeof(wchar_t));
    if (bLength) std::memcpy(units.get() + a.size(), b, bLength * sizeof(wchar_t));
    if (backslash) units[length - 1] = L'\\';
    return WideText(units.get(), length);
}

// The basic level (no short names, which the file system would otherwise
// make up for every entry) and the large fetch came with Windows 7: Vista
// refuses a call that asks for either, and Microsoft names no error for it,
// so each answer that says "not this level or flag" counts. The standard
// level without the flag then lists the same names.
bool RefusesTheBasicSearch(DWORD error) {
    return error == ERROR_INVALID_PARAMETER || error == ERROR_INVALID_LEVEL || error == ERROR_NOT_SUPPORTED;
}

HANDLE FindFirst(const WideText& pattern, WIN32_FIND_DATAW& found, DWORD flags) {
    HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, flags);
    if (search != INVALID_HANDLE_VALUE) return search;
    const DWORD error = GetLastError();
    if (!RefusesTheBasicSearch(error)) return search;
    Trace("basic search of [%S] refused (%lu): the standard one", pattern.c_str(), error);
    return FindFirstFileExW(pattern.c_str(), FindExInfoStandard, &found, FindExSearchNameMatch, nullptr, 0);
}

}  // namespace

// FolderListings

struct FolderListings::Store {
    struct Listing {
        WideText folder;
        std::unique_ptr<FolderEntries> entries;
    };
    GrownArray<Listing> listings;
};

// Nothing is allocated until a folder is listed: most menus list none.
FolderListings::FolderListings() = default;
FolderListings::~FolderListings() = default;

namespace {

// Lists folder into entries; a folder that cannot be listed adds none.
bool ListInto(const WideText& folder, FolderEntries& entries) {
    WideText pattern = Concat(folder, L"*", 1, false);
    if (pattern.failed()) return false;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirst(pattern, found, FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) return entries.Index();
    bool ok = true;
    do {
        const wchar_t* name = found.cFileName;
        if (lstrcmpW(name, L".") == 0 || lstrcmpW(name, L"..") == 0) continue;
        if (!entries.Add(name, (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)) {
            ok = false;
            break;
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return ok && entries.Index();
}

}  // namespace

const FolderEntries* FolderListings::Of(const WideText& folder) {
    if (!store_) store_.reset(new (std::nothrow) Store());
    if (!store_) return nullptr;
    for (const Store::Listing& listing : store_->listings) {
        if (CompareStringOrdinal(listing.folder.c_str(), static_cast<int>(listing.folder.size()), folder.c_str(),
                                 static_cast<int>(folder.size()), TRUE) == CSTR_EQUAL) {
            return listing.entries.get();
        }
    }
    Store::Listing listing;
    listing.folder = Copy(folder.c_str(), folder.size());
    listing.entries.reset(new (std::nothrow) FolderEntries());
    if (listing.folder.failed() || !listing.entries || listing.entries->failed() ||
        !ListInto(folder, *listing.entries)) {
        return nullptr;
    }
    Trace("listed [%S]", folder.c_str());
    const FolderEntries* entries = listing.entries.get();
    if (!store_->listings.push_back(std::move(listing))) return nullptr;
    return entries;
}

WideText ParsingName(IShellFolder* folder, LPCITEMIDLIST id) {
    StrRetHolder name;
    if (folder->GetDisplayNameOf(id, SHGDN_INFOLDER | SHGDN_FORPARSING, name.Put()) != S_OK) return WideText();
    if (name.IsWide()) {
        const wchar_t* wide = name.Wide();
        return wide ? Copy(wide, static_cast<size_t>(lstrlenW(wide))) : WideText();
    }
    const char* narrow = name.Narrow(id);
    return narrow ? ToWide(narrow) : WideText();
}

Listing ListShellFolder(IShellFolder* folder, IMalloc* allocator, FolderEntries& entries) {
    if (folder == nullptr || allocator == nullptr) return Listing::NotEnumerable;
    ComRef<IEnumIDList> items;
    const SHCONTF flags = SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN | SHCONTF_INCLUDESUPERHIDDEN;
    // S_FALSE: the folder has no items to enumerate.
    const HRESULT hr = folder->EnumObjects(nullptr, flags, items.Put());
    if (hr == S_FALSE && items.Get() == nullptr) return entries.Index() ? Listing::Listed : Listing::OutOfMemory;
    if (FAILED(hr) || items.Get() == nullptr) return Listing::NotEnumerable;
    Listing result = Listing::Listed;
    // Each item's identifier is the holder's until the entries take it.
    ItemIdHolder id(allocator);
    ULONG fetched = 0;
    while (items.Get()->Next(1, id.Put(), &fetched) == S_OK && fetched == 1 && id.Get()) {
        const WideText name = ParsingName(folder, id.Get());
        if (name.failed()) {
            result = Listing::OutOfMemory;
            break;
        }
        // An item that the folder cannot name is no name's stand-in.
        if (name.empty()) continue;
        // A folder is no attachment; a file that is also a folder of its own
        // (an archive: SFGAO_STREAM) is one.
        SFGAOF attributes = SFGAO_FOLDER | SFGAO_STREAM;
        LPCITEMIDLIST one = id.Get();
        if (FAILED(folder->GetAttributesOf(1, &one, &attributes))) attributes = 0;
        const bool directory = (attributes & SFGAO_FOLDER) && !(attributes & SFGAO_STREAM);
        if (!entries.Add(name.c_str(), directory, id.Release(), allocator)) {
            result = Listing::OutOfMemory;
            break;
        }
    }
    id.Reset();
    items.Reset();
    if (result == Listing::Listed && !entries.Index()) result = Listing::OutOfMemory;
    return result;
}

const wchar_t* OnlyCandidate(EntryMatch match, const wchar_t* matched, const wchar_t* forgiven) {
    if (match == EntryMatch::Several) return nullptr;
    if (match == EntryMatch::None) return forgiven;
    // The forgiven entry may be the one matched: still one candidate.
    if (forgiven && lstrcmpW(forgiven, matched) != 0) return nullptr;
    return matched;
}

namespace {

// The directory of parent (ending with a backslash) that the file system
// opens for the length units of name, with the name it really has in
// real; false when it opens none. The name holds no pattern character and
// does not end with a dot or a space: the search reads it as one name.
enum class Opened { Directory, Nothing, OutOfMemory };
Opened OpenedDirectory(const WideText& parent, const wchar_t* name, size_t length, WideText& real) {
    const WideText path = Concat(parent, name, length, false);
    if (path.failed()) return Opened::OutOfMemory;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirst(path, found, 0);
    if (search == INVALID_HANDLE_VALUE) return Opened::Nothing;
    FindClose(search);
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return Opened::Nothing;
    real = Copy(found.cFileName, static_cast<size_t>(lstrlenW(found.cFileName)));
    return real.failed() ? Opened::OutOfMemory : Opened::Directory;
}

}  // namespace

Resolution ResolveFolder(const WideText& folder, FolderListings& listings, WideText& resolved) {
    const size_t root = RootLength(folder.c_str(), folder.size());
    if (root == 0) return Resolution::NotFound;
    WideText path = Copy(folder.c_str(), root);
    if (path.failed()) return Resolution::OutOfMemory;
    if (HasPattern(path)) return Resolution::NotFound;
    const wchar_t* units = folder.c_str();
    size_t start = root;
    for (size_t i = root; i <= folder.size(); ++i) {
        if (i < folder.size() && units[i] != L'\\') continue;
        const size_t length = i - start;
        const wchar_t* component = units + start;
        start = i + 1;
        if (length == 0) continue;
        // What the file system opens for the part, with its ending dots and
        // spaces dropped as it drops them; never a pattern.
        const size_t kept = WithoutEndingDotsAndSpaces(component, length);
        WideText forgiven;
        if (kept > 0 && IsWrittenAsAName(component, kept)) {
            const Opened opened = OpenedDirectory(path, component, kept, forgiven);
            if (opened == Opened::OutOfMemory) return Resolution::OutOfMemory;
            // Found with exactly its own name: taken as written.
            if (opened == Opened::Directory && kept == length && forgiven.size() == length &&
                std::memcmp(forgiven.c_str(), component, length * sizeof(wchar_t)) == 0) {
                path = Concat(path, component, length, true);
                if (path.failed()) return Resolution::OutOfMemory;
                continue;
            }
        }
        const FolderEntries* entries = listings.Of(path);
        if (entries == nullptr) return Resolution::OutOfMemory;
        const wchar_t* matched = nullptr;
        const EntryMatch match = entries->FindIgnoringCase(component, length, EntryKind::Directories, &matched);
        const wchar_t* real = OnlyCandidate(match, matched, forgiven.empty() ? nullptr : forgiven.c_str());
        if (real == nullptr) {
            Trace("no one folder of [%S] stands for [%S]: %d", path.c_str(), component, static_cast<int>(match));
            return Resolution::NotFound;
        }
        path = Concat(path, real, static_cast<size_t>(lstrlenW(real)), true);
        if (path.failed()) return Resolution::OutOfMemory;
    }
    resolved = std::move(path);
    return Resolution::Resolved;
}
