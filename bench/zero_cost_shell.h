#pragma once

// Stand-ins of the shell that cost next to nothing, for timing the plug-in's
// own code: the plug-in's way and the bare shell calls, both run against
// them, differ only in the plug-in's own work. Each identifier they hand
// out is a real one-item identifier from the task allocator, freed as the
// shell's are; everything else they do is a return.

#include <windows.h>
#include <shlobj.h>

namespace bench {

struct ZeroCostShell {
    IShellFolder* desktop;  // ParseDisplayName: a new identifier; BindToObject: folder
    IShellFolder* folder;   // ParseDisplayName: a new identifier; GetUIObjectOf: menu
    IContextMenu* menu;     // IContextMenu2 and 3 too; QueryContextMenu adds nothing
};

// The process's one set of stand-ins; they live as long as it does.
const ZeroCostShell& ZeroShell();

// While on, the popup menus of module's code (the plug-in's, linked into it)
// are made and destroyed at no cost: CreatePopupMenu and DestroyMenu in its
// import table are stand-ins. False when the module imports neither.
bool UseZeroCostMenus(HMODULE module, bool on);

}  // namespace bench
