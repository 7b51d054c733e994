#pragma once

// The first line of the host's text and the folder it names, which every
// line's file is looked up in.

#include <windows.h>
#include <shlobj.h>

#include <cstddef>

#include "build_outcome.h"
#include "entry_search.h"
#include "path_text.h"
#include "shell_holders.h"

// The first line's directory, with the backslash that ends it.
struct FirstDirectory {
    WideText written;  // as the first line writes it
    WideText real;     // as the file system names it; empty when it is found as written
    // Whether it names only what lies inside its folders: a line spelling the
    // same directory needs only its name checked.
    bool staysInItsFolders = false;
    const WideText& Real() const { return real.empty() ? written : real; }
};

// Reads the first line (bytes long, as the host wrote it) into wide, checks
// it and binds its directory through desktop into folder. The directory
// comes from the line as read: a CR at its end lies after the last
// backslash. The line must name only what lies inside its folders both as
// read and without its last CR. Afterwards line and wide hold it without
// that CR, wide *length units long. Failed when its folder is not found, or
// cannot be bound.
Outcome ReadFirstLine(char* line, size_t bytes, wchar_t* wide, size_t* length, IShellFolder* desktop,
                      IMalloc* allocator, FolderListings& listings, FirstDirectory& first,
                      ComRef<IShellFolder>& folder);
