#include "explorer_menu.h"

#include <new>

#include "first_folder.h"

ExplorerMenu* CreateExplorerMenu() {
    ExplorerMenu* menu = new (std::nothrow) ExplorerMenu();
    if (menu == nullptr) return nullptr;
    menu->folderSeen = new (std::nothrow) FolderSeenAsWritten();
    if (SHGetDesktopFolder(&menu->desktop) == S_OK) {
        SHGetMalloc(&menu->allocator);
    } else {
        menu->desktop = nullptr;
    }
    return menu;
}

void DestroyExplorerMenu(ExplorerMenu* menu) {
    if (menu == nullptr) return;
    // Only between menus: contextMenu, contextMenu2, contextMenu3, hMenu and
    // parentFolder are already null; a folder still held is let go all the
    // same.
    if (menu->parentFolder) menu->parentFolder->Release();
    if (menu->desktop) menu->desktop->Release();
    if (menu->allocator) menu->allocator->Release();
    delete menu->folderSeen;
    delete menu;
}
