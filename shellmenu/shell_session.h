#pragma once

#include <windows.h>
#include <shlobj.h>

struct FolderSeenAsWritten;

// The shell objects that outlast every menu: the desktop and the shell's
// allocator, for the plug-in's life (in the menu server, a menu thread's),
// and the latest first folder that the desktop was found to name exactly as
// its line writes it, so that the next click on it needs no second look.
// Every field is null until OpenShellSession; CloseShellSession releases
// them in this order.
struct ShellSession {
    IShellFolder* desktop;
    IMalloc* allocator;  // null when the desktop could not be had
    // Owned; null when it could not be allocated.
    FolderSeenAsWritten* folderSeen;
};

// Takes the desktop and the allocator, and the room for the folder last
// seen; whatever cannot be had stays null.
void OpenShellSession(ShellSession* session);
void CloseShellSession(ShellSession* session);
