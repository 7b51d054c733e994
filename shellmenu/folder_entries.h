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

// Which entries a search considers: an attachment is a file, and a path's
// folder part a directory.
enum class EntryKind { Any, Files, Directories };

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

    // Adds an entry of the folder by its real name (a directory or a file),
    // with the shell's item identifier for it when it came from the shell
    // folder (the entries then own it and free it through allocator); false
    // when memory ran out (the identifier is freed all the same). Entries are
    // added before the first
    // Find.
    bool Add(const wchar_t* name, bool directory, LPITEMIDLIST id = nullptr, IMalloc* allocator = nullptr);
    // Readies the entries for Find; false when memory ran out.
    bool Index();
    // How many entries of the kind text stands for, as the host's text read
    // back through ToWide; with One, *name is the entry's real name and *id
    // its identifier (or null), both valid while the entries live.
    EntryMatch Find(const WideText& text, EntryKind kind, const wchar_t** name, LPCITEMIDLIST* id = nullptr) const;
    // The same for length units of such a text.
    EntryMatch Find(const wchar_t* text, size_t length, EntryKind kind, const wchar_t** name,
                    LPCITEMIDLIST* id = nullptr) const;
    // The same without regard to case (CompareStringOrdinal), as Windows
    // opens folders; without identifiers.
    EntryMatch FindIgnoringCase(const wchar_t* text, size_t length, EntryKind kind, const wchar_t** name) const;

private:
    struct Store;
    std::unique_ptr<Store> store_;
};

// What the host makes of a name, read back as the plug-in reads the host's
// text: the name in the ANSI code page with WideCharToMultiByte's flags
// (0 for best fit, WC_NO_BEST_FIT_CHARS for none), then through ToWide.
WideText HostForm(const wchar_t* name, unsigned long flags);
