#include "module_hold.h"

#include "plugin_state.h"
#include "window_relay.h"

namespace {

// The reference held for the current hook call, and the relay whose code
// drops it.
struct HeldModule {
    HMODULE module;
    WindowRelay* relay;
};
HeldModule g_held = {};

}  // namespace

void HoldOwnModuleUntilHookReturns(WindowRelay* relay) {
    if (g_held.module != nullptr || relay == nullptr) return;
    HMODULE module = nullptr;
    // By an address inside the image (its first byte): a reference on the
    // module as loaded, whatever its name.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(g_hInstance), &module)) {
        return;
    }
    g_held = {module, relay};
}

void* TakeHookExit() {
    if (g_held.module == nullptr) return nullptr;
    void* exit = HookExitThrough(g_held.relay, g_held.module);
    g_held = {};
    return exit;
}
