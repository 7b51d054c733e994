#pragma once

// What the soak programs share: the long or short mode, the process's
// resource levels, and the RESULT lines.

#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace soak {

// SOAK_MODE=long in the environment runs the full counts (make soak);
// otherwise the short counts run (make test).
inline bool LongMode() {
    const char* mode = std::getenv("SOAK_MODE");
    return mode != nullptr && std::strcmp(mode, "long") == 0;
}

inline int Count(int shortCount, int longCount) {
    return LongMode() ? longCount : shortCount;
}

// Open handles, counted by probing the handle table: under Wine
// GetProcessHandleCount reports 0. Handle values are multiples of 4; the
// probe goes on well past the highest one seen.
inline int OpenHandles() {
    int open = 0;
    int misses = 0;
    for (ULONG_PTR value = 4; misses < 4096; value += 4) {
        DWORD flags = 0;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) {
            ++open;
            misses = 0;
        } else {
            ++misses;
        }
    }
    return open;
}

// The private memory that the process has committed, summed over the
// regions of its address space. PrivateUsage stays unfilled under Wine, and
// its PagefileUsage is the Unix process's anonymous memory: when 32-bit
// programs run through an emulator, that holds the emulator's translated
// code as well, which grows with every load of the DLL (its code is
// translated afresh) though the process keeps nothing of it.
inline long long CommittedPrivateBytes() {
    long long total = 0;
    MEMORY_BASIC_INFORMATION region;
    const char* at = nullptr;
    while (VirtualQuery(at, &region, sizeof region) == sizeof region) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE)
            total += static_cast<long long>(region.RegionSize);
        const char* next = static_cast<const char*>(region.BaseAddress) + region.RegionSize;
        if (next <= at) break;  // the top of the address space
        at = next;
    }
    return total;
}

struct Levels {
    int handles = 0;
    long long committedBytes = 0;
    int gdiObjects = 0;
    int userObjects = 0;
};

inline Levels Measure() {
    Levels levels;
    levels.handles = OpenHandles();
    levels.committedBytes = CommittedPrivateBytes();
    levels.gdiObjects = static_cast<int>(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS));
    levels.userObjects = static_cast<int>(GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS));
    return levels;
}

// How far the levels may rise over a run once the first cycles are done:
// a few handles (the shell and OLE open some lazily) and a little memory
// (the heap does not hand every page back).
const int kHandleBound = 8;
const long long kMemoryBound = 2 * 1024 * 1024;
const int kGuiObjectBound = 8;

inline void Result(const std::string& name, long long value) {
    std::printf("RESULT %s %lld\n", name.c_str(), value);
    std::fflush(stdout);
}

// Prints the growth from before to after under prefix, and says whether it
// is within the bounds.
inline bool ReportGrowth(const std::string& prefix, const Levels& before, const Levels& after) {
    const int handles = after.handles - before.handles;
    const long long memory = after.committedBytes - before.committedBytes;
    const int gdi = after.gdiObjects - before.gdiObjects;
    const int user = after.userObjects - before.userObjects;
    std::printf("%s: handles %d -> %d, committed bytes %lld -> %lld, GDI objects %d -> %d, USER objects %d -> %d\n",
                prefix.c_str(), before.handles, after.handles, before.committedBytes, after.committedBytes,
                before.gdiObjects, after.gdiObjects, before.userObjects, after.userObjects);
    Result(prefix + "_handle_growth", handles);
    Result(prefix + "_memory_growth_bytes", memory);
    Result(prefix + "_gdi_growth", gdi);
    Result(prefix + "_user_growth", user);
    return handles <= kHandleBound && memory <= kMemoryBound && gdi <= kGuiObjectBound && user <= kGuiObjectBound;
}

}  // namespace soak
