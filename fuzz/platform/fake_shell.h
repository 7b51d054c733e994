#pragma once

// The shell of the stand-in platform over a fake file system (fake_files.h):
// the desktop parses full paths of C: as Windows' desktop does, forgiving
// names as the file system does, and each folder parses, names and lists
// its entries. Identifiers are one item per entry, allocated by the task
// allocator, which counts what is live so that a target can tell a leak or
// a double free. Every text with a wildcard, a device, a climb or a name's
// ending dots and spaces that reaches them is recorded in the file system.

#include "fake_files.h"
#include "shlobj.h"

namespace platform {

// The entry that a single-item identifier stands for; -1 for another one.
int EntryOf(LPCITEMIDLIST id);

// The desktop over the current fake file system; a reference of the
// caller's own.
IShellFolder* NewFakeDesktop();

// The task allocator's live blocks.
long LiveTaskBlocks();

}  // namespace platform
