#include "counting_new.h"

#include <windows.h>

#include <cstdlib>
#include <new>

namespace {

bool g_counting = false;
DWORD g_thread = 0;
long g_allocations = 0;
long g_failAt = 0;
bool g_persistent = false;
long g_failures = 0;

// Live counted blocks; a plain array, so that the bookkeeping allocates
// nothing itself.
const int kMaxLive = 1 << 14;
void* g_live[kMaxLive];
int g_liveCount = 0;

bool CountingHere() {
    return g_counting && GetCurrentThreadId() == g_thread;
}

void* Allocate(std::size_t size, bool nothrow) {
    const bool counted = CountingHere();
    if (counted) {
        ++g_allocations;
        if (g_failAt != 0 && (g_allocations == g_failAt || (g_persistent && g_allocations > g_failAt))) {
            ++g_failures;
            if (nothrow) return nullptr;
            throw std::bad_alloc();
        }
    }
    void* p = std::malloc(size ? size : 1);
    if (p == nullptr) {
        if (nothrow) return nullptr;
        throw std::bad_alloc();
    }
    if (counted && g_liveCount < kMaxLive) g_live[g_liveCount++] = p;
    return p;
}

void Free(void* p) {
    if (p == nullptr) return;
    for (int i = g_liveCount - 1; i >= 0; --i) {
        if (g_live[i] == p) {
            g_live[i] = g_live[--g_liveCount];
            break;
        }
    }
    std::free(p);
}

}  // namespace

namespace counting {

InPlugin::InPlugin() : previous_(g_counting) {
    g_thread = GetCurrentThreadId();
    g_counting = true;
}
InPlugin::~InPlugin() {
    g_counting = previous_;
}

InHost::InHost() : previous_(g_counting) {
    g_counting = false;
}
InHost::~InHost() {
    g_counting = previous_;
}

void FailAt(long k, bool persistent) {
    g_allocations = 0;
    g_failures = 0;
    g_failAt = k;
    g_persistent = persistent;
}
long Allocations() {
    return g_allocations;
}
long Failures() {
    return g_failures;
}
long Live() {
    return g_liveCount;
}

}  // namespace counting

void* operator new(std::size_t size) {
    return Allocate(size, false);
}
void* operator new[](std::size_t size) {
    return Allocate(size, false);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size, true);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size, true);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept {
    Free(p);
}
void operator delete[](void* p) noexcept {
    Free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    Free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    Free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    Free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    Free(p);
}
