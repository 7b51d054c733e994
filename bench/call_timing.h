#pragma once

// Timing of the calls that a click's handler makes on its way to the menu:
// the plug-in's calls into the system through its import table, the host's
// functions through the stand-in host's call timer, the shell's objects
// through their interface tables (shared by the plug-in and the bare
// handler), and the moments that cut a click into its phases. Only the
// outermost timed call counts, so a shell call made inside another one is
// not counted twice; nothing is recorded outside a click.

#include <windows.h>

#include <string>

#include "click_accounting.h"

namespace bench {

// The processor's time-stamp counter, and its ticks per µs measured once
// against QueryPerformanceCounter.
unsigned long long Ticks();
double TicksPerUs();

// A click: from BeginClick (just before the press is sent) to EndClick (the
// menu's first idle). MarkPressTaken and MarkMenuCall end the first and the
// second phase; only their first call in a click counts. The press counts as
// taken at the first timed call that does not pass a message on (any but
// CallNextHookEx and CallWindowProcW), the host's included.
void BeginClick();
void MarkPressTaken();
void MarkMenuCall();
void EndClick();
// The click since BeginClick; its phases are zero unless it ended.
ClickRecord LastClick();

// Times one call into a slot for as long as it lives.
class Span {
public:
    explicit Span(Slot slot);
    ~Span();
    Span(const Span&) = delete;
    Span& operator=(const Span&) = delete;

private:
    Slot slot_;
    int phase_;
    bool outermost_;
    unsigned long long start_;
};

// The stand-in host's call timer (host::SetCallTimer).
void TimeHostCall(const char* function, bool entering);

// Puts timing behind the plug-in DLL's imports of the calls above, and marks
// the menu call at its TrackPopupMenu. Again after every load. False when
// it does not import TrackPopupMenu.
bool TimePluginImports(HMODULE plugin);

// Puts timing into the interface tables of the desktop, of the folder of
// path, of the shell's context menu for path and of the shell's allocator,
// once for the process. False when the shell did not hand out one of them.
bool TimeShellObjects(const std::wstring& path);

}  // namespace bench
