#pragma once

// Naming each line's file: the one item of the bound folder that the line's
// name can mean.

#include <windows.h>
#include <shlobj.h>

#include <cstddef>
#include <memory>

#include "line_outcome.h"
#include "entry_search.h"
#include "first_folder.h"
#include "item_list.h"

// The entries that stand in for names the folder does not take as written:
// the bound folder's own items, enumerated once, or when it does not
// enumerate them, the directory's entries in the file system (each then
// parsed by its real name).
struct NameStandIns {
    bool listed = false;
    std::unique_ptr<FolderEntries> items;    // the folder's items, when it enumerates them
    const FolderEntries* entries = nullptr;  // else the directory's entries, owned by the listings
};

// What one line's file is looked up with: the bound folder and the
// allocator of its identifiers, the first line's directory, and what has
// been listed for the menu so far.
struct LineLookup {
    IShellFolder* folder;
    IMalloc* allocator;
    const FirstDirectory& first;
    FolderListings& listings;
    NameStandIns& standIns;
};

// Looks the file name of the line (length units in wide, without its last
// CR) up in the folder and appends its identifier to items. A name is the
// attachment only when exactly one file of the folder can be meant: the
// folder's parse of it, when it gives the file of exactly that name, is
// taken as it stands; otherwise the candidates are the files whose host form
// reads back as the name (FolderEntries), and the file that the folder's
// parse forgives the name into (a short name, another case, the name less
// its ending dots and spaces). A name with a pattern character is never
// parsed. Left out: a line of another directory, one that climbs out of its
// folder or names a device, a name that names a folder, and one with no
// candidate or several. The first line is always of its own directory, and
// has been found to stay in its folders.
LineOutcome AppendFileOfLine(wchar_t* wide, size_t length, bool firstLine, LineLookup& lookup, ItemIds& items);
