#pragma once

#include <windows.h>

#include <shlobj.h>

#include <cstdint>
#include <memory>

#include "shell_holders.h"

struct ExplorerMenu;
struct ItemIdList;

// The folder that the latest request's paths were bound into, kept for the
// next request: binding a folder through the desktop is most of the
// server's work for a click, and clicks follow each other in one folder. It
// holds the folder part of the path as the request wrote it (its last
// backslash included) and one reference on the bound folder, which
// resolves each name anew on the disk.
struct BoundFolder {
    std::unique_ptr<wchar_t[]> path;
    ComRef<IShellFolder> folder;

    void Clear() {
        folder.Reset();
        path.reset();
    }
};

// The item list of a request's full paths, which the client has already
// checked and spelled as the files are named: the first path's folder bound
// into the list through menu's desktop, and each path of that same folder (compared
// without regard to case) looked up in it, in order. Paths of other folders
// and names the folder does not know are left out. Null when no item is
// left, and when memory ran out; the caller frees the list with FreeItemList.
// With latest, a folder written exactly as latest's (the same characters,
// case included) is taken from it rather than bound again, and a folder
// bound anew replaces it there.
ItemIdList* ItemListOfPaths(const wchar_t* const* paths, uint32_t count, const ExplorerMenu* menu,
                            BoundFolder* latest = nullptr);
