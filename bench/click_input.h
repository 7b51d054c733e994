#pragma once

// The real input of the click benchmarks: the right button's press and
// release, kept from making double-clicks.

#include <windows.h>

#include <cstdlib>

#include "ui_driver.h"

namespace bench {

inline void SendMouse(DWORD flags) {
    INPUT input = {};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    host::SendOneInput(input);
}

// Two presses close in time and place would make a double-click, which
// neither set-up takes: host::ItemPoint alternates between two points of the
// item further apart than the double-click rectangle, and a press that still
// comes close to the previous one waits out the double-click time first.
inline void KeepFromDoubleClick(POINT pt) {
    static POINT lastPt;
    static DWORD lastTime = 0;
    const DWORD since = GetTickCount() - lastTime;
    const DWORD needed = GetDoubleClickTime() + 50;
    const bool closeBy = std::abs(pt.x - lastPt.x) <= GetSystemMetrics(SM_CXDOUBLECLK) &&
                         std::abs(pt.y - lastPt.y) <= GetSystemMetrics(SM_CYDOUBLECLK);
    if (lastTime != 0 && closeBy && since < needed) Sleep(needed - since);
    lastPt = pt;
    lastTime = GetTickCount();
}

}  // namespace bench
