#pragma once

// Keys pressed through the X server, as a real keyboard's are (XTest, by
// xdotool): Wine reads them as X events, so what it believes down agrees with
// what the X server says is down. Keys pressed with SendInput never reach the
// X server; a Wine that compares its key state with the X server's when a
// window maps under the pointer then sends a release of its own for each of
// them. The keys go to the window that has the X input focus, which Wine
// gives to the window it activates.

#include <windows.h>

namespace host {

// Each returns once the X server has the key's event; false (and the key
// untouched) when the X server could not be reached that way, xdotool missing.
bool XKeyDown(WORD vk);
bool XKeyUp(WORD vk);

}  // namespace host
