#pragma once

// A spy on the COM task allocator (the shell's IMalloc, which allocates every
// item identifier), registered once for the program's life through
// IMallocSpy: the blocks allocated and those not yet freed, and how often
// each block was freed. A freed block's address may come back from a later
// allocation, so each allocation gets a serial that tells it apart. The spy
// allocates nothing itself: it is called inside the allocator, also while
// memory is made to run out.

namespace spy {

// Registers the spy once; false when COM refuses it.
bool Install();
// Blocks allocated since the spy was installed and not yet freed.
long LiveBlocks();
// Blocks allocated since the spy was installed, freed or not.
long AllocatedBlocks();

// Installs the spy and starts the record of frees afresh: TimesFreed counts
// the frees from this call on.
void RecordFrees();
// Frees of the address since RecordFrees; -1 when more frees came than the
// record holds.
int TimesFreed(const void* block);
// Frees of the one allocation with that serial; -1 as above.
int TimesFreed(const void* block, unsigned serial);
// The serial of the allocation that the address now holds; 0 if unknown.
unsigned SerialOf(const void* block);

}  // namespace spy
