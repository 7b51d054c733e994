#include "item_list.h"

#include <cstring>
#include <new>

#include "explorer_menu.h"
#include "folder_entries.h"
#include "path_text.h"
#include "shell_holders.h"
#include "trace.h"

bool ItemIds::reserve(size_t count) {
    if (count <= capacity_) return true;
    std::unique_ptr<LPITEMIDLIST[]> grown(new (std::nothrow) LPITEMIDLIST[count]);
    if (!grown) return false;
    if (size_) std::memcpy(grown.get(), ids_.get(), size_ * sizeof(LPITEMIDLIST));
    ids_ = std::move(grown);
    capacity_ = count;
    return true;
}

bool ItemIds::push_back(LPITEMIDLIST id) {
    if (size_ == capacity_ && !reserve(capacity_ ? 2 * capacity_ : 16)) return false;
    ids_[size_++] = id;
    return true;
}

void ItemIds::clear() {
    ids_.reset();
    size_ = 0;
    capacity_ = 0;
}

namespace {

enum class Outcome { Done, Failed, OutOfMemory };

// The first line's directory, with the backslash that ends it.
struct FirstDirectory {
    WideText written;  // as the first line writes it
    WideText real;     // as the file system names it; empty when it is found as written
    // Whether it names only what lies inside its folders: a line spelling the
    // same directory needs only its name checked.
    bool staysInItsFolders = false;
    const WideText& Real() const { return real.empty() ? written : real; }
};

// Removes the last CR of the line, one character only, wherever it stands;
// false when it has none.
bool RemoveLastCr(char* line, size_t length) {
    for (size_t i = length; i > 0; --i) {
        if (line[i - 1] == '\r') {
            std::memmove(line + i - 1, line + i, length - i + 1);
            return true;
        }
    }
    return false;
}

// How many lines the text can hold at most: one more than its LFs.
size_t MostLines(const char* text, size_t length) {
    if (length == 0) return 0;
    size_t lines = 1;
    const char* const end = text + length;
    for (const char* lf = static_cast<const char*>(std::memchr(text, '\n', length)); lf;
         lf = static_cast<const char*>(std::memchr(lf + 1, '\n', static_cast<size_t>(end - lf - 1)))) {
        ++lines;
    }
    return lines;
}

// The line (up to its NUL, bytes long) as UTF-16 in units, as ToWide reads
// the host's text, terminated; returns its length. units has room for
// bytes + 1: no character of an ANSI code page takes more than one unit per
// byte. Each line is converted on its own: under a double-byte code page a
// lead byte at the end of a line would take the LF after it as its trail
// byte, and two lines would become one.
size_t ConvertLine(const char* line, size_t bytes, wchar_t* units) {
    // With its terminator, as -1 would have it, without measuring it again.
    const int converted = MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, line, static_cast<int>(bytes + 1), units,
                                              static_cast<int>(bytes + 1));
    size_t length = converted > 0 ? static_cast<size_t>(converted) : 0;
    // The terminator is converted with the line, unless a lead byte took it.
    if (length > 0 && units[length - 1] == L'\0') --length;
    units[length] = L'\0';
    return length;
}

// The position of the last backslash of the line, or WideText::npos.
size_t LastBackslash(const wchar_t* line, size_t length) {
    for (size_t i = length; i > 0; --i) {
        if (line[i - 1] == L'\\') return i - 1;
    }
    return WideText::npos;
}

// The length of the line's directory with the backslash that ends it, given
// the line's last backslash: the directory before the name and the backslash
// after it, unless the directory already ends with one.
size_t DirectoryLength(const wchar_t* line, size_t slash) {
    return slash > 0 && line[slash - 1] == L'\\' ? slash : slash + 1;
}

// One item of its folder: a single identifier, not the folder itself nor a
// path through other folders.
bool IsSingleItem(LPCITEMIDLIST id) {
    if (id->mkid.cb == 0) return false;
    const ITEMIDLIST* next = reinterpret_cast<const ITEMIDLIST*>(reinterpret_cast<const BYTE*>(id) + id->mkid.cb);
    return next->mkid.cb == 0;
}

// Names that never name one file of the folder: only dots and spaces (the
// folder itself or its parent, once Windows drops trailing dots and spaces),
// and names with characters that Windows allows in no file name. Wine's
// folders answer some of them with the folder, its parent or a wildcard's
// match.
bool IsNoFileName(const wchar_t* name) {
    bool onlyDotsAndSpaces = true;
    for (const wchar_t* c = name; *c; ++c) {
        if (*c < 0x20 || *c == L'*' || *c == L'?' || *c == L'<' || *c == L'>' || *c == L'"' || *c == L'|' ||
            *c == L'/' || *c == L':') {
            return true;
        }
        if (*c != L'.' && *c != L' ') onlyDotsAndSpaces = false;
    }
    return onlyDotsAndSpaces;
}

// How the line's directory stands to the first line's.
enum class Directory {
    Other,
    Spelled,  // spelled as the first line spells it
    Same,     // the same directory otherwise, or a bare name
};

// Whether the line names a file of the first line's directory: a line of
// another folder would be looked up by its bare name in the first folder, and
// the menu would act on a file of the same name there that nobody chose.
// Directories are compared as Windows compares paths, without regard to case,
// and with no change but the backslash that ends each (firstDirectory has
// it); a line without a backslash (slash npos) is a bare name, and stands for
// a file of the first folder.
Directory DirectoryOfLine(const wchar_t* line, size_t slash, const WideText& firstDirectory) {
    if (slash == WideText::npos) return Directory::Same;
    const size_t length = DirectoryLength(line, slash);
    // Most lines spell their directory as the first line does.
    if (length == firstDirectory.size() && std::memcmp(line, firstDirectory.c_str(), length * sizeof(wchar_t)) == 0) {
        return Directory::Spelled;
    }
    return CompareStringOrdinal(line, static_cast<int>(length), firstDirectory.c_str(),
                                static_cast<int>(firstDirectory.size()), TRUE) == CSTR_EQUAL
               ? Directory::Same
               : Directory::Other;
}

// Parses a full directory path (ending with a backslash) on the desktop; its
// identifier stays with the holder. The text holds no wildcard.
bool ParseOnDesktop(ExplorerMenu* menu, WideText& directory, ItemIdHolder& directoryId) {
    ULONG eaten = 0;
    return menu->desktop->ParseDisplayName(nullptr, nullptr, directory.data(), &eaten, directoryId.Put(), nullptr) ==
               S_OK &&
           directoryId.Get() != nullptr;
}

// Binds directory (the first line's, with the backslash that ends it) into
// menu->parentFolder and keeps it in first. A directory that the desktop does
// not know as written, or that holds a wildcard, is looked for folder by
// folder (ResolveFolder). Failed when it is not found (parentFolder left as
// it was) or cannot be bound (parentFolder null).
Outcome BindFirstDirectory(WideText directory, ExplorerMenu* menu, FolderListings& listings, FirstDirectory& first) {
    Trace("dirname=[%]", directory.c_str());
    // A leading slash makes Wine's desktop take the text for a Unix path, and
    // its parser faults on some of them; no Windows path starts so.
    if (directory.c_str()[0] == L'/') {
        Trace("first line left out, a Unix path: [%S]", directory.c_str());
        return Outcome::Failed;
    }

    ItemIdHolder directoryId(menu->allocator);
    if (menu->desktop == nullptr) {
        Trace("first line left out, no desktop");
        return Outcome::Failed;
    }
    const bool wildcard = HasWildcard(directory);
    if (!wildcard && ParseOnDesktop(menu, directory, directoryId)) {
        first.real = WideText();
    } else {
        directoryId.Reset();
        WideText resolved;
        const Resolution resolution = ResolveFolder(directory, listings, resolved);
        if (resolution == Resolution::OutOfMemory) return Outcome::OutOfMemory;
        // Found as written, the desktop has already refused it.
        const bool same = resolution == Resolution::Resolved && !wildcard &&
                          CompareStringOrdinal(resolved.c_str(), static_cast<int>(resolved.size()), directory.c_str(),
                                               static_cast<int>(directory.size()), FALSE) == CSTR_EQUAL;
        if (resolution != Resolution::Resolved || same || HasWildcard(resolved) ||
            !ParseOnDesktop(menu, resolved, directoryId)) {
            Trace("first line left out, its folder is not found: [%S]", directory.c_str());
            return Outcome::Failed;
        }
        first.real = std::move(resolved);
    }

    if (menu->parentFolder) {
        menu->parentFolder->Release();
        menu->parentFolder = nullptr;
    }
    const HRESULT hr = menu->desktop->BindToObject(directoryId.Get(), nullptr, IID_IShellFolder,
                                                   reinterpret_cast<void**>(&menu->parentFolder));
    directoryId.Reset();
    first.staysInItsFolders = StaysInItsFolders(directory);
    first.written = std::move(directory);
    Trace("%d", hr);
    return menu->parentFolder != nullptr ? Outcome::Done : Outcome::Failed;
}

// The identifier of name in parentFolder when the folder knows it as one of
// its files; null otherwise.
LPITEMIDLIST ParseInFolder(ExplorerMenu* menu, wchar_t* name) {
    ItemIdHolder fileId(menu->allocator);
    ULONG eaten = 0;
    const HRESULT hr = menu->parentFolder->ParseDisplayName(nullptr, nullptr, name, &eaten, fileId.Put(), nullptr);
    // Wine's folders answer such names with the folder, its parent or some
    // other entry: a menu for those would act on them, not on the attachments.
    if (hr != S_OK || fileId.Get() == nullptr || IsNoFileName(name) || !IsSingleItem(fileId.Get())) return nullptr;
    return fileId.Release();
}

// A copy of a single-level identifier through the allocator; null when
// memory ran out.
LPITEMIDLIST CopyItemId(LPCITEMIDLIST id, IMalloc* allocator) {
    const size_t size = id->mkid.cb + sizeof(USHORT);
    BYTE* copy = static_cast<BYTE*>(allocator->Alloc(size));
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, id, id->mkid.cb);
    std::memset(copy + id->mkid.cb, 0, sizeof(USHORT));
    return reinterpret_cast<LPITEMIDLIST>(copy);
}

// The entries that stand in for names the folder does not know as written:
// the bound folder's own items, enumerated once, or when it does not
// enumerate them, the directory's entries in the file system (each then
// parsed by its real name).
struct NameStandIns {
    bool listed = false;
    std::unique_ptr<FolderEntries> items;    // the folder's items, when it enumerates them
    const FolderEntries* entries = nullptr;  // else the directory's entries, owned by the listings
};

// The identifier of the one entry whose host form reads back as name; null
// when there is none or several (Done), or when memory ran out.
Outcome StandInFor(const wchar_t* name, size_t nameLength, const WideText& realDirectory, ExplorerMenu* menu,
                   FolderListings& listings, NameStandIns& standIns, LPITEMIDLIST* found) {
    *found = nullptr;
    if (!standIns.listed) {
        standIns.listed = true;
        standIns.items.reset(new (std::nothrow) FolderEntries());
        if (!standIns.items || standIns.items->failed()) {
            standIns.items.reset();
            standIns.listed = false;
            return Outcome::OutOfMemory;
        }
        const Listing listing = ListShellFolder(menu->parentFolder, menu->allocator, *standIns.items);
        if (listing == Listing::OutOfMemory) {
            standIns.items.reset();
            standIns.listed = false;
            return Outcome::OutOfMemory;
        }
        if (listing == Listing::NotEnumerable) {
            standIns.items.reset();
            standIns.entries = listings.Of(realDirectory);
            if (standIns.entries == nullptr) {
                standIns.listed = false;
                return Outcome::OutOfMemory;
            }
        }
    }
    const FolderEntries* entries = standIns.items ? standIns.items.get() : standIns.entries;
    const wchar_t* real = nullptr;
    LPCITEMIDLIST id = nullptr;
    const EntryMatch match = entries->Find(name, nameLength, false, &real, &id);
    if (match != EntryMatch::One) {
        Trace("line left out, %s entry of its folder stands for [%S]",
              match == EntryMatch::None ? "no" : "more than one", name);
        return Outcome::Done;
    }
    if (id) {
        if (!IsSingleItem(id)) return Outcome::Done;
        *found = CopyItemId(id, menu->allocator);
        return *found ? Outcome::Done : Outcome::OutOfMemory;
    }
    WideText realName(real, static_cast<size_t>(lstrlenW(real)));
    if (realName.failed()) return Outcome::OutOfMemory;
    if (!HasWildcard(realName)) *found = ParseInFolder(menu, realName.data());
    if (*found == nullptr) Trace("line left out, the folder does not know its entry [%S]", realName.c_str());
    return Outcome::Done;
}

// Looks the file name of the line (length units in wide, without its last
// CR) up in parentFolder and appends its identifier. A name that the folder
// does not know as written stands for the one entry of the folder whose host
// form reads back as it (FolderEntries). Left out: a line of another
// directory, one that climbs out of its folder or names a device, and a name
// that stands for no entry or for several. The first line is always of its
// own directory, and has been found to stay in its folders.
Outcome AppendFileOfLine(wchar_t* wide, size_t length, bool firstLine, const FirstDirectory& first, ExplorerMenu* menu,
                         FolderListings& listings, NameStandIns& standIns, ItemIdList* list) {
    const size_t slash = LastBackslash(wide, length);
    if (!firstLine) {
        const Directory directory = DirectoryOfLine(wide, slash, first.written);
        if (directory == Directory::Other) {
            Trace("line left out, of another folder: [%S]", wide);
            return Outcome::Done;
        }
        // The directory ends with a separator, so no part of the path runs
        // across it: checked once for the menu, it need not be again.
        const size_t checked =
            directory == Directory::Spelled && first.staysInItsFolders ? DirectoryLength(wide, slash) : 0;
        if (!StaysInItsFolders(wide + checked, length - checked)) {
            Trace("line left out, it climbs out of its folder or names a device: [%S]", wide);
            return Outcome::Done;
        }
    }
    // The name is read where it stands in the line.
    wchar_t* const name = slash == WideText::npos ? wide : wide + slash + 1;
    const size_t nameLength = slash == WideText::npos ? length : length - slash - 1;
    LPITEMIDLIST id = nullptr;
    if (!HasWildcard(name)) id = ParseInFolder(menu, name);
    if (id == nullptr) {
        const Outcome outcome = StandInFor(name, nameLength, first.Real(), menu, listings, standIns, &id);
        if (outcome != Outcome::Done || id == nullptr) return outcome;
    }
    if (!list->items.push_back(id)) {
        if (menu->allocator) menu->allocator->Free(id);
        return Outcome::OutOfMemory;
    }
    return Outcome::Done;
}

// Reads the first line (bytes long, as the host wrote it) into wide, checks
// it and binds its directory. The directory comes from the line as read: a
// CR at its end lies after the last backslash. The line must name only what
// lies inside its folders both as read and without its last CR: without,
// there is no menu. Afterwards line and wide hold it without that CR, wide
// *length units long.
Outcome ReadFirstLine(char* line, size_t bytes, wchar_t* wide, size_t* length, ExplorerMenu* menu,
                      FolderListings& listings, FirstDirectory& first) {
    size_t units = ConvertLine(line, bytes, wide);
    if (!StaysInItsFolders(wide, units)) {
        Trace("first line left out, it climbs out of its folder or names a device: [%S]", wide);
        return Outcome::Failed;
    }
    const size_t slash = LastBackslash(wide, units);
    WideText directory = slash == WideText::npos ? WideText(L".\\", 2) : WideText(wide, DirectoryLength(wide, slash));
    if (directory.failed()) return Outcome::OutOfMemory;
    if (RemoveLastCr(line, bytes)) {
        units = ConvertLine(line, bytes - 1, wide);
        if (!StaysInItsFolders(wide, units)) {
            Trace("first line left out, it climbs out of its folder or names a device: [%S]", wide);
            return Outcome::Failed;
        }
    }
    *length = units;
    return BindFirstDirectory(std::move(directory), menu, listings, first);
}

void ReleaseParentFolder(ExplorerMenu* menu) {
    if (menu->parentFolder) {
        menu->parentFolder->Release();
        menu->parentFolder = nullptr;
    }
}

}  // namespace

ItemIdList* BuildItemList(const char* text, ExplorerMenu* menu) {
    if (menu == nullptr) return nullptr;
    // The text belongs to the host: it is copied before the first line is
    // read, and the lines are cut out of the copy in place.
    const size_t length = static_cast<size_t>(lstrlenA(text));
    // One block holds the copy, and the buffer that each line in turn is
    // converted into: one unit per byte holds the longest line.
    std::unique_ptr<wchar_t[]> block(new (std::nothrow) wchar_t[length + 1 + (length + 2) / 2]);
    if (!block) return nullptr;
    wchar_t* const wide = block.get();
    char* const copy = reinterpret_cast<char*>(wide + length + 1);
    if (length) std::memcpy(copy, text, length);
    copy[length] = '\0';

    ItemIdList* list = new (std::nothrow) ItemIdList();
    if (list == nullptr) return nullptr;
    if (!list->items.reserve(MostLines(copy, length))) {
        delete list;
        return nullptr;
    }

    char* next = copy;
    char* const end = copy + length;
    bool first = true;
    FirstDirectory firstDirectory;
    FolderListings listings;
    NameStandIns standIns;
    // Lines end at LF, which belongs to no line; a LF at the very end starts
    // no further line, and an empty line ends the text.
    while (next < end) {
        char* const line = next;
        char* const lf = static_cast<char*>(std::memchr(line, '\n', end - line));
        char* const lineEnd = lf ? lf : end;
        next = lf ? lf + 1 : end;
        if (lineEnd == line) break;
        *lineEnd = '\0';
        const size_t bytes = static_cast<size_t>(lineEnd - line);
        const bool firstLine = first;
        size_t units = 0;
        if (first) {
            first = false;
            if (ReadFirstLine(line, bytes, wide, &units, menu, listings, firstDirectory) != Outcome::Done) {
                FreeItemList(list);
                return nullptr;
            }
        } else {
            units = ConvertLine(line, RemoveLastCr(line, bytes) ? bytes - 1 : bytes, wide);
        }
        if (AppendFileOfLine(wide, units, firstLine, firstDirectory, menu, listings, standIns, list) ==
            Outcome::OutOfMemory) {
            // parentFolder keeps what it holds now.
            FreeItemList(list);
            return nullptr;
        }
    }
    if (!list->items.empty()) return list;

    ReleaseParentFolder(menu);
    FreeItemList(list);
    return nullptr;
}

std::unique_ptr<LPCITEMIDLIST[]> ItemListToArray(const ItemIdList* list) {
    std::unique_ptr<LPCITEMIDLIST[]> array(new (std::nothrow) LPCITEMIDLIST[list->items.size()]);
    if (!array) return array;
    size_t i = 0;
    for (LPITEMIDLIST id : list->items) array[i++] = id;
    return array;
}

void FreeItemList(ItemIdList* list) {
    {
        // An allocator of this call's own, released before the list goes: the
        // ExplorerMenu's is not used here. Without one the identifiers cannot
        // be freed and are left.
        ComRef<IMalloc> allocator;
        SHGetMalloc(allocator.Put());
        if (allocator.Get()) {
            for (LPITEMIDLIST id : list->items) allocator.Get()->Free(id);
        }
    }
    delete list;
}
