#include "folder_entries.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "grown_array.h"
#include "shell_holders.h"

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
    GrownArray<wchar_t> pool;
    GrownArray<Entry> entries;
    GrownArray<Form> forms;        // sorted by text once indexed
    GrownArray<LPITEMIDLIST> ids;  // the entries' identifiers, when they have any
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
    static bool IsOfKind(const Entry& entry, EntryKind kind) {
        return kind == EntryKind::Any || entry.directory == (kind == EntryKind::Directories);
    }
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
    // The identifier is the entries' from here on: freed now when it cannot
    // be kept, and otherwise with the entries.
    ItemIdHolder owned(allocator);
    *owned.Put() = id;
    if (!store_) return false;
    Store& store = *store_;
    const size_t index = store.entries.size();
    if (owned.Get()) {
        store.allocator = allocator;
        // Every entry before it has no identifier of its own.
        while (store.ids.size() < index) {
            if (!store.ids.push_back(nullptr)) return false;
        }
        if (!store.ids.push_back(owned.Get())) return false;
        owned.Release();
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

EntryMatch FolderEntries::Find(const WideText& text, EntryKind kind, const wchar_t** name, LPCITEMIDLIST* id) const {
    return Find(text.c_str(), text.size(), kind, name, id);
}

EntryMatch FolderEntries::Find(const wchar_t* text, size_t length, EntryKind kind, const wchar_t** name,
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
        if (!store.IsOfKind(entry, kind)) continue;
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

EntryMatch FolderEntries::FindIgnoringCase(const wchar_t* text, size_t length, EntryKind kind,
                                           const wchar_t** name) const {
    if (!store_ || length == 0) return EntryMatch::None;
    const Store& store = *store_;
    // The forms are sorted by their exact units, so the search without regard
    // to case reads them all; it serves a folder part not found as written.
    size_t found = 0;
    size_t last = 0;
    for (const Store::Form& form : store.forms) {
        const Store::Entry& entry = store.entries[form.entry];
        if (!store.IsOfKind(entry, kind)) continue;
        if (CompareStringOrdinal(store.Text(form.text), static_cast<int>(form.length), text, static_cast<int>(length),
                                 TRUE) != CSTR_EQUAL) {
            continue;
        }
        // An entry's two forms can both match once case is set aside.
        if (found > 0 && form.entry == last) continue;
        if (found > 0) return EntryMatch::Several;
        ++found;
        last = form.entry;
    }
    if (found == 0) return EntryMatch::None;
    if (name) *name = store.Text(store.entries[last].name);
    return EntryMatch::One;
}
