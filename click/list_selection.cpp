#include "list_selection.h"

#include <commctrl.h>

namespace {

// The index of the list item at pt (screen coordinates), negative for none.
int ItemAt(HWND list, POINT pt) {
    LVHITTESTINFO hit = {};
    hit.pt = pt;
    ScreenToClient(list, &hit.pt);
    hit.flags = LVHT_ONITEM;
    return static_cast<int>(SendMessageW(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
}

}  // namespace

void SetItemState(HWND list, int index, UINT state, UINT mask) {
    LVITEMW item = {};
    item.state = state;
    item.stateMask = mask;
    SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
}

int SelectAsTheListDoes(HWND list, POINT pt, bool ctrl) {
    const int index = ItemAt(list, pt);
    if (index < 0) return index;
    const bool selected =
        (SendMessageW(list, LVM_GETITEMSTATE, static_cast<WPARAM>(index), LVIS_SELECTED) & LVIS_SELECTED) != 0;
    if (ctrl || selected) {
        SetItemState(list, index, LVIS_FOCUSED, LVIS_FOCUSED);
        return index;
    }
    SetItemState(list, -1, 0, LVIS_SELECTED);
    SetItemState(list, index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    SendMessageW(list, LVM_SETSELECTIONMARK, 0, index);
    return index;
}
