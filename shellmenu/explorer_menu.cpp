#include "explorer_menu.h"

#include "item_list.h"
#include "trace.h"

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

    menu->hMenu = CreatePopupMenu();
    // Without IContextMenu2 the shell could not fill submenus or draw its
    // entries: the menu is abandoned, and ReleaseMenu cleans up.
    if (menu->contextMenu2 == nullptr) return nullptr;

    const HRESULT hr3 =
        menu->contextMenu2->QueryContextMenu(menu->hMenu, 0, kFirstCommandId, kLastCommandId, CMF_EXPLORE);
    menu->active = true;
    Trace("GetExplorerMenu end. ret=[%x], [0x%x]", hr3, menu->hMenu);
    return menu->hMenu;
}

LRESULT HandleMenuMsg(ExplorerMenu* menu, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!menu->active || menu->contextMenu2 == nullptr) return 1;
    Trace("HandleMenuMsg: 0x%x, 0x%x, 0x%x", msg, wParam, lParam);
    return menu->contextMenu2->HandleMenuMsg(msg, wParam, lParam);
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
    const HRESULT hr = menu->contextMenu2 ? menu->contextMenu2->InvokeCommand(&info) : E_UNEXPECTED;
    Trace("InvokeCommand end. [%x]", hr);
    ReleaseMenu(menu);
    return hr;
}

void ReleaseMenu(ExplorerMenu* menu) {
    menu->active = false;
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
