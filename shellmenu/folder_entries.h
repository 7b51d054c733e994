#pragma once

// Names that the host's ANSI code page cannot spell, found in their folder.
// A host that keeps names in Unicode hands them out as WideCharToMultiByte
// makes them for the ANSI code page: with best fit (a look-alike where the
// code page has one, '?' for the rest), or without it ('?' for every
// character outside the code page). Such a text names no file as it stands;
// the folder's one entry whose host form reads back as the text is the file
// that the host meant. None, or several, and nobody can tell which.

#include <windows.h>
#include <shlobj.h>

#include <cstddef>
#include <memory>

#include "path_text.h"

enum class EntryMatch { None, One, Several };

// The entries of one folder with the texts that a host may hand out for
// them, ready to be looked up. It allocates without exceptions.
class FolderEntries {
public:
    FolderEntries();
    ~FolderEntries();
    FolderEntries(const FolderEntries&) = delete;
    FolderEntries& operator=(const FolderEntries&) = delete;

    // Whether memory ran out while the entries were made.
    bool failed() const { return !store_; }

    // Adds an entry of the folder by its real name, with the shell's item
    // identifier for it when it came from the shell folder (the entries then
    // own it and free it through allocator); false when memory ran out (the
    // identifier is freed all the same). Entries are added before the first
    // Find.
    bool Add(const wchar_t* name, bool directory, LPITEMIDLIST id = nullptr, IMalloc* allocator = nullptr);
    // Readies the entries for Find; false when memory ran out.
    bool Index();
    // How many entries (directories only, when asked) text stands for, as
    // the host's text read back through ToWide; with One, *name is the
    // entry's real name and *id its identifier (or null), both valid while
    // the entries live.
    EntryMatch Find(const WideText& text, bool directoriesOnly, const wchar_t** name,
                    LPCITEMIDLIST* id = nullptr) const;
    // The same for length units of such a text.
    EntryMatch Find(const wchar_t* text, size_t length, bool directoriesOnly, const wchar_t** name,
                    LPCITEMIDLIST* id = nullptr) const;

private:
    struct Store;
    std::unique_ptr<Store> store_;
};

// What the host makes of a name, read back as the plug-in reads the host's
// text: the name in the ANSI code page with WideCharToMultiByte's flags
// (0 for best fit, WC_NO_BEST_FIT_CHARS for none), then through ToWide.
WideText HostForm(const wchar_t* name, unsigned long flags);

// The folders of one menu, each listed at most once, however many lines
// need it.
class FolderListings {
public:
    FolderListings();
    ~FolderListings();
    FolderListings(const FolderListings&) = delete;
    FolderListings& operator=(const FolderListings&) = delete;

    // The entries of folder (a full path that ends with a backslash); a
    // folder that cannot be listed has none. Null when memory ran out.
    const FolderEntries* Of(const WideText& folder);

private:
    struct Store;
    std::unique_ptr<Store> store_;
};

enum class Listing { Listed, NotEnumerable, OutOfMemory };

// The items of a bound shell folder, by the names that the folder parses
// them by, each with its identifier; one enumeration stands for a parse per
// line. NotEnumerable when the folder does not enumerate its items (a class
// of its own may not), or there is no allocator to free them through.
Listing ListShellFolder(IShellFolder* folder, IMalloc* allocator, FolderEntries& entries);

enum class Resolution { Resolved, NotFound, OutOfMemory };

// The real path of folder (a full path from a drive, X:\, or a share,
// \\server\share\, that ends with a backslash): each folder of it that does
// not exist as written is replaced, from the drive or share down, by the one
// folder of its parent whose host form reads back as it. NotFound when one
// has none or several, when the drive or share is written with a wildcard,
// and for a path of no drive or share. The result ends with a backslash.
Resolution ResolveFolder(const WideText& folder, FolderListings& listings, WideText& resolved);
