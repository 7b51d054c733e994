#include "server_request.h"

#include <shlobj.h>

#include <cstring>
#include <memory>
#include <new>

#include "explorer_menu.h"
#include "item_list.h"
#include "plugin_state.h"
#include "server_connection.h"
#include "trace.h"

namespace {

// The keys the server's menu is for, as the hook saw them at the click.
uint32_t KeysNow(MenuVerbs verbs) {
    uint32_t keys = verbs == MenuVerbs::Extended ? static_cast<uint32_t>(server_messages::kExtendedVerbs) : 0u;
    if (GetKeyState(VK_SHIFT) < 0) keys |= server_messages::kShift;
    if (GetKeyState(VK_CONTROL) < 0) keys |= server_messages::kControl;
    return keys;
}

// The host thread's DPI awareness, which the server's menu thread takes; -1
// where Windows has no such call (before Windows 10 1607).
int32_t DpiAwarenessNow() {
    using GetContext = DPI_AWARENESS_CONTEXT(WINAPI*)();
    using GetAwareness = int(WINAPI*)(DPI_AWARENESS_CONTEXT);
    const HMODULE user32 = GetModuleHandleW(L"user32.dll");
    const GetContext getContext =
        reinterpret_cast<GetContext>(reinterpret_cast<void*>(GetProcAddress(user32, "GetThreadDpiAwarenessContext")));
    const GetAwareness getAwareness = reinterpret_cast<GetAwareness>(
        reinterpret_cast<void*>(GetProcAddress(user32, "GetAwarenessFromDpiAwarenessContext")));
    if (getContext == nullptr || getAwareness == nullptr) return -1;
    const int awareness = getAwareness(getContext());
    return awareness >= 0 && awareness <= 2 ? awareness : -1;
}

}  // namespace

void StartServerAhead(PluginState& state, const MSG& msg) {
    if (state.serverConnection && msg.hwnd != nullptr && msg.hwnd == state.hwndAttach) {
        state.serverConnection->StartAhead();
    }
}

bool TakeMenuClosed(PluginState& state, const MSG& msg) {
    ServerConnection* connection = state.serverConnection.get();
    if (connection == nullptr || connection->MenuClosedMessage() == 0 || msg.message != connection->MenuClosedMessage())
        return false;
    connection->OnMenuClosed(static_cast<uint32_t>(msg.wParam));
    return true;
}

MenuOutcome ShowMenuThroughServer(ServerConnection& connection, const MenuClick& click) {
    ItemListPaths paths;
    if (!paths.Read(click.items)) return MenuOutcome::Failed;

    // The list's own window: the main window, or the temporary message
    // window for a click in its list.
    HWND client = GetAncestor(click.list, GA_ROOT);
    if (client == nullptr) client = click.owner;
    server_messages::MenuRequest request = {};
    request.keys = KeysNow(click.verbs);
    request.point = click.pt;
    GetWindowRect(client, &request.ownerRect);
    request.clientWindow = reinterpret_cast<uintptr_t>(client);
    request.dpiAwareness = DpiAwarenessNow();
    request.pathCount = static_cast<uint32_t>(paths.size());
    request.paths = paths.Get();
    return connection.Ask(request, GetFocus());
}
