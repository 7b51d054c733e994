#include "explorer_menu.h"

#include "item_list.h"
#include "trace.h"

namespace {

// The interface that every call on the menu goes through: IContextMenu2 when
// the menu object offers it, else its IContextMenu.
IContextMenu* MenuShell(ExplorerMenu* menu) {
    if (menu->contextMenu2) return menu->contextMenu2;
    return menu->contextMenu;
}

}  // namespace

HMENU GetExplorerMenu(ExplorerMenu* menu, const ItemIdList* items, HWND owner) {
    menu->hwndOwner = owner;
    if (menu->parentFolder == nullptr) return nullptr;

    HRESULT hr1;
    {
        // Without memory for the array there is no menu; nothing is held yet.
        std::unique_ptr<LPCITEMIDLIST[]> array = ItemListToArray(items);
        if (!array) return nullptr;
        hr1 =
            menu->parentFolder->GetUIObjectOf(menu->hwndOwner, static_cast<UINT>(items->items.size()), array.get(),
                                              IID_IContextMenu, nullptr, reinterpret_cast<void**>(&menu->contextMenu));
    }
    Trace("GetUIObjectOf IID_IContextMenu. [%x]", hr1);
    if (menu->contextMenu == nullptr) return nullptr;

    const HRESULT hr2 =
        menu->contextMenu->QueryInterface(IID_IContextMenu2, reinterpret_cast<void**>(&menu->contextMenu2));
    Trace("QueryInterface IID_IContextMenu2. [%x]", hr2);
    // IContextMenu3 adds HandleMenuMsg2, whose result is the one that menu
    // characters need.
    const HRESULT hr4 =
        menu->contextMenu->QueryInterface(IID_IContextMenu3, reinterpret_cast<void**>(&menu->contextMenu3));
    Trace("QueryInterface IID_IContextMenu3. [%x]", hr4);

    menu->hMenu = CreatePopupMenu();
    // A menu object with IContextMenu alone cannot fill submenus or draw
    // entries, but its plain entries still work: its menu is shown, with
    // nothing to forward.
    const HRESULT hr3 = MenuShell(menu)->QueryContextMenu(menu->hMenu, 0, kFirstCommandId, kLastCommandId, CMF_EXPLORE);
    menu->active = true;
    Trace("GetExplorerMenu end. ret=[%x], [0x%x]", hr3, menu->hMenu);
    return menu->hMenu;
}

LRESULT HandleMenuMsg(ExplorerMenu* menu, UINT msg, WPARAM wParam, LPARAM lParam) {
    // The menu asks what to do with a character; anything but an answer of
    // the handler is "ignore", never an HRESULT read as a menu answer.
    const LRESULT unanswered = msg == WM_MENUCHAR ? MAKELRESULT(0, MNC_IGNORE) : 1;
    if (!menu->active || (menu->contextMenu3 == nullptr && menu->contextMenu2 == nullptr)) return unanswered;
    Trace("HandleMenuMsg: 0x%x, 0x%x, 0x%x", msg, wParam, lParam);
    if (menu->contextMenu3) {
        LRESULT result = 0;
        const HRESULT hr = menu->contextMenu3->HandleMenuMsg2(msg, wParam, lParam, &result);
        if (SUCCEEDED(hr)) return result;
        return msg == WM_MENUCHAR ? unanswered : hr;
    }
    const HRESULT hr = menu->contextMenu2->HandleMenuMsg(msg, wParam, lParam);
    return msg == WM_MENUCHAR ? unanswered : hr;
}

HRESULT InvokeCommand(ExplorerMenu* menu, UINT commandId) {
    Trace("InvokeCommand start. [%x]", commandId);
    CMINVOKECOMMANDINFO info = {};
    info.cbSize = sizeof info;
    info.fMask = 0;
    info.hwnd = menu->hwndOwner;
    // The verb offset: for identifiers 0xFF00 to 0xFFFF this is the
    // identifier less the first one.
    info.lpVerb = MAKEINTRESOURCEA((LOWORD(commandId) + 0x100) & 0xFFFF);
    info.lpParameters = nullptr;
    info.lpDirectory = nullptr;
    info.nShow = SW_SHOWNORMAL;
    info.dwHotKey = 0;
    info.hIcon = nullptr;
    // The shell may pump messages while it carries out the command, so the
    // menu stays active, and its messages forwarded, until it returns.
    const HRESULT hr = menu->contextMenu ? MenuShell(menu)->InvokeCommand(&info) : E_UNEXPECTED;
    Trace("InvokeCommand end. [%x]", hr);
    ReleaseMenu(menu);
    return hr;
}

void ReleaseMenu(ExplorerMenu* menu) {
    menu->active = false;
    if (menu->contextMenu3) {
        menu->contextMenu3->Release();
        menu->contextMenu3 = nullptr;
    }
    if (menu->contextMenu2) {
        menu->contextMenu2->Release();
        menu->contextMenu2 = nullptr;
    }
    if (menu->contextMenu) {
        menu->contextMenu->Release();
        menu->contextMenu = nullptr;
    }
    if (menu->hMenu) {
        DestroyMenu(menu->hMenu);
        menu->hMenu = nullptr;
    }
}
