// The path rules against Windows' own path handling, as Wine has it: paths
// made of a folder and mutated parts (devices, dots, spaces, extensions,
// streams, either separator) are handed to StaysInItsFolders and to
// GetFullPathNameW and RtlIsDosDeviceName_U, part by part, for a bounded
// time. A path that the platform reads as a device or as a climb out of a
// folder and that the rules let through is a finding; the rules may refuse
// more than the platform does (names that another Windows reserves).
// Usage: path_rules_wine_diff.exe SECONDS

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "path_rules.h"

namespace {

unsigned g_seed;
unsigned Random(unsigned below) {
    g_seed = g_seed * 1103515245u + 12345u;
    return (g_seed >> 8) % below;
}

std::wstring Part() {
    static const wchar_t* const kStems[] = {L"con",  L"CONOUT$", L"conin$", L"nul", L"aux", L"prn",    L"com1",
                                            L"lpt9", L"com0",    L"lpt0",   L"COM", L"a",   L"x y",    L"console",
                                            L".",    L"..",      L"...",    L". .", L" ",   L"conout", L"clock$"};
    static const wchar_t* const kEnds[] = {L"", L".txt", L".tar.gz", L" ", L".", L" .log", L":x", L"  ", L". ", L"$"};
    std::wstring part = kStems[Random(sizeof kStems / sizeof kStems[0])];
    if (Random(3) == 0 && part.size() > 1) {
        const size_t i = Random(static_cast<unsigned>(part.size()));
        const wchar_t c = part[i];
        if (c >= L'a' && c <= L'z') part[i] = static_cast<wchar_t>(c - 32);
        if (c >= L'A' && c <= L'Z') part[i] = static_cast<wchar_t>(c + 32);
    }
    if (Random(6) == 0)
        part += static_cast<wchar_t>(Random(3) == 0 ? 0x00B9 + Random(2) * (0xB2 - 0xB9) : L'0' + Random(10));
    part += kEnds[Random(sizeof kEnds / sizeof kEnds[0])];
    return part;
}

std::wstring Full(const std::wstring& path) {
    wchar_t full[4096];
    const DWORD n = GetFullPathNameW(path.c_str(), 4096, full, nullptr);
    return n > 0 && n < 4096 ? std::wstring(full, n) : std::wstring();
}

size_t Parts(const std::wstring& path) {
    size_t n = 0;
    for (size_t i = 0; i < path.size(); ++i) n += path[i] == L'\\' && i + 1 < path.size();
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 5;
    typedef ULONG(WINAPI * IsDosDevice)(PCWSTR);
    const IsDosDevice isDevice = reinterpret_cast<IsDosDevice>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlIsDosDeviceName_U")));
    if (isDevice == nullptr) {
        std::fprintf(stderr, "no RtlIsDosDeviceName_U\n");
        return 2;
    }
    g_seed = GetTickCount();
    const DWORD start = GetTickCount();
    unsigned paths = 0, findings = 0, stricter = 0;
    while (GetTickCount() - start < seconds * 1000) {
        std::wstring path = L"C:\\T";
        bool leaves = false;
        const unsigned parts = 1 + Random(3);
        for (unsigned i = 0; i < parts; ++i) {
            const std::wstring parent = path;
            path += Random(4) == 0 ? L'/' : L'\\';
            path += Part();
            // The platform's reading of this part: a device, or a full path
            // that is not one part below its parent's.
            const std::wstring full = Full(path);
            if (isDevice(path.c_str()) != 0 || full.empty() || Parts(full) != Parts(Full(parent)) + 1 ||
                full.compare(0, Full(parent).size(), Full(parent)) != 0) {
                leaves = true;
            }
        }
        ++paths;
        const bool stays = StaysInItsFolders(path.c_str(), path.size());
        if (stays && leaves) {
            if (findings < 20) {
                std::fwprintf(stderr, L"FINDING: [%ls] (platform: [%ls]) stays by the rules\n", path.c_str(),
                              Full(path).c_str());
            }
            ++findings;
        }
        if (!stays && !leaves) ++stricter;
    }
    std::printf(
        "%u paths in %.0f s: %u the rules let through that the platform reads as a device or a climb, %u they refuse "
        "that the platform takes as names\n",
        paths, seconds, findings, stricter);
    return findings == 0 ? 0 : 1;
}
