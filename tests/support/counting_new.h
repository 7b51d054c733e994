#pragma once

// The program's global operator new and delete, replaced by counting ones
// that can be made to fail (counting_new.cpp; this header alone only sets the
// markers). Allocations are counted only while the main thread runs the
// plug-in's own code (inside an InPlugin marker, and not inside an
// OutsidePlugin one), so that the host's, the shell's and the test's
// allocations stay out of the figures. The k-th counted allocation can be
// made to fail with std::bad_alloc, once or from then on; or the next array
// of a given size, wherever it is allocated.

#include <windows.h>

#include <cstddef>

namespace counting {

// Whether the allocations of g_countingThread are counted now; set by the
// markers only.
inline bool g_counting = false;
inline DWORD g_countingThread = 0;

// Marks the plug-in's code: allocations are counted until the marker goes.
class InPlugin {
public:
    InPlugin() : previous_(g_counting) {
        g_countingThread = GetCurrentThreadId();
        g_counting = true;
    }
    ~InPlugin() { g_counting = previous_; }
    InPlugin(const InPlugin&) = delete;
    InPlugin& operator=(const InPlugin&) = delete;

private:
    bool previous_;
};

// Marks a call out of the plug-in, into the host or into a stand-in for the
// shell (whose allocations never come from here): not counted.
class OutsidePlugin {
public:
    OutsidePlugin() : previous_(g_counting) { g_counting = false; }
    ~OutsidePlugin() { g_counting = previous_; }
    OutsidePlugin(const OutsidePlugin&) = delete;
    OutsidePlugin& operator=(const OutsidePlugin&) = delete;

private:
    bool previous_;
};

// Counting starts again from 0; the k-th counted allocation from now fails
// (k = 0: none), and with persistent every one after it too.
void FailAt(long k, bool persistent = false);
// Counting starts again from 0; the next array allocation of exactly that
// many bytes fails, counted or not, on any thread; the ones after it do not.
void FailNextArrayOf(std::size_t bytes);
// From now on nothing fails; the counts stay as they are.
void StopFailing();
long Allocations();  // counted since the last FailAt or FailNextArrayOf
long Failures();     // injected since the last FailAt or FailNextArrayOf
long Live();         // counted allocations not yet freed

}  // namespace counting
