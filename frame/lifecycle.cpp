#include <windows.h>

#include <new>

#include "explorer_menu.h"
#include "hook.h"
#include "host_api.h"
#include "main_window.h"
#include "plugin_state.h"
#include "server_connection.h"
#include "trace.h"

void init(PluginState* state) {
    if (!BindHostApi()) return;
    // Set before the hook and the subclass exist, so both may rely on it.
    g_boundPlugin = state;

    HWND scratch = nullptr;
    g_hostApi.EDA_GetStaticWindows(&state->hwnd, &scratch, &scratch, &scratch, &state->hwndAttach);
    Trace("init: hwnd=[%x], hwndAttach=[%x]", state->hwnd, state->hwndAttach);

    // A thread identifier of 0 would hook every thread of the desktop: without
    // the main window's own thread there is no hook at all.
    const DWORD thread = state->hwnd ? GetWindowThreadProcessId(state->hwnd, nullptr) : 0;
    state->hHook = thread ? SetWindowsHookExW(WH_GETMESSAGE, GetMsgProc, g_hInstance, thread) : nullptr;

    SubclassMainWindow(state);

    state->pExplorerMenu = CreateExplorerMenu();
    state->serverConnection = CreateServerConnection(g_hInstance);
}

void term(PluginState* state) {
    UnsubclassMainWindow(state);
    if (state->hHook) UnhookWindowsHookEx(state->hHook);
    state->serverConnection.reset();
    if (state->pExplorerMenu) DestroyExplorerMenu(state->pExplorerMenu);
}

BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD reason, LPVOID reserved) {
    switch (reason) {
        case DLL_PROCESS_ATTACH: {
            g_hInstance = hInstance;
            PluginState* state = new (std::nothrow) PluginState();
            if (state != nullptr) init(state);
            g_loadedPlugin = state;
            break;
        }
        case DLL_PROCESS_DETACH:
            // A non-null reserved: the process is ending, its other threads
            // are gone and the loader lock is held. Nothing is undone then:
            // the hook, the subclass and the shell objects end with the
            // process, and a Release now could call into a DLL that has
            // already been detached.
            if (reserved != nullptr) break;
            if (g_loadedPlugin != nullptr) {
                term(g_loadedPlugin);
                delete g_loadedPlugin;
                g_loadedPlugin = nullptr;
            }
            break;
        default:
            break;
    }
    return TRUE;
}
