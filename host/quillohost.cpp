// The stand-in mail client as a program, for the demo: it opens its main
// window with a few attachments, loads the plug-in and reads its information
// record as the client does, then right-clicks the first attachment with real
// input, shows the Explorer menu that comes up (its entries, and a screenshot
// when asked), chooses "Copy", checks what the clipboard holds, does the same
// for two attachments with the context-menu key, and unloads the plug-in.
// Then it right-clicks an attachment that the test shell extension serves
// (standing in for the extensions of Windows, which Wine lacks), opens the
// extension's submenu and chooses one of its entries, chooses the entry that
// the extension adds only for extended verbs (Ctrl+Shift+right-click), and
// copies an attachment whose name the code page cannot spell.
// Each step is told as it happens; a step that fails ends the program with a
// non-zero exit code and the reason.
//
//   quillohost [--screenshot FILE.bmp] [--extension-screenshot FILE.bmp] [--interactive]
//   quillohost --server-screenshot FILE.bmp
//
// The second form, in a 64-bit prefix, shows the menu of a shell extension
// registered in 64 bits only, through the plug-in's menu server.

#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "server_test_support.h"
#include "stand_in_host.h"
#include "test_extension_client.h"
#include "ui_driver.h"

namespace {

typedef int(__cdecl* OnHandleEventFn)(DWORD, DWORD, DWORD, void*);

const unsigned kRecordSize = 32 * 1024;
const DWORD kMenuWaitMs = 10000;

std::string Utf8(const std::wstring& text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(size > 0 ? size - 1 : 0, '\0');
    if (size > 1) WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &out[0], size, nullptr, nullptr);
    return out;
}

std::wstring FromCodePage(UINT codePage, const char* text) {
    const int size = MultiByteToWideChar(codePage, 0, text, -1, nullptr, 0);
    std::wstring out(size > 0 ? size - 1 : 0, L'\0');
    if (size > 1) MultiByteToWideChar(codePage, 0, text, -1, &out[0], size);
    return out;
}

void Say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

int Fail(const std::string& why) {
    Say("FAILED: " + why);
    Say("  What the plug-in asked of the client:");
    for (const host::HostCall& call : host::Calls()) {
        std::string line = "    " + call.function;
        if (call.function == "EDA_GetAttachPaths") {
            line += "(" + std::to_string(call.arg1) + ", " + std::to_string(call.arg2) + ") -> " +
                    (call.nullText ? std::string("null") : std::to_string(call.text.size()) + " bytes");
        }
        Say(line);
    }
    host::Stop();
    return 1;
}

// "10月〜12月 売上.txt" (October to December sales) with U+301C WAVE DASH, as
// Mac mail writes Japanese names: code page 932 has no such character (Wine's
// table writes '?', Windows' writes the full-width tilde), nor has 1252 any of
// the name's Japanese letters.
const wchar_t kWaveDashName[] =
    L"10\x6708\x301C"
    L"12\x6708 \x58F2\x4E0A.txt";

// Attachment names the ANSI code page in force can hold: one with spaces, one
// with letters outside ASCII; then one that it cannot.
std::vector<std::wstring> DemoAttachments() {
    if (GetACP() == 932) {
        return {L"\x898B\x7A4D\x66F8.txt", L"\x4F1A\x8B70 \x8B70\x4E8B\x9332.txt", L"\x5199\x771F.jpg", kWaveDashName};
    }
    return {L"report.txt", L"meeting notes.txt", L"r\x00E9sum\x00E9 2009.txt", kWaveDashName};
}

bool PrintInformationRecord(HMODULE plugin) {
    OnHandleEventFn onHandleEvent =
        reinterpret_cast<OnHandleEventFn>(reinterpret_cast<void*>(GetProcAddress(plugin, "EDH_OnHandleEvent")));
    if (onHandleEvent == nullptr) return false;
    std::vector<char> record(kRecordSize, 0);
    onHandleEvent(0, 1000, 0, record.data());
    const char* base = record.data();
    Say("  The information record, as the client reads it:");
    Say("    name         " + std::string(base + 4));
    Say("    version      " + std::string(base + 104));
    Say("    date         " + std::string(base + 204));
    Say("    author       " + std::string(base + 304));
    Say("    contact      " + std::string(base + 404));
    Say("    home page    " + std::string(base + 504));
    Say("    description  " + Utf8(FromCodePage(932, base + 604)));
    return true;
}

// Writes the screen area around the window and the open menus as a 24-bit
// BMP file.
bool SaveScreenshot(const std::wstring& path, HWND window, const std::vector<HWND>& menuWindows) {
    RECT area;
    GetWindowRect(window, &area);
    for (HWND menuWindow : menuWindows) {
        RECT menu;
        if (menuWindow && GetWindowRect(menuWindow, &menu)) UnionRect(&area, &area, &menu);
    }
    InflateRect(&area, 8, 8);
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY);
    SelectObject(memory, old);

    BITMAPINFOHEADER info = {};
    info.biSize = sizeof info;
    info.biWidth = width;
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    const DWORD stride = ((width * 3) + 3) & ~3u;
    std::vector<unsigned char> pixels(stride * height);
    GetDIBits(memory, bitmap, 0, height, pixels.data(), reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);

    BITMAPFILEHEADER file = {};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = file.bfOffBits + static_cast<DWORD>(pixels.size());
    HANDLE out = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    bool ok = WriteFile(out, &file, sizeof file, &written, nullptr) &&
              WriteFile(out, &info, sizeof info, &written, nullptr) &&
              WriteFile(out, pixels.data(), static_cast<DWORD>(pixels.size()), &written, nullptr);
    CloseHandle(out);
    return ok;
}

// What came of a menu asked for with real input: its entries, where it came
// up, and whether "Copy" was chosen and the menu is over.
struct MenuVisit {
    bool seen = false;
    bool chose = false;
    bool finished = false;
    bool screenshotSaved = false;
    std::vector<host::MenuEntry> entries;
    POINT at = {};  // the menu opens upwards from it: its bottom-left corner
};

// Gives the input, and once the Explorer menu is up records it (and takes a
// screenshot when a path is given) and chooses "Copy".
MenuVisit VisitMenu(const std::function<void()>& input, const std::wstring& screenshot) {
    MenuVisit visit;
    host::ClearCalls();
    host::ClearMessages();
    host::SetMenuIdleHandler([&] {
        if (visit.seen) return;
        HMENU menu = host::OpenMenu();
        if (menu == nullptr) return;
        visit.seen = true;
        visit.entries = host::MenuEntries(menu);
        RECT rc = {};
        GetWindowRect(host::OpenMenuWindow(), &rc);
        visit.at = {rc.left, rc.bottom};
        if (!screenshot.empty()) {
            host::PumpFor(200);  // let the menu paint
            visit.screenshotSaved = SaveScreenshot(screenshot, host::GetWindows().main, {host::OpenMenuWindow()});
        }
        // Wine's shell speaks the user's language: "Copy", or "コピー(C)" under Japanese.
        visit.chose = host::ChooseMenuEntry(L"Copy") || host::ChooseMenuEntry(L"\x30B3\x30D4\x30FC(C)");
        if (!visit.chose) host::PressKey(VK_ESCAPE);
    });
    input();
    visit.finished = host::PumpUntil(
        [&] {
            return visit.seen && host::OpenMenuWindow() == nullptr && host::OutstandingTexts() == 0 &&
                   host::CountCalls("EDA_ReleaseEdmaxBuffer") > 0;
        },
        kMenuWaitMs);
    host::SetMenuIdleHandler(nullptr);
    // What the key's release brings once the menu has closed.
    host::PumpUntilQuiet(100, 2000);
    return visit;
}

void SayEntries(const std::vector<host::MenuEntry>& entries) {
    for (const host::MenuEntry& entry : entries) {
        if (entry.id == 0 && entry.text.empty()) {
            Say("     ----------");
        } else {
            Say("     " + Utf8(host::PlainText(entry.text)));
        }
    }
}

// The shell's "Open", in English or as Wine's Japanese menu spells it
// ("開く(O)").
bool HasOpen(const std::vector<host::MenuEntry>& entries) {
    for (const host::MenuEntry& entry : entries) {
        const std::wstring text = host::PlainText(entry.text);
        if (text == L"Open" || text.rfind(L"\x958B\x304F", 0) == 0) return true;
    }
    return false;
}

void SayFiles(const std::vector<std::wstring>& files) {
    for (const std::wstring& file : files) Say("     " + Utf8(file));
}

// The item at a point of the screen, -1 for none.
int ItemAt(HWND list, POINT pt) {
    LVHITTESTINFO hit = {};
    hit.pt = pt;
    ScreenToClient(list, &hit.pt);
    return static_cast<int>(SendMessageW(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
}

struct Options {
    std::wstring screenshot;
    std::wstring extensionScreenshot;
    std::wstring serverScreenshot;  // the menu server's run alone, in a 64-bit prefix
    bool interactive = false;
};

Options ParseOptions() {
    Options options;
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    for (int i = 1; argv && i < argc; ++i) {
        const std::wstring arg = argv[i];
        if (arg == L"--screenshot" && i + 1 < argc) options.screenshot = argv[++i];
        if (arg == L"--extension-screenshot" && i + 1 < argc) options.extensionScreenshot = argv[++i];
        if (arg == L"--server-screenshot" && i + 1 < argc) options.serverScreenshot = argv[++i];
        if (arg == L"--interactive") options.interactive = true;
    }
    LocalFree(argv);
    return options;
}

// The visible popup menus of this process, or of the others (the menu
// server's), top of the z-order first: the submenu, when one is open, then
// its parent.
std::vector<HWND> MenuWindows(bool ofThisProcess = true) {
    std::vector<HWND> windows;
    for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT)) {
        wchar_t cls[16] = {};
        GetClassNameW(w, cls, 16);
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        if (lstrcmpW(cls, L"#32768") == 0 && IsWindowVisible(w) && (pid == GetCurrentProcessId()) == ofThisProcess) {
            windows.push_back(w);
        }
    }
    return windows;
}

// Ctrl+Shift+right-click on the extension's first attachment: the menu asks
// for Explorer's extended verbs, and the extension's entry that comes only
// then is there and is carried out.
int ShowExtendedVerbs(test_extension::Client& extension, HWND tempList) {
    Say("   Ctrl+Shift+right-click on it: the plug-in asks the shell for Explorer's extended verbs too,");
    Say("   the entries Explorer shows only with Shift held (\"Copy as path\" on Windows).");
    extension.ClearRecord();
    extension.Get().extendedEntry = TRUE;
    std::vector<host::MenuEntry> entries;
    host::SetMenuIdleHandler([&] {
        if (!entries.empty() || MenuWindows().empty()) return;
        entries = host::MenuEntries(host::OpenMenu());
        host::PressKey('X');  // "Extended entry"
    });
    const UINT_PTR kIdleTimer = 0x5D;
    SetTimer(host::GetWindows().main, kIdleTimer, 100, nullptr);
    host::KeyDown(VK_CONTROL);
    host::KeyDown(VK_SHIFT);
    host::RightClick(host::ItemPoint(tempList, 0));
    host::KeyUp(VK_SHIFT);
    host::KeyUp(VK_CONTROL);
    const bool finished = host::PumpUntil(
        [&] { return !entries.empty() && MenuWindows().empty() && extension.Get().invocationCount > 0; }, kMenuWaitMs);
    KillTimer(host::GetWindows().main, kIdleTimer);
    host::SetMenuIdleHandler(nullptr);
    extension.Get().extendedEntry = FALSE;
    bool listed = false;
    for (const host::MenuEntry& entry : entries) listed |= host::PlainText(entry.text) == L"Extended entry";
    if (!listed) return Fail("the menu of a Ctrl+Shift+right-click has no \"Extended entry\"");
    if (!finished || extension.Get().invocations[0].verbOffset != test_extension::kExtended) {
        return Fail("the extension was not asked to carry out \"Extended entry\"");
    }
    Say("   Its menu has \"Extended entry\", which the extension adds only for extended verbs;");
    Say("   X chose it, and the extension carried out its verb offset " +
        std::to_string(extension.Get().invocations[0].verbOffset) + ".");
    return 0;
}

// A message window whose attachments the test shell extension serves: its
// menu, its submenu opened with real input, one of the submenu's entries
// chosen, and what the extension was asked to do.
int ShowExtensionMenu(const std::wstring& screenshot) {
    Say("8. The test shell extension: our own context-menu handler with a submenu and owner-drawn entries,");
    Say("   standing in for the extensions of Windows, which Wine does not have.");
    test_extension::Client extension;
    if (!extension.Ok()) return Fail("the test shell extension could not be loaded and registered");
    const std::vector<std::wstring> names = {L"quarterly figures.xls", L"photo.jpg"};
    if (!host::OpenTempWindow(names)) return Fail("the client could not open a message window");
    const std::wstring path = host::TempAttachmentPaths().front();
    const std::wstring folder = path.substr(0, path.rfind(L'\\'));
    if (!test_extension::Client::ServeFolder(folder)) return Fail("the attachments' folder could not be served");
    const HWND temp = host::GetWindows().temp;
    const HWND tempList = host::GetWindows().tempAttachList;
    host::PumpFor(300);
    extension.ClearRecord();
    Say("   A message window with attachments that the extension serves; right-click on \"" + Utf8(names[0]) + "\".");

    enum class Step { Menu, Submenu, Done } step = Step::Menu;
    std::vector<host::MenuEntry> entries, submenuEntries;
    bool screenshotSaved = false;
    host::SetMenuIdleHandler([&] {
        const std::vector<HWND> open = MenuWindows();
        if (step == Step::Menu && !open.empty()) {
            entries = host::MenuEntries(host::OpenMenu());
            step = Step::Submenu;
            host::PressKey('M');  // opens "More"
        } else if (step == Step::Submenu && open.size() >= 2 && extension.Get().submenuFills > 0) {
            submenuEntries = host::MenuEntries(reinterpret_cast<HMENU>(SendMessageW(open[0], MN_GETHMENU, 0, 0)));
            if (!screenshot.empty()) {
                host::PumpFor(200);  // let the submenu paint
                screenshotSaved = SaveScreenshot(screenshot, temp, open);
            }
            step = Step::Done;
            host::PressKey('S');  // "Send along"
        }
    });
    const UINT_PTR kIdleTimer = 0x5C;
    SetTimer(host::GetWindows().main, kIdleTimer, 100, nullptr);
    host::ClearCalls();
    host::RightClick(host::ItemPoint(tempList, 0));
    const bool finished = host::PumpUntil(
        [&] { return step == Step::Done && MenuWindows().empty() && extension.Get().invocationCount > 0; },
        kMenuWaitMs);
    KillTimer(host::GetWindows().main, kIdleTimer);
    host::SetMenuIdleHandler(nullptr);
    if (entries.empty()) return Fail("no menu came up for the extension's attachment");

    Say("   The menu of the extension's handler, as the plug-in shows it:");
    for (const host::MenuEntry& entry : entries) {
        const std::wstring text = host::PlainText(entry.text);
        Say("     " + (text.empty() ? std::string("(drawn by the extension)") : Utf8(text)));
    }
    if (step == Step::Submenu) return Fail("the submenu \"More\" did not open on M");
    Say("   M opened the submenu \"More\", which the extension filled only as it opened:");
    for (const host::MenuEntry& entry : submenuEntries) Say("     " + Utf8(host::PlainText(entry.text)));
    if (!screenshot.empty()) {
        if (!screenshotSaved) return Fail("the screenshot with the submenu open could not be written");
        Say("   Screenshot taken with the submenu open.");
    }
    if (!finished) return Fail("the extension was not asked to carry out the submenu entry");
    const test_extension::Invocation& seen = extension.Get().invocations[0];
    std::string items;
    for (UINT i = 0; i < seen.itemCount && i < test_extension::kMaxItems; ++i) {
        items += (i ? ", " : "") + Utf8(seen.items[i]);
    }
    Say("   S chose \"Send along\" in the submenu: the extension carried out verb offset " +
        std::to_string(seen.verbOffset) + " on " + items + ".");
    if (seen.verbOffset != test_extension::kSend || seen.itemCount != 1 || names[0] != seen.items[0]) {
        return Fail("the extension was asked for something else than the chosen entry on the attachment");
    }
    if (host::OutstandingTexts() != 0) return Fail("the attachment text was not released");
    if (const int failed = ShowExtendedVerbs(extension, tempList)) return failed;
    host::CloseTempWindow();
    return 0;
}

// A right-click on the attachment whose name the code page cannot spell: the
// client hands out its path in the code page, as a Unicode client does, and
// "Copy" puts the file on the clipboard by its real name.
int ShowNameTheCodePageCannotSpell(HWND list, const std::wstring& path) {
    Say("9. An attachment named as Mac mail writes Japanese names, with the wave dash U+301C, which the");
    Say("   ANSI code page cannot spell: " + Utf8(path.substr(path.rfind(L'\\') + 1)));
    host::LeftClick(host::ItemPoint(list, 3));
    host::PumpUntilQuiet(100, 2000);
    host::EmptyClipboardNow();
    const MenuVisit visit = VisitMenu([&] { host::RightClick(host::ItemPoint(list, 3)); }, std::wstring());
    std::string text;
    for (const host::HostCall& call : host::Calls()) {
        if (call.function == "EDA_GetAttachPaths" && !call.text.empty()) text = call.text;
    }
    if (text.find('?') == std::string::npos) return Fail("the client spelled the name without '?'");
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    Say("   The client hands the plug-in its path as " + Utf8(FromCodePage(CP_ACP, text.c_str())) + ",");
    Say("   which names no file as it stands; the plug-in finds the one file of the folder that the client");
    Say("   writes so.");
    if (!visit.seen) return Fail("no Explorer menu came up for the attachment");
    if (!visit.chose || !visit.finished) return Fail("\"Copy\" could not be chosen from the menu");
    Say("   \"Copy\" was chosen. The clipboard now holds:");
    const std::vector<std::wstring> files = host::ClipboardFiles();
    SayFiles(files);
    if (files != std::vector<std::wstring>{path}) return Fail("the clipboard does not hold the file by its real name");
    Say("   the file by its real name.");
    return 0;
}

// On a 64-bit Windows (a 64-bit Wine prefix): a right-click on an attachment
// that a shell extension registered in 64 bits only serves. The 32-bit client
// cannot load that extension; the plug-in's 64-bit menu server beside it
// shows its menu, submenu and owner-drawn entries over the client's window.
int RunServerDemo(const std::wstring& screenshot) {
    Say("1. A 64-bit Windows: the test shell extension registered in both its forms; the client's 32-bit");
    Say("   process can load only the 32-bit one, the menu server only the 64-bit one.");
    // The 32-bit form lets the client's shell find the files in the
    // extension's folder; the menu comes from the 64-bit form alone.
    test_extension::Client extension32;
    if (!extension32.Ok()) return Fail("the 32-bit test shell extension could not be loaded and registered");
    const std::wstring extension = server_test::BesideThisProgram(L"quillo_test_extension64.dll");
    const std::wstring regsvr32 = L"C:\\windows\\sysnative\\regsvr32.exe /s /n ";
    if (server_test::RunAndWait(regsvr32 + L"/i:machine \"" + extension + L"\"") != 0) {
        return Fail("the 64-bit test shell extension could not be registered");
    }
    const std::vector<std::wstring> names = {L"quarterly figures.xls", L"photo.jpg"};
    if (!host::Start(names)) return Fail("the host could not open its window");
    if (!test_extension::Client::ServeFolder(host::Folder()))
        return Fail("the attachments' folder could not be served");
    Say("2. The stand-in client loads the plug-in; quillobrante64.exe lies beside it.");
    if (host::LoadPlugin() == nullptr) return Fail("the plug-in could not be loaded");
    const HWND main = host::GetWindows().main;
    const HWND list = host::GetWindows().attachList;
    host::PumpFor(300);
    Say("3. Right-click on \"" + Utf8(names[0]) + "\": the plug-in starts its menu server, which shows the menu.");
    host::RightClick(host::ItemPoint(list, 0));
    std::vector<HWND> open;
    host::PumpUntil([&] { return !(open = MenuWindows(false)).empty(); }, kMenuWaitMs);
    if (open.empty()) return Fail("no menu of the server came up");
    DWORD serverId = 0;
    GetWindowThreadProcessId(open[0], &serverId);
    Say("   The menu is up, a window of the 64-bit server's process " + std::to_string(serverId) +
        ", not of the client's:");
    Say("   its entries are the 64-bit extension's.");
    host::PumpFor(200);
    host::PressKey('M');  // opens the extension's submenu "More"
    host::PumpUntil([&] { return (open = MenuWindows(false)).size() >= 2; }, kMenuWaitMs);
    if (open.size() < 2) return Fail("the extension's submenu \"More\" did not open on M");
    Say("   M opened the 64-bit extension's submenu \"More\", filled as it opened.");
    if (!screenshot.empty()) {
        host::PumpFor(300);  // let the submenu paint
        if (!SaveScreenshot(screenshot, main, open)) return Fail("the screenshot could not be written");
        Say("   Screenshot taken with the submenu open.");
    }
    host::PressKey(VK_ESCAPE);
    host::PressKey(VK_ESCAPE);
    if (!host::PumpUntil([] { return MenuWindows(false).empty(); }, kMenuWaitMs)) {
        return Fail("the server's menu did not close on Escape");
    }
    if (host::CountListMessages(WM_RBUTTONDOWN) != 0) return Fail("the client's list saw the click as well");
    Say("   Escape closed it; the client itself never saw the click.");
    Say("4. The client unloads the plug-in, which ends its server, and closes.");
    host::UnloadPlugin();
    host::Stop();
    server_test::RunAndWait(regsvr32 + L"/u /i:machine \"" + extension + L"\"");
    extension32.Unregister();
    Say("Done: the 64-bit extension's menu came through the server over the 32-bit client.");
    return 0;
}

int RunInteractive() {
    host::SetOwnMenu(true);
    Say("The host window stays open: right-click the attachments yourself (with Shift for the host's own menu),");
    Say("or select them and press the context-menu key or Shift+F10.");
    Say("Close the window to end.");
    const HWND main = host::GetWindows().main;
    MSG msg;
    while (IsWindow(main) && IsWindowVisible(main) && GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
        if (msg.message == WM_SYSCOMMAND && msg.wParam == SC_CLOSE) break;
    }
    host::Stop();
    Say("The plug-in is unloaded and the host closed.");
    return 0;
}

}  // namespace

int main() {
    const Options options = ParseOptions();
    if (!options.serverScreenshot.empty()) return RunServerDemo(options.serverScreenshot);

    Say("1. The stand-in mail client opens its main window (ANSI code page " + std::to_string(GetACP()) + ").");
    if (!host::Start(DemoAttachments())) return Fail("the host could not open its window");
    for (const std::wstring& path : host::AttachmentPaths()) Say("   attachment: " + Utf8(path));

    Say("2. It loads the plug-in, as the client does at start-up.");
    HMODULE plugin = host::LoadPlugin();
    if (plugin == nullptr) return Fail("the plug-in could not be loaded from " + Utf8(host::DefaultPluginPath()));
    if (!PrintInformationRecord(plugin)) return Fail("the plug-in exports no EDH_OnHandleEvent");
    const HWND main = host::GetWindows().main;
    const HWND list = host::GetWindows().attachList;
    const bool subclassed = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(main, GWLP_WNDPROC)) != host::MainWindowProc();
    if (!subclassed) return Fail("the plug-in did not take up the main window");
    Say("   The plug-in has hooked the client's UI thread and subclassed its main window.");

    if (options.interactive) return RunInteractive();

    host::PumpFor(300);
    host::EmptyClipboardNow();
    const std::vector<std::wstring> paths = host::AttachmentPaths();
    Say("3. Right-click on the first attachment, nothing selected yet (real mouse input).");
    const MenuVisit click = VisitMenu([&] { host::RightClick(host::ItemPoint(list, 0)); }, options.screenshot);
    if (!click.seen) return Fail("no Explorer menu came up within " + std::to_string(kMenuWaitMs / 1000) + " s");

    Say("4. The Explorer menu is up at the cursor, for that attachment. Its entries:");
    SayEntries(click.entries);
    if (!HasOpen(click.entries)) return Fail("the menu has no \"Open\"");
    Say("   \"Open\" is among them: the shell's own verb for the file's type.");
    if (!options.screenshot.empty()) {
        if (!click.screenshotSaved) return Fail("the screenshot could not be written");
        Say("   Screenshot taken with the menu open.");
    }
    if (host::SelectedItems(list) != std::vector<int>{0})
        return Fail("the attachment under the cursor was not selected");
    Say("   The attachment under the cursor became selected, since nothing was.");
    if (!click.chose) return Fail("the menu offered no \"Copy\"");
    if (!click.finished) return Fail("the menu did not close after \"Copy\" was chosen");

    Say("5. \"Copy\" was chosen. The clipboard now holds:");
    std::vector<std::wstring> files = host::ClipboardFiles();
    SayFiles(files);
    if (files != std::vector<std::wstring>{paths[0]}) return Fail("the clipboard does not hold exactly the attachment");
    Say("   exactly the attachment file, as Explorer's Copy would have put it there.");
    if (host::CountListMessages(WM_RBUTTONDOWN) != 0) return Fail("the client's list saw the click as well");
    Say("   The client itself never saw the click.");

    Say("6. The keyboard: a click on the first attachment, Shift+Down to add the second, then the");
    Say("   context-menu key (real keyboard input).");
    host::LeftClick(host::ItemPoint(list, 0));
    host::KeyDown(VK_SHIFT);
    host::PressKey(VK_DOWN);
    host::KeyUp(VK_SHIFT);
    host::PumpUntilQuiet(100, 2000);
    if (host::SelectedItems(list) != std::vector<int>{0, 1}) return Fail("Shift+Down did not select two attachments");
    host::EmptyClipboardNow();
    const MenuVisit key = VisitMenu([] { host::PressKey(VK_APPS); }, std::wstring());
    if (!key.seen) return Fail("the context-menu key brought no Explorer menu");
    Say("   The Explorer menu came up for the two attachments, at the focused one (the second),");
    Say("   as a right-click there would have placed it. Its entries:");
    SayEntries(key.entries);
    if (ItemAt(list, key.at) != 1) return Fail("the menu is not at the focused attachment");
    if (!key.chose || !key.finished) return Fail("\"Copy\" could not be chosen from the menu");
    Say("   \"Copy\" was chosen. The clipboard now holds:");
    files = host::ClipboardFiles();
    SayFiles(files);
    if (files != std::vector<std::wstring>{paths[0], paths[1]}) return Fail("the clipboard does not hold both");
    if (host::CountListMessages(WM_KEYDOWN) != 0 || host::CountListMessages(WM_CONTEXTMENU) != 0 ||
        host::CountMainMessages(WM_CONTEXTMENU) != 0) {
        return Fail("the client saw the context-menu key as well");
    }
    Say("   The client itself never saw the key.");

    Say("7. Shift+right-click is left to the client.");
    host::ClearCalls();
    host::ClearMessages();
    host::RightClick(host::ItemPoint(list, 1), true);
    host::PumpUntil([] { return host::CountListMessages(WM_RBUTTONDOWN) > 0; }, 3000);
    if (host::CountListMessages(WM_RBUTTONDOWN) == 0)
        return Fail("the client's list did not get the Shift+right-click");
    if (host::CountCalls("EDA_GetAttachPaths") != 0)
        return Fail("the plug-in asked for attachments on Shift+right-click");
    Say("   The client's list got the click; the plug-in asked for nothing.");

    if (const int failed = ShowExtensionMenu(options.extensionScreenshot)) return failed;
    if (const int failed = ShowNameTheCodePageCannotSpell(list, paths[3])) return failed;

    Say("10. The client unloads the plug-in and closes.");
    host::UnloadPlugin();
    if (reinterpret_cast<WNDPROC>(GetWindowLongPtrW(main, GWLP_WNDPROC)) != host::MainWindowProc()) {
        return Fail("the main window's own procedure was not put back");
    }
    Say("   The main window has its own window procedure back.");
    host::Stop();
    Say("Done: the plug-in worked in the stand-in client.");
    return 0;
}
