#pragma once

// The menu server's processes as another process sees them: whether any runs,
// and what one costs the machine while it runs.

#include <windows.h>

#include <vector>

namespace bench {

// The ids of the running processes of that program name (e.g.
// L"quillobrante64.exe"), compared without regard to case.
std::vector<DWORD> ProcessesNamed(const wchar_t* exeName);

// Waits up to timeoutMs for no process of that name to run; true when none
// does.
bool WaitUntilNoneNamed(const wchar_t* exeName, DWORD timeoutMs);

// What a process holds: its working set and the part of its memory that is
// its own (Wine fills PagefileUsage, not PrivateUsage), in KiB, and its
// threads. All zero when it could not be read.
struct ProcessCost {
    double workingSetKb = 0;
    double peakWorkingSetKb = 0;
    double privateKb = 0;
    int threads = 0;
};
ProcessCost CostOf(HANDLE process, DWORD processId);
ProcessCost CostOf(DWORD processId);

}  // namespace bench
