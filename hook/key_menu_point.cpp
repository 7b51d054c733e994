#include "key_menu_point.h"

#include <commctrl.h>

namespace {

// The part of the client area where items can be seen: below the column
// header when there is one.
RECT ItemArea(HWND list) {
    RECT area = {};
    GetClientRect(list, &area);
    const HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
    RECT headerRect = {};
    if (header != nullptr && IsWindowVisible(header) && GetWindowRect(header, &headerRect)) {
        POINT bottom = {headerRect.left, headerRect.bottom};
        ScreenToClient(list, &bottom);
        if (bottom.y > area.top) area.top = bottom.y;
    }
    return area;
}

// The item's rectangle of that kind (LVIR_BOUNDS, LVIR_LABEL) as far as it is
// in view; empty when none of it is.
RECT VisiblePart(HWND list, int index, int kind, const RECT& area) {
    RECT item = {};
    item.left = kind;
    RECT visible = {};
    if (SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item))) {
        IntersectRect(&visible, &item, &area);
    }
    return visible;
}

// The middle of the item's label where it shows, else of what shows of its
// row. False when the item is out of view.
bool PointInItem(HWND list, int index, const RECT& area, POINT* pt) {
    const RECT row = VisiblePart(list, index, LVIR_BOUNDS, area);
    if (IsRectEmpty(&row)) return false;
    const RECT label = VisiblePart(list, index, LVIR_LABEL, area);
    const RECT& at = IsRectEmpty(&label) ? row : label;
    pt->x = (at.left + at.right) / 2;
    pt->y = (at.top + at.bottom) / 2;
    return true;
}

int NextItem(HWND list, int after, UINT which) {
    return static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(after), MAKELPARAM(which, 0)));
}

}  // namespace

POINT KeyMenuPoint(HWND list) {
    const RECT area = ItemArea(list);
    POINT pt = {0, 0};
    const int focused = NextItem(list, -1, LVNI_FOCUSED);
    bool found = focused >= 0 && PointInItem(list, focused, area, &pt);
    // In the report and list views nothing before the top item is in view; in
    // the others the top index is 0.
    const int top = static_cast<int>(SendMessageW(list, LVM_GETTOPINDEX, 0, 0));
    for (int index = NextItem(list, top - 1, LVNI_SELECTED); !found && index >= 0;
         index = NextItem(list, index, LVNI_SELECTED)) {
        found = PointInItem(list, index, area, &pt);
    }
    if (!found) pt = POINT{0, 0};
    ClientToScreen(list, &pt);
    return pt;
}
