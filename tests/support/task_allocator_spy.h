#pragma once

// Counts the blocks of the COM task allocator (the shell's IMalloc, which
// allocates every item identifier) that are allocated and not yet freed,
// through an IMallocSpy registered for the process.

namespace spy {

// Registers the spy once; false when COM refuses it.
bool Install();
// Blocks allocated since the spy was installed and not yet freed.
long LiveBlocks();
// Blocks allocated since the spy was installed, freed or not.
long AllocatedBlocks();

}  // namespace spy
