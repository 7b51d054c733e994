// A WH_GETMESSAGE hook that does nothing but pass every message on, in a DLL
// of its own, so that the benchmark installs it exactly as the plug-in
// installs its hook: from a DLL, with the DLL's module handle.

#include <windows.h>

extern "C" __declspec(dllexport) LRESULT CALLBACK NoOpHook(int code, WPARAM wParam, LPARAM lParam) {
    return CallNextHookEx(nullptr, code, wParam, lParam);
}
