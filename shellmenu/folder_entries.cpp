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
        if (size_ == capacity_ && !Grow(size_ + 1)) return false;
        items_[size_++] = std::move(value);
        return true;
    }
    // Appends count copies of items' values.
    bool append(const T* items, size_t count) {
        if (size_ + count > capacity_ && !Grow(size_ + count)) return false;
        for (size_t i = 0; i < count; ++i) items_[size_ + i] = items[i];
        size_ += count;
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
    bool Grow(size_t needed) {
        size_t capacity = capacity_ ? capacity_ : 16;
        while (capacity < needed) capacity *= 2;
        std::unique_ptr<T[]> grown(new (std::nothrow) T[capacity]);
        if (!grown) return false;
        for (size_t i = 0; i < size_; ++i) grown[i] = std::move(items_[i]);
        items_ = std::move(grown);
        capacity_ = capacity;
        return true;
    }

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

// Every text of the entries lies in one pool of units, so that a folder of
// thousands of entries costs a few allocations, not thousands; entries and
// forms name their texts by offset into it.
struct FolderEntries::Store {
    struct Entry {
        size_t name = 0;  // offset of the NUL-terminated real name
        bool directory = false;
    };
    struct Form {
        size_t text = 0;
        size_t length = 0;
        size_t entry = 0;
    };
    Grown<wchar_t> pool;
    Grown<Entry> entries;
    Grown<Form> forms;        // sorted by text once indexed
    Grown<LPITEMIDLIST> ids;  // the entries' identifiers, when they have any
    IMalloc* allocator = nullptr;

    ~Store() {
        if (allocator) {
            for (LPITEMIDLIST id : ids) allocator->Free(id);
        }
    }

    bool Append(const wchar_t* units, size_t length, size_t* offset) {
        *offset = pool.size();
        return pool.append(units, length) && pool.push_back(L'\0');
    }
    const wchar_t* Text(size_t offset) const { return pool.begin() + offset; }
    int Compare(const Form& form, const wchar_t* text, size_t length) const {
        const wchar_t* units = Text(form.text);
        const size_t n = form.length < length ? form.length : length;
        for (size_t i = 0; i < n; ++i) {
            if (units[i] != text[i]) return units[i] < text[i] ? -1 : 1;
        }
        return form.length == length ? 0 : (form.length < length ? -1 : 1);
    }
};

FolderEntries::FolderEntries() : store_(new (std::nothrow) Store()) {}
FolderEntries::~FolderEntries() = default;

namespace {

// A name's host form in units[], read back as ToWide reads the host's text;
// the length in units, or -1 when units[] cannot hold it (or the name cannot
// be converted).
const int kFormUnits = 2 * MAX_PATH;
int HostFormInto(const wchar_t* name, DWORD flags, wchar_t (&units)[kFormUnits]) {
    char narrow[4 * MAX_PATH];
    const int bytes = WideCharToMultiByte(CP_ACP, flags, name, -1, narrow, sizeof narrow, nullptr, nullptr);
    if (bytes <= 0) return -1;
    const int length = MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, narrow, -1, units, kFormUnits);
    if (length <= 0) return -1;
    return lstrlenW(units);
}

}  // namespace

bool FolderEntries::Add(const wchar_t* name, bool directory, LPITEMIDLIST id, IMalloc* allocator) {
    if (!store_) {
        if (id && allocator) allocator->Free(id);
        return false;
    }
    Store& store = *store_;
    const size_t index = store.entries.size();
    if (id) {
        store.allocator = allocator;
        // Every entry before it has no identifier of its own.
        while (store.ids.size() < index) {
            if (!store.ids.push_back(nullptr)) {
                allocator->Free(id);
                return false;
            }
        }
        if (!store.ids.push_back(std::move(id))) {
            allocator->Free(id);
            return false;
        }
    }
    Store::Entry entry;
    entry.directory = directory;
    if (!store.Append(name, static_cast<size_t>(lstrlenW(name)), &entry.name)) return false;
    if (!store.entries.push_back(std::move(entry))) return false;

    wchar_t bestFit[kFormUnits];
    wchar_t noBestFit[kFormUnits];
    const int bestFitLength = HostFormInto(name, 0, bestFit);
    const int noBestFitLength = HostFormInto(name, WC_NO_BEST_FIT_CHARS, noBestFit);
    // A name too long for the buffers (none that the file system lists).
    if (bestFitLength < 0 || noBestFitLength < 0) {
        WideText forms[2] = {HostForm(name, 0), HostForm(name, WC_NO_BEST_FIT_CHARS)};
        for (int i = 0; i < 2; ++i) {
            if (forms[i].failed()) return false;
            if (i == 1 && forms[1].size() == forms[0].size() &&
                std::memcmp(forms[0].c_str(), forms[1].c_str(), forms[0].size() * sizeof(wchar_t)) == 0) {
                break;
            }
            Store::Form form;
            form.length = forms[i].size();
            form.entry = index;
            if (!store.Append(forms[i].c_str(), forms[i].size(), &form.text) || !store.forms.push_back(std::move(form)))
                return false;
        }
        return true;
    }
    Store::Form form;
    form.length = static_cast<size_t>(bestFitLength);
    form.entry = index;
    if (!store.Append(bestFit, form.length, &form.text) || !store.forms.push_back(std::move(form))) return false;
    const bool same = bestFitLength == noBestFitLength &&
                      std::memcmp(bestFit, noBestFit, static_cast<size_t>(bestFitLength) * sizeof(wchar_t)) == 0;
    if (same) return true;
    Store::Form other;
    other.length = static_cast<size_t>(noBestFitLength);
    other.entry = index;
    return store.Append(noBestFit, other.length, &other.text) && store.forms.push_back(std::move(other));
}

bool FolderEntries::Index() {
    if (!store_) return false;
    const Store& store = *store_;
    std::sort(store_->forms.begin(), store_->forms.end(), [&store](const Store::Form& a, const Store::Form& b) {
        return store.Compare(a, store.Text(b.text), b.length) < 0;
    });
    return true;
}

EntryMatch FolderEntries::Find(const WideText& text, bool directoriesOnly, const wchar_t** name,
                               LPCITEMIDLIST* id) const {
    return Find(text.c_str(), text.size(), directoriesOnly, name, id);
}

EntryMatch FolderEntries::Find(const wchar_t* text, size_t length, bool directoriesOnly, const wchar_t** name,
                               LPCITEMIDLIST* id) const {
    if (!store_ || length == 0) return EntryMatch::None;
    const Store& store = *store_;
    const Store::Form* first = std::lower_bound(
        store.forms.begin(), store.forms.end(), text,
        [&store, length](const Store::Form& form, const wchar_t* t) { return store.Compare(form, t, length) < 0; });
    size_t found = 0;
    const wchar_t* real = nullptr;
    LPCITEMIDLIST realId = nullptr;
    for (const Store::Form* form = first; form != store.forms.end() && store.Compare(*form, text, length) == 0;
         ++form) {
        const Store::Entry& entry = store.entries[form->entry];
        if (directoriesOnly && !entry.directory) continue;
        // An entry's two forms are stored once when they are the same text,
        // so each match is another entry.
        ++found;
        real = store.Text(entry.name);
        realId = form->entry < store.ids.size() ? store.ids[form->entry] : nullptr;
    }
    if (found == 0) return EntryMatch::None;
    if (found > 1) return EntryMatch::Several;
    if (name) *name = real;
    if (id) *id = realId;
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

// Nothing is allocated until a folder is listed: most menus list none.
FolderListings::FolderListings() = default;
FolderListings::~FolderListings() = default;

namespace {

// Lists folder into entries; a folder that cannot be listed adds none.
bool ListInto(const WideText& folder, FolderEntries& entries) {
    WideText pattern = Concat(folder, L"*", 1, false);
    if (pattern.failed()) return false;
    WIN32_FIND_DATAW found;
    // The basic form asks for no short names, which the file system would
    // otherwise make up for every entry.
    HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                     FIND_FIRST_EX_LARGE_FETCH);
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

namespace {

// The name that the folder parses the item by, from its STRRET; empty when
// it has none.
WideText ParsingName(IShellFolder* folder, LPCITEMIDLIST id) {
    STRRET name = {};
    if (folder->GetDisplayNameOf(id, SHGDN_INFOLDER | SHGDN_FORPARSING, &name) != S_OK) return WideText();
    switch (name.uType) {
        case STRRET_WSTR: {
            WideText text = name.pOleStr ? Copy(name.pOleStr, static_cast<size_t>(lstrlenW(name.pOleStr))) : WideText();
            CoTaskMemFree(name.pOleStr);
            return text;
        }
        case STRRET_OFFSET:
            return ToWide(reinterpret_cast<const char*>(id) + name.uOffset);
        case STRRET_CSTR:
            return ToWide(name.cStr);
        default:
            return WideText();
    }
}

}  // namespace

Listing ListShellFolder(IShellFolder* folder, IMalloc* allocator, FolderEntries& entries) {
    if (folder == nullptr || allocator == nullptr) return Listing::NotEnumerable;
    IEnumIDList* items = nullptr;
    const SHCONTF flags = SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN | SHCONTF_INCLUDESUPERHIDDEN;
    // S_FALSE: the folder has no items to enumerate.
    const HRESULT hr = folder->EnumObjects(nullptr, flags, &items);
    if (hr == S_FALSE && items == nullptr) return entries.Index() ? Listing::Listed : Listing::OutOfMemory;
    if (FAILED(hr) || items == nullptr) return Listing::NotEnumerable;
    Listing result = Listing::Listed;
    LPITEMIDLIST id = nullptr;
    ULONG fetched = 0;
    while (items->Next(1, &id, &fetched) == S_OK && fetched == 1 && id) {
        const WideText name = ParsingName(folder, id);
        if (name.failed()) {
            allocator->Free(id);
            result = Listing::OutOfMemory;
            break;
        }
        // An item that the folder cannot name is no name's stand-in.
        if (name.empty()) {
            allocator->Free(id);
            continue;
        }
        if (!entries.Add(name.c_str(), false, id, allocator)) {
            result = Listing::OutOfMemory;
            break;
        }
        id = nullptr;
    }
    items->Release();
    if (result == Listing::Listed && !entries.Index()) result = Listing::OutOfMemory;
    return result;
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
