/*
 * Replaces the program's operator new and delete so that a test can fail one chosen allocation and
 * count live blocks. The forms below go through Allocate and Deallocate, which share a countdown,
 * a failure flag and a live count. Allocate puts a header in front of each block and Deallocate
 * steps back to it, so the two work only as a pair.
 */
#include "failing_new.h"

#include <cstdlib>
#include <new>

#include "shell_doubles.h"

namespace {

// Every block starts with a header that says whether it is counted; the
// header keeps malloc's alignment.
struct alignas(16) Header {
    bool counted;
};

long g_countdown = 0;  // allocations left before the one that fails; 0: none
bool g_failed = false;
long g_live = 0;

void* Allocate(std::size_t size) {
    const bool counted = doubles::g_insideDouble == 0;
    // Uncounted allocations leave the countdown alone. With k = 3 it goes to 2, then 1, and the
    // third allocation brings it to 0 and throws; at 0 the test is off, so later ones succeed.
    if (counted && g_countdown > 0 && --g_countdown == 0) {
        g_failed = true;
        throw std::bad_alloc();
    }
    Header* header = static_cast<Header*>(std::malloc(sizeof(Header) + (size ? size : 1)));
    if (header == nullptr) throw std::bad_alloc();
    header->counted = counted;
    if (counted) ++g_live;
    return header + 1;
}

void Deallocate(void* block) {
    if (block == nullptr) return;
    Header* header = static_cast<Header*>(block) - 1;
    // The flag stored at allocation decides, not g_insideDouble now: a block may be freed in the
    // other state.
    if (header->counted) --g_live;
    std::free(header);
}

}  // namespace

namespace failing_new {

void FailAllocation(long k) {
    g_countdown = k;
    g_failed = false;
}

void StopFailing() {
    // g_failed is kept, so Failed still answers afterwards.
    g_countdown = 0;
}

bool Failed() {
    return g_failed;
}

long LiveBlocks() {
    return g_live;
}

}  // namespace failing_new

void* operator new(std::size_t size) {
    return Allocate(size);
}
void* operator new[](std::size_t size) {
    return Allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* block) noexcept {
    Deallocate(block);
}
void operator delete[](void* block) noexcept {
    Deallocate(block);
}
void operator delete(void* block, std::size_t) noexcept {
    Deallocate(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    Deallocate(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    Deallocate(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    Deallocate(block);
}
