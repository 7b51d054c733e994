#include "first_folder.h"

#include <cstring>

#include "host_lines.h"
#include "path_rules.h"
#include "trace.h"

namespace {

// Parses a full directory path (ending with a backslash) on the desktop; its
// identifier stays with the holder.
bool ParseOnDesktop(IShellFolder* desktop, WideText& directory, ItemIdHolder& directoryId) {
    ULONG eaten = 0;
    return desktop->ParseDisplayName(nullptr, nullptr, directory.data(), &eaten, directoryId.Put(), nullptr) == S_OK &&
           directoryId.Get() != nullptr;
}

// Whether the desktop's item for directory is the directory with exactly
// that path: the desktop forgives short names and another case as the file
// system does, and an item it found so may be one of several that the text
// can mean.
bool IsExactly(IShellFolder* desktop, LPCITEMIDLIST id, const WideText& directory) {
    StrRetHolder name;
    if (desktop->GetDisplayNameOf(id, SHGDN_FORPARSING, name.Put()) != S_OK) return false;
    // The desktop answers file-system paths in Unicode; any other form is no
    // such path.
    if (!name.IsWide()) return false;
    // The shell names a folder without its ending backslash, but a drive
    // with it.
    size_t length = directory.size();
    const size_t root = RootLength(directory.c_str(), length);
    if (length > root && directory.back() == L'\\') --length;
    const wchar_t* path = name.Wide();
    return path && static_cast<size_t>(lstrlenW(path)) == length &&
           std::memcmp(path, directory.c_str(), length * sizeof(wchar_t)) == 0;
}

// The size in bytes of an identifier, its terminator included.
size_t IdSize(LPCITEMIDLIST id) {
    size_t size = sizeof(USHORT);
    for (const BYTE* item = reinterpret_cast<const BYTE*>(id); reinterpret_cast<const SHITEMID*>(item)->cb != 0;
         item += reinterpret_cast<const SHITEMID*>(item)->cb) {
        size += reinterpret_cast<const SHITEMID*>(item)->cb;
    }
    return size;
}

// IsExactly, through what was seen last: the same text parsed into the same
// identifier is the same item, found exactly before. A new finding replaces
// the one seen.
bool IsExactlyAsSeen(IShellFolder* desktop, LPCITEMIDLIST id, const WideText& directory, FolderSeenAsWritten* seen) {
    const size_t size = IdSize(id);
    if (seen && seen->idSize == size && seen->textLength == directory.size() &&
        std::memcmp(seen->text, directory.c_str(), directory.size() * sizeof(wchar_t)) == 0 &&
        std::memcmp(seen->id, id, size) == 0) {
        return true;
    }
    if (!IsExactly(desktop, id, directory)) return false;
    if (seen) {
        const bool fits = directory.size() <= FolderSeenAsWritten::kUnits && size <= FolderSeenAsWritten::kBytes;
        seen->idSize = fits ? size : 0;
        seen->textLength = fits ? directory.size() : 0;
        if (fits) {
            std::memcpy(seen->text, directory.c_str(), directory.size() * sizeof(wchar_t));
            std::memcpy(seen->id, id, size);
        }
    }
    return true;
}

// Binds directory (the first line's, with the backslash that ends it) into
// folder and keeps it in first. A directory of the file system is taken as
// the desktop parses it only when every part of it is a name written as
// such and the desktop's item has exactly its path; any other is looked for
// folder by folder (ResolveFolder). A directory of no drive or share (a
// namespace of the shell's) is parsed as written, if it holds no pattern.
LineOutcome BindFirstDirectory(WideText directory, IShellFolder* desktop, IMalloc* allocator, FolderSeenAsWritten* seen,
                               FolderListings& listings, FirstDirectory& first, ComRef<IShellFolder>& folder) {
    Trace("dirname=[%]", directory.c_str());
    // A leading slash makes Wine's desktop take the text for a Unix path, and
    // its parser faults on some of them; no Windows path starts so.
    if (directory.c_str()[0] == L'/') {
        Trace("first line left out, a Unix path: [%S]", directory.c_str());
        return LineOutcome::Failed;
    }
    if (desktop == nullptr) {
        Trace("first line left out, no desktop");
        return LineOutcome::Failed;
    }

    ItemIdHolder directoryId(allocator);
    const bool ofFileSystem = RootLength(directory.c_str(), directory.size()) > 0;
    // A drive or share written with a forward slash ("C:/T\") or without
    // its backslash ("C:T\") is a path of the file system all the same, and
    // the desktop may parse it as one; as a namespace path it would skip the
    // look at its exact path and its names. No host writes its paths so.
    if (!ofFileSystem && StartsAsADriveOrShare(directory.c_str(), directory.size())) {
        Trace("first line left out, its drive or share is not written with backslashes: [%S]", directory.c_str());
        return LineOutcome::Failed;
    }
    const bool asWritten =
        !HasPattern(directory) && (!ofFileSystem || IsWrittenAsNames(directory.c_str(), directory.size()));
    if (asWritten && ParseOnDesktop(desktop, directory, directoryId) &&
        (!ofFileSystem || IsExactlyAsSeen(desktop, directoryId.Get(), directory, seen))) {
        first.real = WideText();
    } else {
        directoryId.Reset();
        WideText resolved;
        const Resolution resolution = ResolveFolder(directory, listings, resolved);
        if (resolution == Resolution::OutOfMemory) return LineOutcome::OutOfMemory;
        if (resolution != Resolution::Resolved || !IsWrittenAsNames(resolved.c_str(), resolved.size()) ||
            !ParseOnDesktop(desktop, resolved, directoryId)) {
            Trace("first line left out, its folder is not found: [%S]", directory.c_str());
            return LineOutcome::Failed;
        }
        first.real = std::move(resolved);
    }

    const HRESULT hr =
        desktop->BindToObject(directoryId.Get(), nullptr, IID_IShellFolder, reinterpret_cast<void**>(folder.Put()));
    directoryId.Reset();
    first.staysInItsFolders = StaysInItsFolders(directory);
    first.written = std::move(directory);
    Trace("%d", hr);
    return folder.Get() != nullptr ? LineOutcome::Done : LineOutcome::Failed;
}

}  // namespace

LineOutcome ReadFirstLine(char* line, size_t bytes, wchar_t* wide, size_t* length, IShellFolder* desktop,
                          IMalloc* allocator, FolderSeenAsWritten* seen, FolderListings& listings,
                          FirstDirectory& first, ComRef<IShellFolder>& folder) {
    size_t units = ConvertLine(line, bytes, wide);
    if (!StaysInItsFolders(wide, units)) {
        Trace("first line left out, it climbs out of its folder or names a device: [%S]", wide);
        return LineOutcome::Failed;
    }
    const size_t slash = LastBackslash(wide, units);
    WideText directory = slash == WideText::npos ? WideText(L".\\", 2) : WideText(wide, DirectoryLength(wide, slash));
    if (directory.failed()) return LineOutcome::OutOfMemory;
    if (RemoveLastCr(line, bytes)) {
        units = ConvertLine(line, bytes - 1, wide);
        if (!StaysInItsFolders(wide, units)) {
            Trace("first line left out, it climbs out of its folder or names a device: [%S]", wide);
            return LineOutcome::Failed;
        }
    }
    *length = units;
    return BindFirstDirectory(std::move(directory), desktop, allocator, seen, listings, first, folder);
}
