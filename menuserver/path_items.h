#pragma once

#include <windows.h>

#include <cstdint>

struct ExplorerMenu;
struct ItemIdList;

// The item list of a request's full paths, which the client has already
// checked and spelled as the files are named: the first path's folder bound
// into the list through menu's desktop, and each path of that same folder (compared
// without regard to case) looked up in it, in order. Paths of other folders
// and names the folder does not know are left out. Null when no item is
// left, and when memory ran out; the caller frees the list with FreeItemList.
ItemIdList* ItemListOfPaths(const wchar_t* const* paths, uint32_t count, const ExplorerMenu* menu);
