#pragma once

// Where the time of one click goes: the click cut into its phases at the
// moments that both handlers pass (the press taken by the hook, the call of
// TrackPopupMenu, the menu's first idle), and within each phase the time
// spent in each call out to the host, the system and the shell. What the
// calls leave of a phase is the handler's own code and what no slot times.

#include <algorithm>
#include <vector>

#include "bench_stats.h"

namespace bench {

enum Phase {
    kToHook,      // the press sent, until the hook takes it
    kToMenuCall,  // the hook's work, until it calls TrackPopupMenu
    kMenuUp,      // TrackPopupMenu, until the menu first waits for input
    kPhases
};

enum Slot {
    // The host's calls.
    kGetTempWindows,
    kGetAttachPaths,
    kReleaseBuffer,
    // The system's.
    kGetCursorPos,
    kWindowFromPoint,
    kOleInitialize,
    kSHGetMalloc,
    kLstrlenA,
    kLstrlenW,
    kMultiByteToWideChar,
    kCompareStringOrdinal,
    kHeap,  // HeapAlloc and HeapFree: the plug-in's operator new and delete
    // SendMessageW to the attachment list: the hit test, reading and setting
    // item states (the selection that the list-view would have made), and
    // any other message.
    kListHitTest,
    kListGetItemState,
    kListSetItemState,
    kSendMessage,
    kCreatePopupMenu,
    kGetMenuItemCount,
    kCallNextHookEx,
    kCallWindowProc,  // the host's window procedure, through the subclass (W or A)
    kOtherSystem,     // GetKeyState, GetClassNameW, ScreenToClient
    // The shell's.
    kDesktopParse,
    kDesktopBind,
    kFolderParse,
    kGetUIObjectOf,
    kMenuQueryInterface,
    kQueryContextMenu,
    kShellFree,
    kShellRelease,
    kSlots
};

inline const char* SlotName(int slot) {
    static const char* const names[] = {
        "host EDA_GetTempWindows",
        "host EDA_GetAttachPaths",
        "host EDA_ReleaseEdmaxBuffer",
        "GetCursorPos",
        "WindowFromPoint",
        "OleInitialize",
        "SHGetMalloc",
        "lstrlenA",
        "lstrlenW",
        "MultiByteToWideChar",
        "CompareStringOrdinal",
        "HeapAlloc/HeapFree",
        "SendMessageW LVM_HITTEST",
        "SendMessageW LVM_GETITEMSTATE",
        "SendMessageW LVM_SETITEMSTATE",
        "SendMessageW, other messages",
        "CreatePopupMenu",
        "GetMenuItemCount",
        "CallNextHookEx",
        "CallWindowProc (host)",
        "other user32 calls",
        "desktop ParseDisplayName",
        "desktop BindToObject",
        "folder ParseDisplayName",
        "folder GetUIObjectOf",
        "menu QueryInterface",
        "menu QueryContextMenu",
        "IMalloc Free",
        "shell Release",
    };
    static_assert(sizeof names / sizeof names[0] == kSlots, "a name for every slot");
    return slot >= 0 && slot < kSlots ? names[slot] : "?";
}

inline const char* PhaseName(int phase) {
    static const char* const names[kPhases] = {"press to the hook", "hook to TrackPopupMenu",
                                               "TrackPopupMenu to the menu"};
    return phase >= 0 && phase < kPhases ? names[phase] : "?";
}

// One click, in µs.
struct ClickRecord {
    double phaseUs[kPhases] = {};
    double slotUs[kPhases][kSlots] = {};
    int calls[kPhases][kSlots] = {};
};

// What the timed calls leave of a phase.
inline double Rest(const ClickRecord& record, int phase) {
    double rest = record.phaseUs[phase];
    for (int s = 0; s < kSlots; ++s) rest -= record.slotUs[phase][s];
    return rest;
}

// Each figure of the record the median of the clicks' (a turn's clicks).
// Medians do not add up: the rest of such a record is what the median
// phase leaves after the median calls, not the median of the clicks' rests.
inline ClickRecord MedianRecord(const std::vector<ClickRecord>& clicks) {
    ClickRecord median;
    std::vector<double> values(clicks.size());
    for (int p = 0; p < kPhases; ++p) {
        for (size_t i = 0; i < clicks.size(); ++i) values[i] = clicks[i].phaseUs[p];
        median.phaseUs[p] = Median(values);
        for (int s = 0; s < kSlots; ++s) {
            for (size_t i = 0; i < clicks.size(); ++i) values[i] = clicks[i].slotUs[p][s];
            median.slotUs[p][s] = Median(values);
            for (size_t i = 0; i < clicks.size(); ++i) values[i] = clicks[i].calls[p][s];
            median.calls[p][s] = static_cast<int>(Median(values) + 0.5);
        }
    }
    return median;
}

}  // namespace bench
