#include "folder_entries.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "trace.h"

namespace {

// A growing array that allocates without exceptions; T is default
// constructible and moves without throwing.
template <class T>
class Grown {
public:
    Grown() = default;
    Grown(const Grown&) = delete;
    Grown& operator=(const Grown&) = delete;

    bool push_back(T&& value) {
        if (size_ == capacity_) {
            const size_t capacity = capacity_ ? capacity_ * 2 : 16;
            std::unique_ptr<T[]> grown(new (std::nothrow) T[capacity]);
            if (!grown) return false;
            for (size_t i = 0; i < size_; ++i) grown[i] = std::move(items_[i]);
            items_ = std::move(grown);
            capacity_ = capacity;
        }
        items_[size_++] = std::move(value);
        return true;
    }
    size_t size() const { return size_; }
    T* begin() { return items_.get(); }
    T* end() { return items_.get() + size_; }
    const T* begin() const { return items_.get(); }
    const T* end() const { return items_.get() + size_; }
    T& operator[](size_t i) { return items_[i]; }
    const T& operator[](size_t i) const { return items_[i]; }

private:
    std::unique_ptr<T[]> items_;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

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

// Ordinal order of the units, for the sorted forms.
int CompareUnits(const WideText& a, const WideText& b) {
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        if (a.c_str()[i] != b.c_str()[i]) return a.c_str()[i] < b.c_str()[i] ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Characters that Windows allows in no file name: a component holding one
// cannot exist as written.
bool HasCharacterOfNoName(const wchar_t* units, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        const wchar_t c = units[i];
        if (c < 0x20 || c == L'*' || c == L'?' || c == L'<' || c == L'>' || c == L'"' || c == L'|' || c == L'/' ||
            c == L':') {
            return true;
        }
    }
    return false;
}

bool IsDirectory(const WideText& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The length of the drive (X:\) or share (\\server\share\) that path starts
// with, its ending backslash included; 0 when it starts with neither.
size_t RootLength(const WideText& path) {
    const wchar_t* p = path.c_str();
    const size_t n = path.size();
    if (n >= 3 && ((p[0] >= L'A' && p[0] <= L'Z') || (p[0] >= L'a' && p[0] <= L'z')) && p[1] == L':' && p[2] == L'\\') {
        return 3;
    }
    if (n < 2 || p[0] != L'\\' || p[1] != L'\\') return 0;
    size_t server = 2;
    while (server < n && p[server] != L'\\') ++server;
    if (server == 2 || server >= n) return 0;
    size_t share = server + 1;
    while (share < n && p[share] != L'\\') ++share;
    if (share == server + 1 || share >= n) return 0;
    return share + 1;
}

}  // namespace

WideText HostForm(const wchar_t* name, unsigned long flags) {
    const int size = WideCharToMultiByte(CP_ACP, flags, name, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return WideText();
    std::unique_ptr<char[]> narrow(new (std::nothrow) char[size]);
    if (!narrow) return WideText::Failed();
    if (WideCharToMultiByte(CP_ACP, flags, name, -1, narrow.get(), size, nullptr, nullptr) <= 0) return WideText();
    return ToWide(narrow.get());
}

// FolderEntries

struct FolderEntries::Store {
    struct Entry {
        WideText name;
        bool directory = false;
    };
    struct Form {
        WideText text;
        size_t entry = 0;
    };
    Grown<Entry> entries;
    Grown<Form> forms;  // sorted by text once indexed
};

FolderEntries::FolderEntries() : store_(new (std::nothrow) Store()) {}
FolderEntries::~FolderEntries() = default;

bool FolderEntries::Add(const wchar_t* name, bool directory) {
    if (!store_) return false;
    const size_t index = store_->entries.size();
    Store::Entry entry;
    entry.name = Copy(name, static_cast<size_t>(lstrlenW(name)));
    entry.directory = directory;
    if (entry.name.failed() || !store_->entries.push_back(std::move(entry))) return false;
    const wchar_t* real = store_->entries[index].name.c_str();
    WideText bestFit = HostForm(real, 0);
    WideText noBestFit = HostForm(real, WC_NO_BEST_FIT_CHARS);
    if (bestFit.failed() || noBestFit.failed()) return false;
    const bool same = CompareUnits(bestFit, noBestFit) == 0;
    if (!store_->forms.push_back(Store::Form{std::move(bestFit), index})) return false;
    if (!same && !store_->forms.push_back(Store::Form{std::move(noBestFit), index})) return false;
    return true;
}

bool FolderEntries::Index() {
    if (!store_) return false;
    std::sort(store_->forms.begin(), store_->forms.end(),
              [](const Store::Form& a, const Store::Form& b) { return CompareUnits(a.text, b.text) < 0; });
    return true;
}

EntryMatch FolderEntries::Find(const WideText& text, bool directoriesOnly, const wchar_t** name) const {
    if (!store_ || text.empty()) return EntryMatch::None;
    const Store::Form* first =
        std::lower_bound(store_->forms.begin(), store_->forms.end(), text,
                         [](const Store::Form& form, const WideText& t) { return CompareUnits(form.text, t) < 0; });
    size_t found = 0;
    const wchar_t* real = nullptr;
    for (const Store::Form* form = first; form != store_->forms.end() && CompareUnits(form->text, text) == 0; ++form) {
        const Store::Entry& entry = store_->entries[form->entry];
        if (directoriesOnly && !entry.directory) continue;
        // Both forms of one entry are the same text only when they were
        // stored once.
        ++found;
        real = entry.name.c_str();
    }
    if (found == 0) return EntryMatch::None;
    if (found > 1) return EntryMatch::Several;
    if (name) *name = real;
    return EntryMatch::One;
}

// FolderListings

struct FolderListings::Store {
    struct Listing {
        WideText folder;
        std::unique_ptr<FolderEntries> entries;
    };
    Grown<Listing> listings;
};

FolderListings::FolderListings() : store_(new (std::nothrow) Store()) {}
FolderListings::~FolderListings() = default;

namespace {

// Lists folder into entries; a folder that cannot be listed adds none.
bool ListInto(const WideText& folder, FolderEntries& entries) {
    WideText pattern = Concat(folder, L"*", 1, false);
    if (pattern.failed()) return false;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(pattern.c_str(), &found);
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
    if (listing.folder.failed() || !listing.entries || !ListInto(folder, *listing.entries)) return nullptr;
    Trace("listed [%S]", folder.c_str());
    const FolderEntries* entries = listing.entries.get();
    if (!store_->listings.push_back(std::move(listing))) return nullptr;
    return entries;
}

Resolution ResolveFolder(const WideText& folder, FolderListings& listings, WideText& resolved) {
    const size_t root = RootLength(folder);
    if (root == 0) return Resolution::NotFound;
    WideText path = Copy(folder.c_str(), root);
    if (path.failed()) return Resolution::OutOfMemory;
    if (HasWildcard(path)) return Resolution::NotFound;
    const wchar_t* units = folder.c_str();
    size_t start = root;
    for (size_t i = root; i <= folder.size(); ++i) {
        if (i < folder.size() && units[i] != L'\\') continue;
        const size_t length = i - start;
        const wchar_t* component = units + start;
        start = i + 1;
        if (length == 0) continue;
        if (!HasCharacterOfNoName(component, length)) {
            WideText spelled = Concat(path, component, length, false);
            if (spelled.failed()) return Resolution::OutOfMemory;
            if (IsDirectory(spelled)) {
                path = Concat(path, component, length, true);
                if (path.failed()) return Resolution::OutOfMemory;
                continue;
            }
        }
        const FolderEntries* entries = listings.Of(path);
        if (entries == nullptr) return Resolution::OutOfMemory;
        const WideText wanted = Copy(component, length);
        if (wanted.failed()) return Resolution::OutOfMemory;
        const wchar_t* real = nullptr;
        const EntryMatch match = entries->Find(wanted, true, &real);
        if (match != EntryMatch::One) {
            Trace("no one folder of [%S] stands for [%S]: %d", path.c_str(), wanted.c_str(), static_cast<int>(match));
            return Resolution::NotFound;
        }
        path = Concat(path, real, static_cast<size_t>(lstrlenW(real)), true);
        if (path.failed()) return Resolution::OutOfMemory;
    }
    resolved = std::move(path);
    return Resolution::Resolved;
}
