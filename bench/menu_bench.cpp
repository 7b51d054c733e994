// The cost of the Explorer menu for n attachments of one folder, built the
// plug-in's way (BuildItemList from the host's text, GetExplorerMenu, then
// ReleaseMenu and FreeItemList) against the least that the shell needs for
// the same menu, written out directly: the desktop parses and binds the
// folder, the folder parses each file name, GetUIObjectOf, QueryInterface for
// IContextMenu2, QueryContextMenu into a new popup menu, and the same
// releases. Both run on real files, interleaved, round after round. Then the
// same for a folder that the test shell extension serves, whose menu comes
// from a context-menu handler of its own, and for 1,000 attachments whose
// names the code page cannot spell.
//
// In the same rounds, the plug-in's own time: both ways again, against
// stand-ins of the shell that cost next to nothing (zero_cost_shell.h), so
// that what the plug-in's way takes beyond the bare calls is its own code
// alone; and that time's share of the plug-in's menu on the real shell.
// Once per size, what the plug-in's own code asks of the system per menu
// (allocations, text conversions), counted: those counts do not move with
// the machine's load. Not for the names the code page cannot spell: the
// plug-in finds those among the folder's entries, which the stand-ins do
// not list.

#include <windows.h>
#include <ole2.h>
#include <shlobj.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench_stats.h"
#include "explorer_menu.h"
#include "import_patch.h"
#include "item_list.h"
#include "test_extension_client.h"
#include "zero_cost_shell.h"

namespace {

const int kSizes[] = {1, 10, 100, 1000};
const int kMaxFiles = 1000;
const double kTimeLimitSeconds = 30;  // for each size

std::string ToAnsi(const std::wstring& text) {
    const int size = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(size > 0 ? size - 1 : 0, '\0');
    if (size > 1) WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, &out[0], size, nullptr, nullptr);
    return out;
}

struct AttachmentFolder {
    std::wstring path;
    std::vector<std::wstring> names;

    // Files named after format (with the file's number).
    bool Create(const wchar_t* tag = L"menu-bench-", int files = kMaxFiles,
                const wchar_t* format = L"attachment %04d.txt") {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        path = std::wstring(temp) + tag + std::to_wstring(GetCurrentProcessId());
        if (!CreateDirectoryW(path.c_str(), nullptr)) return false;
        for (int i = 0; i < files; ++i) {
            wchar_t name[64];
            wsprintfW(name, format, i);
            HANDLE file = CreateFileW((path + L"\\" + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file == INVALID_HANDLE_VALUE) return false;
            DWORD written = 0;
            WriteFile(file, "x", 1, &written, nullptr);
            CloseHandle(file);
            names.push_back(name);
        }
        return true;
    }
    void Remove() {
        for (const std::wstring& name : names) DeleteFileW((path + L"\\" + name).c_str());
        DeleteFileW((path + L"\\desktop.ini").c_str());
        RemoveDirectoryW(path.c_str());
    }
    // The host's attachment path text for the first n files.
    std::string Text(int n) const {
        std::string text;
        for (int i = 0; i < n; ++i) text += ToAnsi(path + L"\\" + names[i]) + "\r\n";
        return text;
    }
};

// The plug-in's way; the number of menu entries.
int OursOnce(ExplorerMenu* menu, const std::string& text, HWND owner) {
    ItemIdList* items = BuildItemList(text.c_str(), SessionOf(menu));
    if (items == nullptr) return -1;
    HMENU hMenu = GetExplorerMenu(menu, items, owner);
    const int entries = hMenu ? GetMenuItemCount(hMenu) : -1;
    ReleaseMenu(menu);
    FreeItemList(items);
    return entries;
}

// The plug-in's way against the zero-cost shell: the same calls as OursOnce
// but the count of the entries, which would ask the system about a menu
// that does not exist.
void OursZeroOnce(ExplorerMenu* menu, const std::string& text) {
    ItemIdList* items = BuildItemList(text.c_str(), SessionOf(menu));
    if (items == nullptr) return;
    GetExplorerMenu(menu, items, nullptr);
    ReleaseMenu(menu);
    FreeItemList(items);
}

// The same menu from the bare shell calls; the number of menu entries.
int BareOnce(IShellFolder* desktop, IMalloc* allocator, const AttachmentFolder& folder, int n, HWND owner) {
    std::wstring directory = folder.path + L"\\";
    LPITEMIDLIST directoryId = nullptr;
    ULONG eaten = 0;
    if (desktop->ParseDisplayName(nullptr, nullptr, &directory[0], &eaten, &directoryId, nullptr) != S_OK) return -1;
    IShellFolder* parent = nullptr;
    desktop->BindToObject(directoryId, nullptr, IID_IShellFolder, reinterpret_cast<void**>(&parent));
    allocator->Free(directoryId);
    if (parent == nullptr) return -1;

    std::vector<LPITEMIDLIST> ids;
    ids.reserve(n);
    for (int i = 0; i < n; ++i) {
        std::wstring name = folder.names[i];
        LPITEMIDLIST id = nullptr;
        if (parent->ParseDisplayName(nullptr, nullptr, &name[0], &eaten, &id, nullptr) == S_OK && id) ids.push_back(id);
    }
    int entries = -1;
    IContextMenu* contextMenu = nullptr;
    parent->GetUIObjectOf(owner, static_cast<UINT>(ids.size()), const_cast<LPCITEMIDLIST*>(ids.data()),
                          IID_IContextMenu, nullptr, reinterpret_cast<void**>(&contextMenu));
    if (contextMenu) {
        IContextMenu2* contextMenu2 = nullptr;
        contextMenu->QueryInterface(IID_IContextMenu2, reinterpret_cast<void**>(&contextMenu2));
        IContextMenu3* contextMenu3 = nullptr;
        contextMenu->QueryInterface(IID_IContextMenu3, reinterpret_cast<void**>(&contextMenu3));
        HMENU hMenu = CreatePopupMenu();
        if (contextMenu2) {
            contextMenu2->QueryContextMenu(hMenu, 0, kFirstCommandId, kLastCommandId, CMF_EXPLORE);
            entries = GetMenuItemCount(hMenu);
            contextMenu2->Release();
        }
        if (contextMenu3) contextMenu3->Release();
        contextMenu->Release();
        DestroyMenu(hMenu);
    }
    for (LPITEMIDLIST id : ids) allocator->Free(id);
    parent->Release();
    return entries;
}

// The plug-in's way and the bare shell calls against the zero-cost shell: a
// record of the plug-in's whose desktop is the stand-in, and the names and
// the identifiers' array made once, so that the bare way allocates nothing of
// its own.
struct ZeroWays {
    ExplorerMenu* menu = nullptr;
    IMalloc* allocator = nullptr;
    std::vector<wchar_t> directory;
    std::vector<std::vector<wchar_t>> names;
    std::vector<LPITEMIDLIST> ids;

    bool Create(const AttachmentFolder& folder) {
        menu = CreateExplorerMenu();
        if (menu == nullptr || menu->session.desktop == nullptr || menu->session.allocator == nullptr) return false;
        menu->session.desktop->Release();
        menu->session.desktop = bench::ZeroShell().desktop;
        allocator = menu->session.allocator;
        const std::wstring path = folder.path + L"\\";
        directory.assign(path.c_str(), path.c_str() + path.size() + 1);
        for (const std::wstring& name : folder.names) names.emplace_back(name.c_str(), name.c_str() + name.size() + 1);
        ids.reserve(folder.names.size());
        return true;
    }
    void Destroy() {
        if (menu) menu->session.desktop = nullptr;
        DestroyExplorerMenu(menu);
        menu = nullptr;
    }
};

// The bare shell calls of BareOnce, in the order the plug-in makes them.
void BareZeroOnce(ZeroWays& zero, int n) {
    const bench::ZeroCostShell& shell = bench::ZeroShell();
    LPITEMIDLIST directoryId = nullptr;
    ULONG eaten = 0;
    if (shell.desktop->ParseDisplayName(nullptr, nullptr, zero.directory.data(), &eaten, &directoryId, nullptr) !=
        S_OK) {
        return;
    }
    IShellFolder* parent = nullptr;
    shell.desktop->BindToObject(directoryId, nullptr, IID_IShellFolder, reinterpret_cast<void**>(&parent));
    zero.allocator->Free(directoryId);
    zero.ids.clear();
    for (int i = 0; i < n; ++i) {
        LPITEMIDLIST id = nullptr;
        if (parent->ParseDisplayName(nullptr, nullptr, zero.names[i].data(), &eaten, &id, nullptr) == S_OK && id) {
            zero.ids.push_back(id);
        }
    }
    IContextMenu* contextMenu = nullptr;
    parent->GetUIObjectOf(nullptr, static_cast<UINT>(zero.ids.size()), const_cast<LPCITEMIDLIST*>(zero.ids.data()),
                          IID_IContextMenu, nullptr, reinterpret_cast<void**>(&contextMenu));
    IContextMenu2* contextMenu2 = nullptr;
    contextMenu->QueryInterface(IID_IContextMenu2, reinterpret_cast<void**>(&contextMenu2));
    IContextMenu3* contextMenu3 = nullptr;
    contextMenu->QueryInterface(IID_IContextMenu3, reinterpret_cast<void**>(&contextMenu3));
    HMENU hMenu = CreatePopupMenu();
    contextMenu2->QueryContextMenu(hMenu, 0, kFirstCommandId, kLastCommandId, CMF_EXPLORE);
    contextMenu3->Release();
    contextMenu2->Release();
    contextMenu->Release();
    DestroyMenu(hMenu);
    for (LPITEMIDLIST id : zero.ids) zero.allocator->Free(id);
    parent->Release();
}

// Menus per timed batch against the zero-cost shell: a batch of about a
// millisecond, long against the timer, short against the load's bursts.
int ZeroRepetitionsFor(int n) {
    return n >= 500 ? 2 : 1000 / n;
}

// What the plug-in's own code asked of the system during one menu.
struct OwnCounts {
    int allocations = 0;  // malloc, which operator new calls
    int frees = 0;
    int conversions = 0;       // MultiByteToWideChar
    int lengths = 0;           // lstrlenA and lstrlenW
    int comparisons = 0;       // CompareStringOrdinal
    int allocatorLookups = 0;  // SHGetMalloc
};

OwnCounts g_counts;
void*(__cdecl* g_malloc)(size_t) = nullptr;
void(__cdecl* g_free)(void*) = nullptr;
int(WINAPI* g_multiByteToWideChar)(UINT, DWORD, LPCCH, int, LPWSTR, int) = nullptr;
int(WINAPI* g_lstrlenA)(LPCSTR) = nullptr;
int(WINAPI* g_lstrlenW)(LPCWSTR) = nullptr;
int(WINAPI* g_compareStringOrdinal)(LPCWCH, int, LPCWCH, int, BOOL) = nullptr;
HRESULT(WINAPI* g_shGetMalloc)(IMalloc**) = nullptr;

void* __cdecl CountedMalloc(size_t size) {
    ++g_counts.allocations;
    return g_malloc(size);
}
void __cdecl CountedFree(void* block) {
    if (block) ++g_counts.frees;
    g_free(block);
}
int WINAPI CountedMultiByteToWideChar(UINT codePage, DWORD flags, LPCCH in, int inLength, LPWSTR out, int outLength) {
    ++g_counts.conversions;
    return g_multiByteToWideChar(codePage, flags, in, inLength, out, outLength);
}
int WINAPI CountedLstrlenA(LPCSTR text) {
    ++g_counts.lengths;
    return g_lstrlenA(text);
}
int WINAPI CountedLstrlenW(LPCWSTR text) {
    ++g_counts.lengths;
    return g_lstrlenW(text);
}
int WINAPI CountedCompareStringOrdinal(LPCWCH one, int oneLength, LPCWCH two, int twoLength, BOOL ignoreCase) {
    ++g_counts.comparisons;
    return g_compareStringOrdinal(one, oneLength, two, twoLength, ignoreCase);
}
HRESULT WINAPI CountedSHGetMalloc(IMalloc** allocator) {
    ++g_counts.allocatorLookups;
    return g_shGetMalloc(allocator);
}

// Puts the counters into this program's imports, which the plug-in's code
// linked into it goes through, or puts the real functions back.
bool CountOwnCalls(bool on) {
    struct Counter {
        const char* dll;
        const char* name;
        void* counted;
        void** real;
    };
    const Counter counters[] = {
        {"msvcrt.dll", "malloc", reinterpret_cast<void*>(CountedMalloc), reinterpret_cast<void**>(&g_malloc)},
        {"msvcrt.dll", "free", reinterpret_cast<void*>(CountedFree), reinterpret_cast<void**>(&g_free)},
        {"kernel32.dll", "MultiByteToWideChar", reinterpret_cast<void*>(CountedMultiByteToWideChar),
         reinterpret_cast<void**>(&g_multiByteToWideChar)},
        {"kernel32.dll", "lstrlenA", reinterpret_cast<void*>(CountedLstrlenA), reinterpret_cast<void**>(&g_lstrlenA)},
        {"kernel32.dll", "lstrlenW", reinterpret_cast<void*>(CountedLstrlenW), reinterpret_cast<void**>(&g_lstrlenW)},
        {"kernel32.dll", "CompareStringOrdinal", reinterpret_cast<void*>(CountedCompareStringOrdinal),
         reinterpret_cast<void**>(&g_compareStringOrdinal)},
        {"shell32.dll", "SHGetMalloc", reinterpret_cast<void*>(CountedSHGetMalloc),
         reinterpret_cast<void**>(&g_shGetMalloc)},
    };
    const HMODULE self = GetModuleHandleW(nullptr);
    bool all = true;
    for (const Counter& c : counters) {
        if (on) {
            void* real = bench::PatchImport(self, c.dll, c.name, c.counted);
            if (real && real != c.counted) *c.real = real;
            all = all && real != nullptr;
        } else if (*c.real) {
            bench::PatchImport(self, c.dll, c.name, *c.real);
        }
    }
    return all;
}

// The counts of one menu of the plug-in's way against the zero-cost shell;
// false when the counters could not be put in.
bool CountOwnOnce(ZeroWays& zero, const std::string& text, OwnCounts* counts) {
    bench::UseZeroCostMenus(GetModuleHandleW(nullptr), true);
    const bool counted = CountOwnCalls(true);
    g_counts = OwnCounts();
    OursZeroOnce(zero.menu, text);
    *counts = g_counts;
    CountOwnCalls(false);
    bench::UseZeroCostMenus(GetModuleHandleW(nullptr), false);
    return counted;
}

// Repetitions per round: enough that a round of the small sizes is not
// lost in the timer's noise, few enough that a size gets many rounds.
int RepetitionsFor(int n) {
    if (n <= 1) return 25;
    if (n <= 10) return 10;
    if (n <= 100) return 2;
    return 1;
}

struct SizeFigures {
    int n;
    std::vector<double> oursUs;  // per round
    std::vector<double> bareUs;
    int entries;
    // Against the zero-cost shell, per round: the plug-in's way, the bare
    // calls, and the plug-in's own time (the difference).
    std::vector<double> zeroOursUs;
    std::vector<double> zeroBareUs;
    std::vector<double> ownUs;
    OwnCounts counts;
    bool counted;
};

// One round against the zero-cost shell: batches of both ways in turns; the
// medians of the batches' times per menu.
void ZeroRound(ZeroWays& zero, const std::string& text, int n, SizeFigures* f) {
    const int kBatchPairs = 5;
    const int reps = ZeroRepetitionsFor(n);
    std::vector<double> ours, bare, own;
    bench::UseZeroCostMenus(GetModuleHandleW(nullptr), true);
    for (int pair = 0; pair < kBatchPairs; ++pair) {
        double pairUs[2] = {};
        for (int pass = 0; pass < 2; ++pass) {
            const bool oursNow = (pass == 0) == ((pair + f->ownUs.size()) % 2 == 0);
            const double start = bench::NowUs();
            for (int r = 0; r < reps; ++r) {
                if (oursNow) {
                    OursZeroOnce(zero.menu, text);
                } else {
                    BareZeroOnce(zero, n);
                }
            }
            pairUs[oursNow ? 0 : 1] = (bench::NowUs() - start) / reps;
        }
        ours.push_back(pairUs[0]);
        bare.push_back(pairUs[1]);
        own.push_back(pairUs[0] - pairUs[1]);
    }
    bench::UseZeroCostMenus(GetModuleHandleW(nullptr), false);
    f->zeroOursUs.push_back(bench::Median(ours));
    f->zeroBareUs.push_back(bench::Median(bare));
    f->ownUs.push_back(bench::Median(own));
}

// The menu of the folder's first n attachments both ways, interleaved round
// after round until the figure's interval is narrow enough or its time is up.
// sameMenus tells whether both ways gave the same, non-empty menu. With
// ownTime, the rounds also take the plug-in's own time (ZeroRound).
SizeFigures MeasureSize(ExplorerMenu* menu, IShellFolder* desktop, IMalloc* allocator, const AttachmentFolder& folder,
                        int n, HWND owner, bool& sameMenus, bool ownTime = true) {
    ZeroWays zero;
    if (!zero.Create(folder)) {
        std::printf("the zero-cost shell did not start\n");
        ExitProcess(1);
    }
    const std::string text = folder.Text(n);
    // Unmeasured: the shell's first look at the files.
    const int oursEntries = OursOnce(menu, text, owner);
    const int bareEntries = BareOnce(desktop, allocator, folder, n, owner);
    sameMenus = oursEntries == bareEntries && oursEntries > 0;

    SizeFigures f = {n, {}, {}, oursEntries, {}, {}, {}, {}, false};
    if (ownTime) {
        f.counted = CountOwnOnce(zero, text, &f.counts);
        ZeroRound(zero, text, n, &f);  // unmeasured
        f.zeroOursUs.clear();
        f.zeroBareUs.clear();
        f.ownUs.clear();
    }

    const int reps = RepetitionsFor(n);
    std::vector<double>& ours = f.oursUs;
    std::vector<double>& bare = f.bareUs;
    bench::RunRounds(bench::FigureTimeLimitUs(kTimeLimitSeconds), &ours, &bare, [&] {
        // Which way goes first turns from round to round.
        double roundOurs = 0, roundBare = 0;
        for (int pass = 0; pass < 2; ++pass) {
            const bool oursNow = (pass == 0) == (ours.size() % 2 == 0);
            const double start = bench::NowUs();
            for (int r = 0; r < reps; ++r) {
                if (oursNow) {
                    OursOnce(menu, text, owner);
                } else {
                    BareOnce(desktop, allocator, folder, n, owner);
                }
            }
            (oursNow ? roundOurs : roundBare) = (bench::NowUs() - start) / reps;
        }
        if (ownTime) ZeroRound(zero, text, n, &f);
        ours.push_back(roundOurs);
        bare.push_back(roundBare);
    });
    zero.Destroy();
    return f;
}

// The plug-in's own time of each size: per menu, per attachment, and as a
// share of its menu on the real shell in the same rounds; then what its own
// code asked of the system per menu.
void ReportOwnTime(const std::vector<SizeFigures>& figures, const char* suffix) {
    std::printf(
        "\n  The plug-in's own time: its way against the bare calls, both on the zero-cost shell (medians of the "
        "rounds;\n  the share is of the plug-in's menu on the real shell in the same round, with its 95 %% "
        "interval)\n\n");
    std::printf("  %6s %10s %10s %10s %18s %10s %18s %11s %9s\n", "files", "zero ours", "zero bare", "own us",
                "own us 95 %", "own ns/f", "share %", "shell us/f", "own/shell");
    for (const SizeFigures& f : figures) {
        const bench::Interval own = bench::MedianInterval(f.ownUs);
        const bench::Interval share = bench::RatioInterval(f.ownUs, f.oursUs);
        const double shellPerFile = bench::Median(f.bareUs) / f.n;
        std::printf("  %6d %10.2f %10.2f %10.2f %8.2f .. %-6.2f %10.1f %7.3f (%.3f..%.3f) %11.1f %8.3f%%\n", f.n,
                    bench::Median(f.zeroOursUs), bench::Median(f.zeroBareUs), own.median, own.lo, own.hi,
                    1000 * own.median / f.n, 100 * share.median, 100 * share.lo, 100 * share.hi, shellPerFile,
                    100 * (own.median / f.n) / shellPerFile);
    }
    std::printf("\n  What the plug-in's own code asked of the system per menu (counted, not timed)\n\n");
    std::printf("  %6s %12s %8s %12s %9s %12s %12s\n", "files", "allocations", "frees", "conversions", "lengths",
                "comparisons", "SHGetMalloc");
    for (const SizeFigures& f : figures) {
        if (!f.counted) {
            std::printf("  %6d not counted: the counters could not be put in\n", f.n);
            continue;
        }
        std::printf("  %6d %12d %8d %12d %9d %12d %12d\n", f.n, f.counts.allocations, f.counts.frees,
                    f.counts.conversions, f.counts.lengths, f.counts.comparisons, f.counts.allocatorLookups);
    }
    std::printf("\n");
    for (const SizeFigures& f : figures) {
        char name[64];
        std::snprintf(name, sizeof name, "menu_own_us_%d%s", f.n, suffix);
        const bench::Interval own = bench::MedianInterval(f.ownUs);
        bench::ResultWithInterval(name, own);
        std::snprintf(name, sizeof name, "menu_own_ns_per_item_%d%s", f.n, suffix);
        bench::ResultWithInterval(
            name, {1000 * own.median / f.n, 1000 * own.lo / f.n, 1000 * own.hi / f.n, own.rounds, own.covers95});
        std::snprintf(name, sizeof name, "menu_own_share_pct_%d%s", f.n, suffix);
        bench::ResultWithInterval(name, bench::Scaled(bench::RatioInterval(f.ownUs, f.oursUs), 100));
        if (f.counted) {
            const struct {
                const char* what;
                int value;
            } counted[] = {
                {"allocations", f.counts.allocations},
                {"conversions", f.counts.conversions},
                {"frees", f.counts.frees},
                {"lengths", f.counts.lengths},
                {"comparisons", f.counts.comparisons},
                {"allocator_lookups", f.counts.allocatorLookups},
            };
            for (const auto& c : counted) {
                std::snprintf(name, sizeof name, "menu_own_%s_%d%s", c.what, f.n, suffix);
                bench::Result(name, c.value);
            }
        }
    }
}

// Attachments of the folder that the test shell extension serves.
const int kExtensionFiles = 10;

// Names that neither the Western nor the Japanese code page can spell
// ("첨부", attachment, in Korean): the host's text has "??" in each, and the
// plug-in finds every file among its folder's entries.
const int kRecoveredFiles = 1000;
const wchar_t kRecoveredFormat[] = L"\xCCA8\xBD80 %04d.txt";

}  // namespace

int main() {
    OleInitialize(nullptr);
    HWND owner = CreateWindowExW(0, L"STATIC", L"menu bench", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    AttachmentFolder folder;
    if (!folder.Create()) {
        std::printf("could not create the attachment files\n");
        return 1;
    }
    ExplorerMenu* menu = CreateExplorerMenu();
    IShellFolder* desktop = nullptr;
    IMalloc* allocator = nullptr;
    SHGetDesktopFolder(&desktop);
    SHGetMalloc(&allocator);
    if (menu == nullptr || desktop == nullptr || allocator == nullptr) {
        std::printf("the shell did not start\n");
        return 1;
    }

    bool sameMenus = true;
    std::vector<SizeFigures> figures;
    for (int n : kSizes) {
        bool same = false;
        figures.push_back(MeasureSize(menu, desktop, allocator, folder, n, owner, same));
        sameMenus = sameMenus && same;
    }

    std::printf(
        "\nMenu cost: BuildItemList + GetExplorerMenu + ReleaseMenu + FreeItemList against the bare "
        "shell calls, real files in one folder (medians of the rounds)\n\n");
    std::printf("  %6s %7s %12s %12s %8s %10s %10s %8s\n", "files", "rounds", "ours ms", "bare ms", "ratio",
                "ours us/f", "bare us/f", "entries");
    for (const SizeFigures& f : figures) {
        const double oursUs = bench::Median(f.oursUs);
        const double bareUs = bench::Median(f.bareUs);
        std::printf("  %6d %7d %12.2f %12.2f %8.3f %10.1f %10.1f %8d\n", f.n, static_cast<int>(f.oursUs.size()),
                    oursUs / 1000, bareUs / 1000, bench::RatioInterval(f.oursUs, f.bareUs).median, oursUs / f.n,
                    bareUs / f.n, f.entries);
    }
    const double per100 = bench::Median(figures[2].oursUs) / 100;
    const double per1000 = bench::Median(figures[3].oursUs) / 1000;
    std::printf("\n  time per attachment, 1000 against 100: %.3f (1 is flat)\n", per1000 / per100);
    std::printf("  the same menu both ways at every size: %s\n", sameMenus ? "yes" : "NO");
    std::printf("\n  plug-in / bare, median of the rounds' ratios:\n");

    for (const SizeFigures& f : figures) {
        char name[64];
        std::snprintf(name, sizeof name, "menu_ratio_%d", f.n);
        bench::ReportRatio(name, f.oursUs, f.bareUs);
    }
    for (const SizeFigures& f : figures) {
        char name[64];
        std::snprintf(name, sizeof name, "menu_us_per_item_%d", f.n);
        bench::Result(name, bench::Median(f.oursUs) / f.n);
    }
    for (const SizeFigures& f : figures) {
        char name[64];
        std::snprintf(name, sizeof name, "bare_us_per_item_%d", f.n);
        bench::Result(name, bench::Median(f.bareUs) / f.n);
    }
    bench::Result("menu_per_item_growth_100_to_1000", per1000 / per100);
    ReportOwnTime(figures, "");
    // Per attachment at the margin: what 900 more attachments add.
    const double marginalNs =
        1000 * (bench::Median(figures[3].ownUs) - bench::Median(figures[2].ownUs)) / (figures[3].n - figures[2].n);
    std::printf("  own time per attachment at the margin, 100 to 1000: %.1f ns\n", marginalNs);
    bench::Result("menu_own_ns_per_item_marginal", marginalNs);
    if (figures[3].counted && figures[2].counted) {
        const int more = figures[3].n - figures[2].n;
        std::printf("  per attachment at the margin: %.2f allocations, %.2f conversions\n",
                    static_cast<double>(figures[3].counts.allocations - figures[2].counts.allocations) / more,
                    static_cast<double>(figures[3].counts.conversions - figures[2].counts.conversions) / more);
        bench::Result("menu_own_allocations_per_item",
                      static_cast<double>(figures[3].counts.allocations - figures[2].counts.allocations) / more);
        bench::Result("menu_own_conversions_per_item",
                      static_cast<double>(figures[3].counts.conversions - figures[2].counts.conversions) / more);
    }

    // Names the code page cannot spell, against the bare shell calls for the
    // same files by their real names.
    AttachmentFolder recovered;
    bool sameRecoveredMenus = false;
    if (recovered.Create(L"menu-bench-recovered-", kRecoveredFiles, kRecoveredFormat) &&
        recovered.Text(1).find('?') != std::string::npos) {
        const SizeFigures f =
            MeasureSize(menu, desktop, allocator, recovered, kRecoveredFiles, owner, sameRecoveredMenus, false);
        std::printf(
            "\nMenu cost for %d attachments whose names the code page cannot spell, in a folder of %d files,\n"
            "against the bare shell calls for the same files by their real names\n\n",
            f.n, kRecoveredFiles);
        std::printf("  %7s %12s %12s %8s\n", "rounds", "ours ms", "bare ms", "entries");
        std::printf("  %7d %12.2f %12.2f %8d\n", static_cast<int>(f.oursUs.size()), bench::Median(f.oursUs) / 1000,
                    bench::Median(f.bareUs) / 1000, f.entries);
        std::printf("\n  the same menu both ways: %s\n\n", sameRecoveredMenus ? "yes" : "NO");
        bench::ReportRatio("menu_ratio_recovered_1000", f.oursUs, f.bareUs);
    } else {
        std::printf("the files of names the code page cannot spell could not be made\n");
    }
    recovered.Remove();

    // A shell extension's menu: a handler with a submenu and owner-drawn
    // entries behind the same calls.
    test_extension::Client extension;
    AttachmentFolder served;
    bool sameExtensionMenus = false;
    if (extension.Ok() && served.Create(L"menu-bench-extension-", kExtensionFiles) &&
        test_extension::Client::ServeFolder(served.path)) {
        const SizeFigures f = MeasureSize(menu, desktop, allocator, served, kExtensionFiles, owner, sameExtensionMenus);
        std::printf("\nMenu cost with the test shell extension's handler, %d attachments of a folder it serves\n\n",
                    f.n);
        std::printf("  %7s %12s %12s %8s\n", "rounds", "ours ms", "bare ms", "entries");
        std::printf("  %7d %12.3f %12.3f %8d\n", static_cast<int>(f.oursUs.size()), bench::Median(f.oursUs) / 1000,
                    bench::Median(f.bareUs) / 1000, f.entries);
        std::printf("\n  the same menu both ways: %s\n\n", sameExtensionMenus ? "yes" : "NO");
        bench::ReportRatio("menu_ratio_extension", f.oursUs, f.bareUs);
        ReportOwnTime({f}, "_extension");
    } else {
        std::printf("the test shell extension could not serve a folder\n");
    }
    served.Remove();

    DestroyExplorerMenu(menu);
    desktop->Release();
    allocator->Release();
    folder.Remove();
    DestroyWindow(owner);
    OleUninitialize();
    return sameMenus && sameExtensionMenus && sameRecoveredMenus ? 0 : 1;
}
