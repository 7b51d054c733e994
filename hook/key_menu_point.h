#pragma once

#include <windows.h>

// Where a menu asked for from the keyboard comes up over a list-view, in
// screen coordinates: inside the focused item's row, as a right-click there
// would place it; when that item is out of view, in the first selected item
// in view; when none is, at the top-left corner of the list's client area.
POINT KeyMenuPoint(HWND list);
