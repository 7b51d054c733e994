#include "server_request.h"

#include <shlobj.h>

#include <cstring>
#include <memory>
#include <new>

#include "explorer_menu.h"
#include "item_list.h"
#include "plugin_state.h"
#include "server_connection.h"
#include "shell_holders.h"
#include "trace.h"

namespace {

// A text the shell handed back in a STRRET, as UTF-16 in its own buffer;
// null when there is none or memory ran out.
std::unique_ptr<wchar_t[]> TextOf(const StrRetHolder& name, LPCITEMIDLIST id) {
    std::unique_ptr<wchar_t[]> text;
    if (name.IsWide()) {
        const wchar_t* wide = name.Wide();
        if (wide == nullptr) return text;
        const size_t length = wcslen(wide);
        text.reset(new (std::nothrow) wchar_t[length + 1]);
        if (text) std::memcpy(text.get(), wide, (length + 1) * sizeof(wchar_t));
        return text;
    }
    const char* narrow = name.Narrow(id);
    if (narrow == nullptr) return text;
    const int length = MultiByteToWideChar(CP_ACP, 0, narrow, -1, nullptr, 0);
    if (length <= 0) return text;
    text.reset(new (std::nothrow) wchar_t[length]);
    if (text) MultiByteToWideChar(CP_ACP, 0, narrow, -1, text.get(), length);
    return text;
}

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
    IShellFolder* const folder = click.items.folder.Get();
    const size_t count = click.items.items.size();
    std::unique_ptr<std::unique_ptr<wchar_t[]>[]> texts(new (std::nothrow) std::unique_ptr<wchar_t[]>[count]);
    std::unique_ptr<const wchar_t*[]> paths(new (std::nothrow) const wchar_t*[count]);
    if (!texts || !paths || folder == nullptr) return MenuOutcome::Failed;
    size_t i = 0;
    for (LPITEMIDLIST id : click.items.items) {
        StrRetHolder name;
        if (FAILED(folder->GetDisplayNameOf(id, SHGDN_FORPARSING, name.Put()))) {
            return MenuOutcome::Failed;
        }
        texts[i] = TextOf(name, id);
        if (!texts[i]) return MenuOutcome::Failed;
        paths[i] = texts[i].get();
        ++i;
    }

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
    request.pathCount = static_cast<uint32_t>(count);
    request.paths = paths.get();
    return connection.Ask(request, GetFocus());
}
