#include "bare_click_handler.h"

#include <ole2.h>
#include <shlobj.h>

#include "call_timing.h"
#include "explorer_menu.h"

namespace bench {

namespace {

struct BareHandler {
    HHOOK hook;
    HWND owner;
    HWND list;
    WNDPROC prevWndProc;
    IShellFolder* desktop;  // for the handler's life, as the plug-in keeps its own
    IMalloc* allocator;
    IContextMenu2* openMenu;  // while the popup is up
    std::wstring directory;   // with its trailing backslash
    std::wstring fileName;
};

BareHandler g_bare;
int g_menusShown = 0;

void ShowMenu(POINT pt) {
    std::wstring directory = g_bare.directory;
    LPITEMIDLIST directoryId = nullptr;
    ULONG eaten = 0;
    if (g_bare.desktop->ParseDisplayName(nullptr, nullptr, &directory[0], &eaten, &directoryId, nullptr) != S_OK) {
        return;
    }
    IShellFolder* parent = nullptr;
    g_bare.desktop->BindToObject(directoryId, nullptr, IID_IShellFolder, reinterpret_cast<void**>(&parent));
    g_bare.allocator->Free(directoryId);
    if (parent == nullptr) return;

    std::wstring name = g_bare.fileName;
    LPITEMIDLIST id = nullptr;
    IContextMenu* contextMenu = nullptr;
    if (parent->ParseDisplayName(nullptr, nullptr, &name[0], &eaten, &id, nullptr) == S_OK && id) {
        LPCITEMIDLIST ids[] = {id};
        parent->GetUIObjectOf(g_bare.owner, 1, ids, IID_IContextMenu, nullptr, reinterpret_cast<void**>(&contextMenu));
    }
    if (contextMenu) {
        IContextMenu2* contextMenu2 = nullptr;
        contextMenu->QueryInterface(IID_IContextMenu2, reinterpret_cast<void**>(&contextMenu2));
        HMENU hMenu;
        {
            Span span(kCreatePopupMenu);
            hMenu = CreatePopupMenu();
        }
        if (contextMenu2) {
            contextMenu2->QueryContextMenu(hMenu, 0, kFirstCommandId, kLastCommandId, CMF_EXPLORE);
            g_bare.openMenu = contextMenu2;
            ++g_menusShown;
            // The bench only ever dismisses the menu, so the command is not
            // carried out.
            MarkMenuCall();
            TrackPopupMenu(hMenu, TPM_RETURNCMD | TPM_BOTTOMALIGN, pt.x, pt.y, 0, g_bare.owner, nullptr);
            g_bare.openMenu = nullptr;
            contextMenu2->Release();
        }
        contextMenu->Release();
        DestroyMenu(hMenu);
    }
    if (id) g_bare.allocator->Free(id);
    parent->Release();
}

LRESULT CALLBACK BareGetMsgProc(int code, WPARAM wParam, LPARAM lParam) {
    MSG* msg = reinterpret_cast<MSG*>(lParam);
    if (code >= 0 && wParam == PM_REMOVE && LOWORD(msg->message) == WM_RBUTTONDOWN && !(msg->wParam & MK_SHIFT)) {
        // The press is judged where it was made, by its own point and the
        // window it was delivered to, as the plug-in judges it. The calls out
        // are timed as the plug-in's are (call_timing.h).
        MarkPressTaken();
        const POINT pressedAt = msg->pt;
        HWND hit = msg->hwnd;
        if (hit == nullptr) {
            Span span(kWindowFromPoint);
            hit = WindowFromPoint(pressedAt);
        }
        if (hit == g_bare.list) {
            ShowMenu(pressedAt);
            msg->message = WM_NULL;
        }
    }
    Span span(kCallNextHookEx);
    return CallNextHookEx(g_bare.hook, code, wParam, lParam);
}

// The messages that IContextMenu2 takes while its menu is up; WM_DRAWITEM and
// WM_MEASUREITEM belong to a menu only when wParam is 0.
LRESULT CALLBACK BareWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    const bool forMenu = msg == WM_INITMENUPOPUP || ((msg == WM_DRAWITEM || msg == WM_MEASUREITEM) && wParam == 0);
    if (forMenu && g_bare.openMenu) {
        g_bare.openMenu->HandleMenuMsg(msg, wParam, lParam);
        return msg == WM_INITMENUPOPUP ? 0 : TRUE;
    }
    Span span(kCallWindowProc);
    return CallWindowProcW(g_bare.prevWndProc, hwnd, msg, wParam, lParam);
}

}  // namespace

bool InstallBareClickHandler(HWND owner, HWND list, const std::wstring& path) {
    const size_t slash = path.rfind(L'\\');
    if (slash == std::wstring::npos) return false;
    g_bare = BareHandler();
    g_bare.owner = owner;
    g_bare.list = list;
    g_bare.directory = path.substr(0, slash + 1);
    g_bare.fileName = path.substr(slash + 1);
    SHGetDesktopFolder(&g_bare.desktop);
    SHGetMalloc(&g_bare.allocator);
    if (g_bare.desktop == nullptr || g_bare.allocator == nullptr) {
        RemoveBareClickHandler();
        return false;
    }
    // Installed as the plug-in installs its hook: with a module handle.
    g_bare.hook = SetWindowsHookExW(WH_GETMESSAGE, BareGetMsgProc, GetModuleHandleW(nullptr), GetCurrentThreadId());
    if (g_bare.hook == nullptr) {
        RemoveBareClickHandler();
        return false;
    }
    g_bare.prevWndProc =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrW(owner, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(BareWindowProc)));
    return true;
}

void RemoveBareClickHandler() {
    if (g_bare.prevWndProc) {
        SetWindowLongPtrW(g_bare.owner, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_bare.prevWndProc));
    }
    if (g_bare.hook) UnhookWindowsHookEx(g_bare.hook);
    if (g_bare.desktop) g_bare.desktop->Release();
    if (g_bare.allocator) g_bare.allocator->Release();
    g_bare = BareHandler();
}

int BareMenusShown() {
    return g_menusShown;
}

}  // namespace bench
