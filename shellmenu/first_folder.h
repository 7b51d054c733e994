#pragma once

// The first line of the host's text and the folder it names, which every
// line's file is looked up in.

#include <windows.h>
#include <shlobj.h>

#include <cstddef>

#include "line_outcome.h"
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

// The latest first folder that the desktop was found to name exactly as its
// line writes it: the text, and the bytes of the desktop's identifier for
// it. The same text parsed into the same bytes again is the same item of the
// same path: the costly look at its path is not made twice. Its room is
// taken once, with the record; a longer folder is not remembered.
struct FolderSeenAsWritten {
    static const size_t kUnits = 1024;
    static const size_t kBytes = 4096;
    size_t textLength = 0;
    size_t idSize = 0;  // 0 while nothing is remembered
    wchar_t text[kUnits];
    BYTE id[kBytes];
};

// Reads the first line (bytes long, as the host wrote it) into wide, checks
// it and binds its directory through desktop into folder. The directory
// comes from the line as read: a CR at its end lies after the last
// backslash. The line must name only what lies inside its folders both as
// read and without its last CR. Afterwards line and wide hold it without
// that CR, wide *length units long. Failed when its folder is not found, or
// cannot be bound. seen (may be null) remembers the folder last found as
// written.
LineOutcome ReadFirstLine(char* line, size_t bytes, wchar_t* wide, size_t* length, IShellFolder* desktop,
                          IMalloc* allocator, FolderSeenAsWritten* seen, FolderListings& listings,
                          FirstDirectory& first, ComRef<IShellFolder>& folder);
