#pragma once

// The program's global operator new and delete, replaced by counting ones.
// Allocations are counted only while the main thread runs the plug-in's own
// code (between InPlugin and InHost markers), so that the host's and the
// test's allocations stay out of the figures. While counting, the k-th
// allocation can be made to fail with std::bad_alloc, once or from then on.

namespace counting {

// Marks the plug-in's code: allocations are counted until the marker goes.
class InPlugin {
public:
    InPlugin();
    ~InPlugin();
    InPlugin(const InPlugin&) = delete;
    InPlugin& operator=(const InPlugin&) = delete;

private:
    bool previous_;
};

// Marks a call out of the plug-in (into the host): not counted.
class InHost {
public:
    InHost();
    ~InHost();
    InHost(const InHost&) = delete;
    InHost& operator=(const InHost&) = delete;

private:
    bool previous_;
};

// Counting starts again from 0; the k-th counted allocation from now fails
// (k = 0: none), and with persistent every one after it too.
void FailAt(long k, bool persistent = false);
long Allocations();  // counted since the last FailAt
long Failures();     // injected since the last FailAt
long Live();         // counted allocations not yet freed

}  // namespace counting
