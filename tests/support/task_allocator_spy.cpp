#include "task_allocator_spy.h"

#include <windows.h>
#include <objbase.h>

#include "static_unknown.h"

namespace {

// Live blocks and their serials in an open-addressed table of fixed size,
// and the record of frees in a fixed array: the spy is called inside the
// allocator and must not allocate.
const unsigned kSlots = 1u << 16;
void* g_slots[kSlots];
unsigned g_serials[kSlots];
void* const kTomb = reinterpret_cast<void*>(1);
long g_live = 0;
long g_allocated = 0;
unsigned g_nextSerial = 1;

struct Freed {
    const void* block;
    unsigned serial;
};
const int kMaxFrees = 1 << 16;
Freed g_frees[kMaxFrees];
int g_freeCount = 0;
bool g_recording = false;
bool g_recordOverflowed = false;

unsigned SlotOf(const void* p) {
    return (static_cast<unsigned>(reinterpret_cast<UINT_PTR>(p)) >> 3) * 2654435761u % kSlots;
}

// The slot that holds the block; kSlots when none does.
unsigned Find(const void* p) {
    for (unsigned i = SlotOf(p), n = 0; n < kSlots && g_slots[i] != nullptr; i = (i + 1) % kSlots, ++n) {
        if (g_slots[i] == p) return i;
    }
    return kSlots;
}

void Add(void* p) {
    for (unsigned i = SlotOf(p), n = 0; n < kSlots; i = (i + 1) % kSlots, ++n) {
        if (g_slots[i] == nullptr || g_slots[i] == kTomb) {
            g_slots[i] = p;
            g_serials[i] = g_nextSerial++;
            ++g_live;
            ++g_allocated;
            return;
        }
    }
}

// Takes the block out of the table; its serial, or 0 when it was not there.
unsigned Remove(const void* p) {
    const unsigned slot = Find(p);
    if (slot == kSlots) return 0;
    g_slots[slot] = kTomb;
    --g_live;
    return g_serials[slot];
}

void RecordFree(const void* p, unsigned serial) {
    if (!g_recording) return;
    if (g_freeCount == kMaxFrees) {
        g_recordOverflowed = true;
        return;
    }
    g_frees[g_freeCount++] = {p, serial};
}

class TaskAllocatorSpy : public StaticUnknown<IMallocSpy, &IID_IUnknown, &IID_IMallocSpy> {
public:
    SIZE_T STDMETHODCALLTYPE PreAlloc(SIZE_T cbRequest) override { return cbRequest; }
    void* STDMETHODCALLTYPE PostAlloc(void* pActual) override {
        if (pActual) Add(pActual);
        return pActual;
    }
    void* STDMETHODCALLTYPE PreFree(void* pRequest, BOOL) override {
        if (pRequest) RecordFree(pRequest, Remove(pRequest));
        return pRequest;
    }
    void STDMETHODCALLTYPE PostFree(BOOL) override {}
    SIZE_T STDMETHODCALLTYPE PreRealloc(void* pRequest, SIZE_T cbRequest, void** ppNewRequest, BOOL) override {
        if (pRequest) Remove(pRequest);
        *ppNewRequest = pRequest;
        return cbRequest;
    }
    void* STDMETHODCALLTYPE PostRealloc(void* pActual, BOOL) override {
        if (pActual) Add(pActual);
        return pActual;
    }
    void* STDMETHODCALLTYPE PreGetSize(void* pRequest, BOOL) override { return pRequest; }
    SIZE_T STDMETHODCALLTYPE PostGetSize(SIZE_T cbActual, BOOL) override { return cbActual; }
    void* STDMETHODCALLTYPE PreDidAlloc(void* pRequest, BOOL) override { return pRequest; }
    int STDMETHODCALLTYPE PostDidAlloc(void*, BOOL, int fActual) override { return fActual; }
    void STDMETHODCALLTYPE PreHeapMinimize() override {}
    void STDMETHODCALLTYPE PostHeapMinimize() override {}
};

TaskAllocatorSpy g_spy;
bool g_installed = false;

int CountFrees(const void* block, bool anySerial, unsigned serial) {
    if (g_recordOverflowed) return -1;
    int times = 0;
    for (int i = 0; i < g_freeCount; ++i) {
        if (g_frees[i].block == block && (anySerial || g_frees[i].serial == serial)) ++times;
    }
    return times;
}

}  // namespace

namespace spy {

bool Install() {
    if (!g_installed) g_installed = SUCCEEDED(CoRegisterMallocSpy(&g_spy));
    return g_installed;
}

long LiveBlocks() {
    return g_live;
}
long AllocatedBlocks() {
    return g_allocated;
}

void RecordFrees() {
    Install();
    g_freeCount = 0;
    g_recordOverflowed = false;
    g_recording = true;
}

int TimesFreed(const void* block) {
    return CountFrees(block, true, 0);
}
int TimesFreed(const void* block, unsigned serial) {
    return CountFrees(block, false, serial);
}

unsigned SerialOf(const void* block) {
    const unsigned slot = Find(block);
    return slot == kSlots ? 0 : g_serials[slot];
}

}  // namespace spy
