#pragma once

// The program's global operator new, replaced by one that can be told to fail
// a chosen allocation with std::bad_alloc, and that counts the blocks still
// allocated. Allocations made inside the shell doubles are neither counted nor
// failed: they stand for the shell's own, which never come from here.

namespace failing_new {

// From now on the k-th allocation (counting from 1) fails.
void FailAllocation(long k);
// From now on no allocation fails.
void StopFailing();
// Whether the allocation chosen by the latest FailAllocation was reached.
bool Failed();
// Blocks from operator new not yet deleted.
long LiveBlocks();

}  // namespace failing_new
