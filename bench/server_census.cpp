#include "server_census.h"

#include <psapi.h>
#include <tlhelp32.h>

#include "server_process.h"

namespace bench {

std::vector<DWORD> ProcessesNamed(const wchar_t* exeName) {
    std::vector<DWORD> ids;
    UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return ids;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more; more = Process32NextW(snapshot.Get(), &entry)) {
        if (lstrcmpiW(entry.szExeFile, exeName) == 0) ids.push_back(entry.th32ProcessID);
    }
    return ids;
}

bool WaitUntilNoneNamed(const wchar_t* exeName, DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    for (;;) {
        if (ProcessesNamed(exeName).empty()) return true;
        if (GetTickCount() - start >= timeoutMs) return false;
        Sleep(20);
    }
}

namespace {

int ThreadsOf(DWORD processId) {
    UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    if (!snapshot) return 0;
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    int threads = 0;
    for (BOOL more = Thread32First(snapshot.Get(), &entry); more; more = Thread32Next(snapshot.Get(), &entry)) {
        if (entry.th32OwnerProcessID == processId) ++threads;
    }
    return threads;
}

}  // namespace

ProcessCost CostOf(HANDLE process, DWORD processId) {
    ProcessCost cost;
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(process, &counters, sizeof counters)) return cost;
    cost.workingSetKb = static_cast<double>(counters.WorkingSetSize) / 1024;
    cost.peakWorkingSetKb = static_cast<double>(counters.PeakWorkingSetSize) / 1024;
    cost.privateKb = static_cast<double>(counters.PagefileUsage) / 1024;
    cost.threads = ThreadsOf(processId);
    return cost;
}

ProcessCost CostOf(DWORD processId) {
    UniqueHandle process(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, processId));
    if (!process) return ProcessCost();
    return CostOf(process.Get(), processId);
}

}  // namespace bench
