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

#include <windows.h>
#include <ole2.h>
#include <shlobj.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench_stats.h"
#include "explorer_menu.h"
#include "item_list.h"
#include "test_extension_client.h"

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
    ItemIdList* items = BuildItemList(text.c_str(), menu);
    if (items == nullptr) return -1;
    HMENU hMenu = GetExplorerMenu(menu, items, owner);
    const int entries = hMenu ? GetMenuItemCount(hMenu) : -1;
    ReleaseMenu(menu);
    FreeItemList(items);
    return entries;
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
};

// The menu of the folder's first n attachments both ways, interleaved round
// after round until the figure's interval is narrow enough or its time is up.
// sameMenus tells whether both ways gave the same, non-empty menu.
SizeFigures MeasureSize(ExplorerMenu* menu, IShellFolder* desktop, IMalloc* allocator, const AttachmentFolder& folder,
                        int n, HWND owner, bool& sameMenus) {
    const std::string text = folder.Text(n);
    // Unmeasured: the shell's first look at the files.
    const int oursEntries = OursOnce(menu, text, owner);
    const int bareEntries = BareOnce(desktop, allocator, folder, n, owner);
    sameMenus = oursEntries == bareEntries && oursEntries > 0;

    const int reps = RepetitionsFor(n);
    std::vector<double> ours, bare;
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
        ours.push_back(roundOurs);
        bare.push_back(roundBare);
    });
    return {n, ours, bare, oursEntries};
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

    // Names the code page cannot spell, against the bare shell calls for the
    // same files by their real names.
    AttachmentFolder recovered;
    bool sameRecoveredMenus = false;
    if (recovered.Create(L"menu-bench-recovered-", kRecoveredFiles, kRecoveredFormat) &&
        recovered.Text(1).find('?') != std::string::npos) {
        const SizeFigures f =
            MeasureSize(menu, desktop, allocator, recovered, kRecoveredFiles, owner, sameRecoveredMenus);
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
