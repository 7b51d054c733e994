#include "counting_new.h"

#include <cstdlib>
#include <new>

namespace {

// Every block starts with a header that says whether it is counted, so that
// a counted block is known again whenever and wherever it is freed; the
// header keeps malloc's alignment.
struct alignas(16) Header {
    bool counted;
};

long g_allocations = 0;
long g_failAt = 0;
bool g_persistent = false;
std::size_t g_failArrayOf = 0;
long g_failures = 0;
long g_live = 0;

bool CountingHere() {
    return counting::g_counting && GetCurrentThreadId() == counting::g_countingThread;
}

bool FailsNow(std::size_t size, bool array, bool counted) {
    if (array && g_failArrayOf != 0 && size == g_failArrayOf) {
        g_failArrayOf = 0;
        return true;
    }
    if (!counted) return false;
    ++g_allocations;
    return g_failAt != 0 && (g_allocations == g_failAt || (g_persistent && g_allocations > g_failAt));
}

void* Allocate(std::size_t size, bool array, bool nothrow) {
    const bool counted = CountingHere();
    if (FailsNow(size, array, counted)) {
        ++g_failures;
        if (nothrow) return nullptr;
        throw std::bad_alloc();
    }
    Header* header = static_cast<Header*>(std::malloc(sizeof(Header) + (size ? size : 1)));
    if (header == nullptr) {
        if (nothrow) return nullptr;
        throw std::bad_alloc();
    }
    header->counted = counted;
    if (counted) ++g_live;
    return header + 1;
}

void Free(void* block) {
    if (block == nullptr) return;
    Header* header = static_cast<Header*>(block) - 1;
    if (header->counted) --g_live;
    std::free(header);
}

}  // namespace

namespace counting {

void FailAt(long k, bool persistent) {
    g_allocations = 0;
    g_failures = 0;
    g_failAt = k;
    g_persistent = persistent;
    g_failArrayOf = 0;
}
void FailNextArrayOf(std::size_t bytes) {
    FailAt(0);
    g_failArrayOf = bytes;
}
void StopFailing() {
    g_failAt = 0;
    g_failArrayOf = 0;
}
long Allocations() {
    return g_allocations;
}
long Failures() {
    return g_failures;
}
long Live() {
    return g_live;
}

}  // namespace counting

void* operator new(std::size_t size) {
    return Allocate(size, false, false);
}
void* operator new[](std::size_t size) {
    return Allocate(size, true, false);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size, false, true);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size, true, true);
}
void operator delete(void* block) noexcept {
    Free(block);
}
void operator delete[](void* block) noexcept {
    Free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    Free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    Free(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    Free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    Free(block);
}
