#pragma once

// One right-click through the stand-in host with real input, from the press
// to the moment the click is over: the menu that came up gets its script
// (Escape, or an entry chosen), and what the click came to is recorded.

#include <windows.h>

#include <functional>
#include <string>

#include "stand_in_host.h"
#include "ui_driver.h"

namespace soak {

struct CycleOutcome {
    int menusShown = 0;         // menus that came up and got the script
    int menuEntries = 0;        // entries of the first one
    int requests = 0;           // EDA_GetAttachPaths
    int releases = 0;           // EDA_ReleaseEdmaxBuffer
    bool pairedInOrder = true;  // each request released before the next one
    int outstandingTexts = 0;   // after the click
    bool hostSawPress = false;  // WM_RBUTTONDOWN reached the host's list or main window
    bool scriptFound = true;    // the script found its menu entry
    bool timedOut = false;      // the click had to be ended from outside
};

// What to do with the menu once it is up: press Escape (an empty entry) or
// choose the entry of that plain text.
inline CycleOutcome RightClickCycle(POINT pt, const std::wstring& entry = std::wstring()) {
    const DWORD kLimitMs = 8000;
    const UINT_PTR kIdleTimer = 0x5A;
    CycleOutcome outcome;
    bool served = false;
    host::ClearCalls();
    host::ClearMessages();
    host::SetMenuIdleHandler([&] {
        if (served) return;
        served = true;
        ++outcome.menusShown;
        outcome.menuEntries = static_cast<int>(host::MenuEntries(host::OpenMenu()).size());
        if (entry.empty() || !host::ChooseMenuEntry(entry)) {
            outcome.scriptFound = entry.empty();
            host::PressKey(VK_ESCAPE);
        }
    });
    // Keeps the menu's loop waking up, so that its idle message comes again.
    SetTimer(host::GetWindows().main, kIdleTimer, 100, nullptr);
    {
        host::ModalWatchdog watchdog(kLimitMs);
        host::RightClick(pt);
        // The hook has returned by the time a dispatched message is checked:
        // the menu has come and gone, or the press reached the host (whose
        // list-view may take the release in a loop of its own), or the
        // release came after a press that the plug-in kept without a menu.
        host::PumpUntil(
            [&] {
                return (served && host::CountMainMessages(WM_EXITMENULOOP) > 0 && host::OpenMenuWindow() == nullptr) ||
                       host::CountListMessages(WM_RBUTTONDOWN) > 0 || host::CountListMessages(WM_RBUTTONUP) > 0;
            },
            kLimitMs + 1000);
        host::PumpUntilQuiet(15, 2000);
        outcome.timedOut = watchdog.Fired();
    }
    KillTimer(host::GetWindows().main, kIdleTimer);
    host::SetMenuIdleHandler(nullptr);

    bool outstanding = false;
    for (const host::HostCall& call : host::Calls()) {
        if (call.function == "EDA_GetAttachPaths") {
            ++outcome.requests;
            if (outstanding) outcome.pairedInOrder = false;
            outstanding = true;
        } else if (call.function == "EDA_ReleaseEdmaxBuffer") {
            ++outcome.releases;
            if (!outstanding) outcome.pairedInOrder = false;
            outstanding = false;
        }
    }
    outcome.outstandingTexts = host::OutstandingTexts();
    outcome.hostSawPress = host::CountListMessages(WM_RBUTTONDOWN) > 0 || host::CountMainMessages(WM_RBUTTONDOWN) > 0;
    host::ClearCalls();
    host::ClearMessages();
    return outcome;
}

}  // namespace soak
