#pragma once

#include <windows.h>
#include <shlobj.h>

#include <list>
#include <memory>

struct ExplorerMenu;

// The attachments of one right-click as shell item identifiers relative to
// the ExplorerMenu's parentFolder, in the order of the host's text. The list
// owns its identifiers; only FreeItemList frees them.
struct ItemIdList {
    std::list<LPITEMIDLIST> items;
};

// Parses the host's attachment path text and binds the first path's folder
// into menu->parentFolder. Null when no attachment was recognised.
ItemIdList* BuildItemList(const char* text, ExplorerMenu* menu);

// The list's identifiers in list order; they stay with the list.
std::unique_ptr<LPCITEMIDLIST[]> ItemListToArray(const ItemIdList* list);

// Frees every identifier through the shell's allocator, then the list.
void FreeItemList(ItemIdList* list);
