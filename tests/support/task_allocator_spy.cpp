#include "task_allocator_spy.h"

#include <windows.h>
#include <objbase.h>

namespace {

// Live blocks in an open-addressed table of fixed size: the spy is called
// inside the allocator and must not allocate.
const unsigned kSlots = 1u << 16;
void* g_slots[kSlots];
void* const kTomb = reinterpret_cast<void*>(1);
long g_live = 0;
long g_allocated = 0;

unsigned SlotOf(void* p) {
    return (static_cast<unsigned>(reinterpret_cast<UINT_PTR>(p)) >> 3) * 2654435761u % kSlots;
}

void Add(void* p) {
    for (unsigned i = SlotOf(p), n = 0; n < kSlots; i = (i + 1) % kSlots, ++n) {
        if (g_slots[i] == nullptr || g_slots[i] == kTomb) {
            g_slots[i] = p;
            ++g_live;
            ++g_allocated;
            return;
        }
    }
}

void Remove(void* p) {
    for (unsigned i = SlotOf(p), n = 0; n < kSlots && g_slots[i] != nullptr; i = (i + 1) % kSlots, ++n) {
        if (g_slots[i] == p) {
            g_slots[i] = kTomb;
            --g_live;
            return;
        }
    }
}

class LiveBlockSpy : public IMallocSpy {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (riid == IID_IUnknown || riid == IID_IMallocSpy) {
            *out = this;
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    SIZE_T STDMETHODCALLTYPE PreAlloc(SIZE_T cbRequest) override { return cbRequest; }
    void* STDMETHODCALLTYPE PostAlloc(void* pActual) override {
        if (pActual) Add(pActual);
        return pActual;
    }
    void* STDMETHODCALLTYPE PreFree(void* pRequest, BOOL fSpyed) override {
        if (pRequest && fSpyed) Remove(pRequest);
        return pRequest;
    }
    void STDMETHODCALLTYPE PostFree(BOOL) override {}
    SIZE_T STDMETHODCALLTYPE PreRealloc(void* pRequest, SIZE_T cbRequest, void** ppNewRequest, BOOL fSpyed) override {
        if (pRequest && fSpyed) Remove(pRequest);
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

LiveBlockSpy g_spy;
bool g_installed = false;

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

}  // namespace spy
