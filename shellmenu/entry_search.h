#pragma once

// Finding the entry of a folder that a host's text means: the folders'
// listings, each made once for a menu, and the search of a folder path part
// by part.

#include <windows.h>
#include <shlobj.h>

#include "folder_entries.h"
#include "path_text.h"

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

// The name that the folder parses the item by (SHGDN_INFOLDER |
// SHGDN_FORPARSING); empty when it has none, failed when memory ran out.
WideText ParsingName(IShellFolder* folder, LPCITEMIDLIST id);

enum class Listing { Listed, NotEnumerable, OutOfMemory };

// The items of a bound shell folder, by the names that the folder parses
// them by, each with its identifier and whether it is a folder (SFGAO_FOLDER
// without SFGAO_STREAM); one enumeration stands for a parse per line.
// NotEnumerable when the folder does not enumerate its items (a class of its
// own may not), or there is no allocator to free them through.
Listing ListShellFolder(IShellFolder* folder, IMalloc* allocator, FolderEntries& entries);

// Of the entries that a text may mean, the one that it means: the entries
// whose host form reads back as the text (match, with the real name of the
// one), and the entry that the shell or the file system forgives the text
// into (forgiven, a real name, or null for none). Null when there is none, or
// more than one, and nobody can tell which is meant.
const wchar_t* OnlyCandidate(EntryMatch match, const wchar_t* matched, const wchar_t* forgiven);

enum class Resolution { Resolved, NotFound, OutOfMemory };

// The real path of folder (a full path from a drive, X:\, or a share,
// \\server\share\, that ends with a backslash), found part by part from the
// drive or share down. A part that exists with exactly its own name is taken
// as written; any other stands for the one folder of its parent that it can
// mean: those whose host form reads back as it (without regard to case),
// and the one that the file system opens for it (a short name, another
// case, the name less its ending dots and spaces). A part with a pattern
// character is never opened as written. NotFound when a part has no such
// folder or several, when the drive or share is written with a pattern, and
// for a path of no drive or share. The result ends with a backslash.
Resolution ResolveFolder(const WideText& folder, FolderListings& listings, WideText& resolved);
