#include "owner_window.h"

#include <cstdint>

#include "explorer_menu.h"
#include "fault_policy.h"

namespace {

// Posted to a menu thread's owner window: end the menu that is up, a newer
// request has come.
const UINT kEndMenuMessage = WM_APP + 1;

LRESULT CALLBACK OwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    ExplorerMenu* menu = reinterpret_cast<ExplorerMenu*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (menu && menu->active && IsShellMenuMessage(msg, wParam)) {
        const DWORD slot = ShellCallDepthSlot();
        const uintptr_t depth = reinterpret_cast<uintptr_t>(TlsGetValue(slot));
        TlsSetValue(slot, reinterpret_cast<void*>(depth + 1));
        const LRESULT result = HandleMenuMsg(menu, msg, wParam, lParam);
        TlsSetValue(slot, reinterpret_cast<void*>(depth));
        return result;
    }
    if (msg == kEndMenuMessage) {
        // Dispatched by the menu's own loop: ends this thread's menu, if it is
        // still up, as a click elsewhere would.
        if (menu && menu->active) EndMenu();
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

const wchar_t kOwnerClass[] = L"QuillobranteMenuOwner";

}  // namespace

bool RegisterOwnerClass(HINSTANCE instance) {
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = OwnerProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kOwnerClass;
    return RegisterClassW(&windowClass) != 0;
}

HWND MakeOwner(ExplorerMenu* menu) {
    // Never shown: a tool window, so that no taskbar button appears for it.
    const HWND owner = CreateWindowExW(WS_EX_TOOLWINDOW, kOwnerClass, L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                       GetModuleHandleW(nullptr), nullptr);
    if (owner != nullptr) SetWindowLongPtrW(owner, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(menu));
    return owner;
}

void EndMenuOf(HWND owner) {
    PostMessageW(owner, kEndMenuMessage, 0, 0);
}
