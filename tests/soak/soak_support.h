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

struct Levels {
    int handles = 0;
    long long pagefileBytes = 0;  // PrivateUsage stays unfilled under Wine
    int gdiObjects = 0;
    int userObjects = 0;
};

inline Levels Measure() {
    Levels levels;
    levels.handles = OpenHandles();
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    if (GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) {
        levels.pagefileBytes = static_cast<long long>(counters.PagefileUsage);
    }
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
// Whether this 32-bit program runs through qemu's user-mode emulator (a
// kernel without a 32-bit mode; the set-up registers the emulator under this
// name). The process's memory then holds the emulator's cache of translated
// code, which grows each time code is mapped anew, a DLL loaded again
// included: a figure of the emulator's, not of the plug-in's.
inline bool UnderTheEmulator() {
    return GetFileAttributesW(L"Z:\\proc\\sys\\fs\\binfmt_misc\\qemu-i386") != INVALID_FILE_ATTRIBUTES;
}

inline bool ReportGrowth(const std::string& prefix, const Levels& before, const Levels& after) {
    const int handles = after.handles - before.handles;
    const long long memory = after.pagefileBytes - before.pagefileBytes;
    const int gdi = after.gdiObjects - before.gdiObjects;
    const int user = after.userObjects - before.userObjects;
    std::printf("%s: handles %d -> %d, pagefile bytes %lld -> %lld, GDI objects %d -> %d, USER objects %d -> %d\n",
                prefix.c_str(), before.handles, after.handles, before.pagefileBytes, after.pagefileBytes,
                before.gdiObjects, after.gdiObjects, before.userObjects, after.userObjects);
    Result(prefix + "_handle_growth", handles);
    Result(prefix + "_memory_growth_bytes", memory);
    Result(prefix + "_gdi_growth", gdi);
    Result(prefix + "_user_growth", user);
    const bool memoryJudged = !UnderTheEmulator();
    if (!memoryJudged) std::printf("%s: the memory's growth is not judged under the emulator\n", prefix.c_str());
    return handles <= kHandleBound && (!memoryJudged || memory <= kMemoryBound) && gdi <= kGuiObjectBound &&
           user <= kGuiObjectBound;
}

}  // namespace soak
