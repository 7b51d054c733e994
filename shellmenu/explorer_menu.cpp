#include "explorer_menu.h"

#include <shellapi.h>

#include <new>

#include "item_list.h"
#include "shell_holders.h"
#include "trace.h"

namespace {

// The file-system path of the folder that holds the items; false when it has
// none (a folder of the namespace only, such as a class item's) or the shell
// cannot tell it. Only a directory that exists is one: Wine's shell spells
// the folder of a class that declares no attributes as "::{class}", which a
// program could not be started in.
bool FolderPathOf(const ExplorerMenu* menu, wchar_t (&path)[MAX_PATH]) {
    // The folder's identifier comes from the shell's allocator and goes back
    // to it; without one there is nothing to free it with.
    IMalloc* const allocator = menu->session.allocator;
    if (menu->parentFolder == nullptr || allocator == nullptr) return false;
    ComRef<IPersistFolder2> persist;
    menu->parentFolder->QueryInterface(IID_IPersistFolder2, reinterpret_cast<void**>(persist.Put()));
    if (persist.Get() == nullptr) return false;
    ItemIdHolder folderId(allocator);
    persist.Get()->GetCurFolder(folderId.Put());
    if (folderId.Get() == nullptr) return false;
    if (!SHGetPathFromIDListW(folderId.Get(), path) || path[0] == L'\0') return false;
    const DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The path in the ANSI code page, for handlers that read the narrow fields;
// false when a character of it has no exact form there, since a path with
// stand-in characters would name another folder.
bool ToAnsiExactly(const wchar_t* path, char (&ansi)[2 * MAX_PATH]) {
    BOOL lossy = FALSE;
    // UTF-8 spells every character and takes neither the flag nor the question.
    const bool utf8 = GetACP() == CP_UTF8;
    const int written = WideCharToMultiByte(CP_ACP, utf8 ? 0 : WC_NO_BEST_FIT_CHARS, path, -1, ansi, sizeof ansi,
                                            nullptr, utf8 ? nullptr : &lossy);
    return written > 0 && !lossy;
}

// The interface that every call on the menu goes through: IContextMenu2 when
// the menu object offers it, else its IContextMenu.
IContextMenu* MenuShell(ExplorerMenu* menu) {
    if (menu->contextMenu2) return menu->contextMenu2;
    return menu->contextMenu;
}

}  // namespace

HMENU GetExplorerMenu(ExplorerMenu* menu, const ItemIdList* items, HWND owner, const POINT* invokedAt,
                      MenuVerbs verbs) {
    menu->hwndOwner = owner;
    menu->hasInvokePoint = invokedAt != nullptr;
    menu->ptInvoke = invokedAt ? *invokedAt : POINT{};
    if (items == nullptr || items->folder.Get() == nullptr) return nullptr;
    // The menu's own reference on its items' folder, for the command's
    // working directory; ReleaseMenu lets it go with the menu's interfaces.
    if (menu->parentFolder) menu->parentFolder->Release();
    menu->parentFolder = items->folder.Get();
    menu->parentFolder->AddRef();

    HRESULT uiObjectResult;
    {
        // Without memory for the array there is no menu; only the folder is
        // held yet, which ReleaseMenu lets go.
        std::unique_ptr<LPCITEMIDLIST[]> array = ItemListToArray(items);
        if (!array) return nullptr;
        uiObjectResult =
            menu->parentFolder->GetUIObjectOf(menu->hwndOwner, static_cast<UINT>(items->items.size()), array.get(),
                                              IID_IContextMenu, nullptr, reinterpret_cast<void**>(&menu->contextMenu));
    }
    Trace("GetUIObjectOf IID_IContextMenu. [%x]", uiObjectResult);
    if (menu->contextMenu == nullptr) return nullptr;

    const HRESULT menu2Result =
        menu->contextMenu->QueryInterface(IID_IContextMenu2, reinterpret_cast<void**>(&menu->contextMenu2));
    Trace("QueryInterface IID_IContextMenu2. [%x]", menu2Result);
    // IContextMenu3 adds HandleMenuMsg2, whose result is the one that menu
    // characters need.
    const HRESULT menu3Result =
        menu->contextMenu->QueryInterface(IID_IContextMenu3, reinterpret_cast<void**>(&menu->contextMenu3));
    Trace("QueryInterface IID_IContextMenu3. [%x]", menu3Result);

    menu->hMenu = CreatePopupMenu();
    // A menu object with IContextMenu alone cannot fill submenus or draw
    // entries, but its plain entries still work: its menu is shown, with
    // nothing to forward.
    const UINT flags = CMF_EXPLORE | (verbs == MenuVerbs::Extended ? CMF_EXTENDEDVERBS : 0);
    const HRESULT queryResult =
        MenuShell(menu)->QueryContextMenu(menu->hMenu, 0, kFirstCommandId, kLastCommandId, flags);
    menu->active = true;
    Trace("GetExplorerMenu end. ret=[%x], [0x%x]", queryResult, menu->hMenu);
    return menu->hMenu;
}

bool IsShellMenuMessage(UINT msg, WPARAM wParam) {
    switch (msg) {
        case WM_DRAWITEM:
        case WM_MEASUREITEM:
            return wParam == 0;
        case WM_INITMENUPOPUP:
        case WM_MENUCHAR:
            return true;
        default:
            return false;
    }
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
    const WORD verbOffset = static_cast<WORD>(commandId - kFirstCommandId);
    CMINVOKECOMMANDINFOEX info = {};
    info.cbSize = sizeof info;
    info.fMask = CMIC_MASK_UNICODE;
    info.hwnd = menu->hwndOwner;
    info.lpVerb = MAKEINTRESOURCEA(verbOffset);
    info.lpVerbW = MAKEINTRESOURCEW(verbOffset);
    info.nShow = SW_SHOWNORMAL;
    if (menu->hasInvokePoint) {
        info.fMask |= CMIC_MASK_PTINVOKE;
        info.ptInvoke = menu->ptInvoke;
    }
    // The keys as the menu's loop left them when the entry was chosen:
    // handlers read them as Explorer passes them (Shift on "Delete" deletes
    // for good instead of to the Recycle Bin).
    if (GetKeyState(VK_SHIFT) < 0) info.fMask |= CMIC_MASK_SHIFT_DOWN;
    if (GetKeyState(VK_CONTROL) < 0) info.fMask |= CMIC_MASK_CONTROL_DOWN;
    // Commands that start a program start it in the attachments' folder.
    wchar_t directoryW[MAX_PATH];
    char directoryA[2 * MAX_PATH];
    if (FolderPathOf(menu, directoryW)) {
        info.lpDirectoryW = directoryW;
        if (ToAnsiExactly(directoryW, directoryA)) info.lpDirectory = directoryA;
    }
    // The menu has closed: a command with a message loop of its own leaves
    // the host usable meanwhile, and the menus that the host then opens are
    // its own, so no menu message goes to the shell any more. The menu's
    // interfaces stay held until the shell returns.
    menu->active = false;
    const HRESULT hr = menu->contextMenu ? MenuShell(menu)->InvokeCommand(reinterpret_cast<CMINVOKECOMMANDINFO*>(&info))
                                         : E_UNEXPECTED;
    Trace("InvokeCommand end. [%x]", hr);
    ReleaseMenu(menu);
    return hr;
}

void ReleaseMenu(ExplorerMenu* menu) {
    menu->active = false;
    menu->hasInvokePoint = false;
    menu->ptInvoke = POINT{};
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
    if (menu->parentFolder) {
        menu->parentFolder->Release();
        menu->parentFolder = nullptr;
    }
    if (menu->hMenu) {
        DestroyMenu(menu->hMenu);
        menu->hMenu = nullptr;
    }
}

ExplorerMenu* CreateExplorerMenu() {
    ExplorerMenu* menu = new (std::nothrow) ExplorerMenu();
    if (menu == nullptr) return nullptr;
    OpenShellSession(&menu->session);
    return menu;
}

void DestroyExplorerMenu(ExplorerMenu* menu) {
    if (menu == nullptr) return;
    // Only between menus: contextMenu, contextMenu2, contextMenu3, hMenu and
    // parentFolder are already null; a folder still held is let go all the
    // same, before the session.
    if (menu->parentFolder) menu->parentFolder->Release();
    CloseShellSession(&menu->session);
    delete menu;
}
