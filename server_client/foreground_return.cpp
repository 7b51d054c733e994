#include "foreground_return.h"

#include "trace.h"

namespace {

// The context is the client's window itself: the callback shares no state
// with the host's thread.
VOID CALLBACK ServerEnded(PVOID context, BOOLEAN /*timedOut*/) {
    const HWND client = static_cast<HWND>(context);
    if (GetForegroundWindow() != nullptr || !IsWindow(client)) return;
    Trace("server: ended with its menu up, the foreground back to the client");
    SetForegroundWindow(client);
}

}  // namespace

bool ForegroundReturn::Watch(HANDLE process, HWND client) {
    Stop();
    if (process == nullptr || client == nullptr) return false;
    if (!RegisterWaitForSingleObject(&wait_, process, ServerEnded, client, INFINITE,
                                     WT_EXECUTEONLYONCE | WT_EXECUTEINWAITTHREAD)) {
        wait_ = nullptr;
        return false;
    }
    return true;
}

void ForegroundReturn::Stop() {
    if (wait_ == nullptr) return;
    // INVALID_HANDLE_VALUE: returns only once a callback under way is done.
    UnregisterWaitEx(wait_, INVALID_HANDLE_VALUE);
    wait_ = nullptr;
}
