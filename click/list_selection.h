#pragma once

#include <windows.h>

// The attachment list-view's selection, as the plug-in changes it for a
// press that it takes away from the list.

// Sets the item's state bits of mask to state; index -1 is every item.
void SetItemState(HWND list, int index, UINT state, UINT mask);

// What the list-view itself does with a right button press, which the hook
// takes away from it: the item pressed on takes the focus, and without Ctrl
// an item outside the selection becomes the selection alone (comctl32's
// WM_RBUTTONDOWN). A press beside every item leaves the selection as it is,
// so that the menu there is the selection's. pt is in screen coordinates.
// Returns the index of the item pressed on, negative for none.
int SelectAsTheListDoes(HWND list, POINT pt, bool ctrl);
