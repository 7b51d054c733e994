#pragma once

#include <windows.h>
#include <ole2.h>

// The shell's Copy and Cut go through the OLE clipboard, and its extensions
// are COM objects: for as long as one menu and its command run, the host's
// thread is OLE-initialised, and afterwards it is left as it was found. A
// thread of the multithreaded apartment (RPC_E_CHANGED_MODE) is used as it is.
class OleForMenu {
public:
    OleForMenu() : hr_(OleInitialize(nullptr)) {}
    OleForMenu(const OleForMenu&) = delete;
    OleForMenu& operator=(const OleForMenu&) = delete;
    ~OleForMenu() {
        // The thread was not initialised before: uninitialising it throws
        // away what a command put on the clipboard unless it is flushed first.
        if (hr_ == S_OK) OleFlushClipboard();
        if (hr_ == S_OK || hr_ == S_FALSE) OleUninitialize();
    }

private:
    HRESULT hr_;
};
