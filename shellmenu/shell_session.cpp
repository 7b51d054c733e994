/*
 * Acquires and gives back a session's shell objects; closing also nulls the fields, so closing
 * twice releases nothing twice.
 */
#include "shell_session.h"

#include <new>

#include "first_folder.h"

void OpenShellSession(ShellSession* session) {
    session->folderSeen = new (std::nothrow) FolderSeenAsWritten();
    if (SHGetDesktopFolder(&session->desktop) == S_OK) {
        SHGetMalloc(&session->allocator);
    } else {
        // CloseShellSession releases any desktop that is not null, so a failed call must leave
        // null here.
        session->desktop = nullptr;
    }
}

void CloseShellSession(ShellSession* session) {
    if (session->desktop) session->desktop->Release();
    if (session->allocator) session->allocator->Release();
    delete session->folderSeen;
    *session = ShellSession{};
}
