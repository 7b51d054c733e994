#pragma once

// The system's double-click time for the length of a test, put back however
// the test ends: in a Wine session it outlasts the process. A long one makes
// a quick second press a double-click however loaded the machine is.

#include <windows.h>

namespace host {

class DoubleClickTime {
public:
    explicit DoubleClickTime(UINT ms) : previous_(GetDoubleClickTime()) { SetDoubleClickTime(ms); }
    ~DoubleClickTime() { SetDoubleClickTime(previous_); }
    DoubleClickTime(const DoubleClickTime&) = delete;
    DoubleClickTime& operator=(const DoubleClickTime&) = delete;

private:
    UINT previous_;
};

}  // namespace host
