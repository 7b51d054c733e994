// The stand-in host's windows, attachment files and plug-in loading.

#include <windows.h>
#include <commctrl.h>
#include <ole2.h>

#include "host_state.h"
#include "ui_driver.h"

namespace host {

namespace {

const wchar_t kMainClass[] = L"QuillohostMain";
const char kAnsiMainClass[] = "QuillohostMainAnsi";
const wchar_t kTempClass[] = L"QuillohostTemp";
const size_t kMessageLogLimit = 4096;
const UINT kOwnMenuOpen = 1;
// Both timers are set on the main window and told apart in HandleMain by these ids alone, so the
// two must differ.
const UINT_PTR kDestroyTempTimer = 1;
const UINT_PTR kUnloadTimer = 2;

// Both attachment lists share one window class, so the procedure saved when the first list is made
// serves for every later one.
WNDPROC g_listProc = nullptr;  // comctl32's list-view procedure
bool g_oleInitialized = false;

void Log(std::vector<SeenMessage>& log, std::map<UINT, int>& counts, HWND hwnd, UINT msg, WPARAM wParam,
         LPARAM lParam) {
    // At 4096 entries the oldest 2048 go, so the next message leaves 2049 in the log. The counts
    // are not cut back with it, so they can exceed what the log still holds.
    if (log.size() >= kMessageLogLimit) log.erase(log.begin(), log.begin() + kMessageLogLimit / 2);
    log.push_back({hwnd, msg, wParam, lParam});
    ++counts[msg];
}

// Counts what reaches the control's procedure. A click taken before that leaves no trace here,
// which is how quillohost.cpp can tell that the client's list did not see it.
LRESULT CALLBACK ListProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    HostState& s = State();
    Log(s.listMessages, s.listCounts, hwnd, msg, wParam, lParam);
    return CallWindowProcW(g_listProc, hwnd, msg, wParam, lParam);
}

// The host's procedure of its windows, Unicode (MainProc) or ANSI
// (AnsiMainProc), the messages in that character set.
LRESULT HandleMain(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool ansi) {
    HostState& s = State();
    Log(s.mainMessages, s.mainCounts, hwnd, msg, wParam, lParam);
    // Windows sends this to a menu's owner while the menu waits for input, so the handler runs
    // inside the menu's own modal loop and can inspect the open menu or press keys in it.
    if (msg == WM_ENTERIDLE && wParam == MSGF_MENU && s.menuIdleHandler) {
        // A copy: the handler may replace itself.
        std::function<void()> handler = s.menuIdleHandler;
        handler();
        return 0;
    }
    if (msg == WM_ENTERIDLE && wParam == MSGF_DIALOGBOX && s.dialogIdleHandler) {
        std::function<void(HWND)> handler = s.dialogIdleHandler;
        // For WM_ENTERIDLE from a dialog box, lParam holds the dialog's handle.
        handler(reinterpret_cast<HWND>(lParam));
        return 0;
    }
    // WM_NCDESTROY is the last message a window gets, so this catches the procedure still
    // installed at its end; a subclass not yet undone shows as a value other than
    // MainWindowProc(). The A or W call has to match the window's character set, or Windows may
    // return a special handle instead of the address.
    if (msg == WM_NCDESTROY && hwnd == s.windows.main) {
        s.mainProcAtItsEnd = reinterpret_cast<WNDPROC>(ansi ? GetWindowLongPtrA(hwnd, GWLP_WNDPROC)
                                                            : GetWindowLongPtrW(hwnd, GWLP_WNDPROC));
    }
    if (msg == WM_TIMER && wParam == kDestroyTempTimer && hwnd == s.windows.main) {
        // A window timer repeats until it is killed, so this makes it fire once. It goes first
        // because the callback below may set the same timer again.
        KillTimer(hwnd, kDestroyTempTimer);
        if (s.windows.temp) DestroyWindow(s.windows.temp);
        s.windows.temp = s.windows.tempPreview = s.windows.tempAttachList = nullptr;
        // The callback is taken out of the state before it runs, so that one it sets through
        // DestroyTempWindowLater is not wiped afterwards. The explicit null is needed because a
        // moved-from std::function has an unspecified value.
        std::function<void()> afterwards = std::move(s.afterTempDestroyed);
        s.afterTempDestroyed = nullptr;
        if (afterwards) afterwards();
        return 0;
    }
    const bool unloadTimer = msg == WM_TIMER && wParam == kUnloadTimer;
    // The timer and the menu command share one path, so both raise the count and both honour a
    // replaced action. The count goes up before the action, which therefore already sees itself
    // counted.
    if (hwnd == s.windows.main && (unloadTimer || (msg == WM_COMMAND && LOWORD(wParam) == kUnloadPluginCommand))) {
        if (unloadTimer) KillTimer(hwnd, kUnloadTimer);
        ++s.managerUnloads;
        // A copy: the action may replace itself.
        std::function<void()> action = s.unloadAction;
        if (action) {
            action();
        } else {
            UnloadPlugin();
        }
        return 0;
    }
    if (msg == WM_CONTEXTMENU && s.ownMenu) {
        // The halves of lParam are signed screen coordinates. On a monitor left of the primary
        // one, x = -10 arrives as 65526, and the cast to short turns it back into -10.
        POINT pt = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        HMENU menu = CreatePopupMenu();
        AppendMenuW(menu, MF_STRING, kOwnMenuOpen, L"&Open (the host's own menu)");
        // With TPM_RETURNCMD the choice comes back as the return value and no WM_COMMAND is sent,
        // so choosing the entry just closes the menu.
        TrackPopupMenu(menu, TPM_RETURNCMD, pt.x, pt.y, 0, hwnd, nullptr);
        DestroyMenu(menu);
        return 0;
    }
    // Fixed results set with SetMainResult apply to the main and the temporary window alike. They
    // come after the handlers above, so they cannot replace an idle handler, a host timer or the
    // host's own menu, but they do take precedence over the layout and the default handling below.
    auto result = s.mainResults.find(msg);
    if (result != s.mainResults.end()) return result->second;
    // The folders take the left quarter, and the other three panes share the rest in thirds. A
    // client area of 800 by 600 gives folders 200 wide, then panes 600 wide and 200 high at y = 0,
    // 200 and 400.
    if (msg == WM_SIZE && hwnd == s.windows.main) {
        const int width = LOWORD(lParam);
        const int height = HIWORD(lParam);
        MoveWindow(s.windows.folders, 0, 0, width / 4, height, TRUE);
        MoveWindow(s.windows.messages, width / 4, 0, width - width / 4, height / 3, TRUE);
        MoveWindow(s.windows.preview, width / 4, height / 3, width - width / 4, height / 3, TRUE);
        MoveWindow(s.windows.attachList, width / 4, 2 * height / 3, width - width / 4, height / 3, TRUE);
        return 0;
    }
    if (msg == WM_SIZE && hwnd == s.windows.temp) {
        const int width = LOWORD(lParam);
        const int height = HIWORD(lParam);
        MoveWindow(s.windows.tempPreview, 0, 0, width, height / 2, TRUE);
        MoveWindow(s.windows.tempAttachList, 0, height / 2, width, height / 2, TRUE);
        return 0;
    }
    // The default procedure has to match the character set the window was registered with, since
    // text messages such as WM_SETTEXT carry strings in that set.
    return ansi ? DefWindowProcA(hwnd, msg, wParam, lParam) : DefWindowProcW(hwnd, msg, wParam, lParam);
}

LRESULT CALLBACK MainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return HandleMain(hwnd, msg, wParam, lParam, false);
}

LRESULT CALLBACK AnsiMainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return HandleMain(hwnd, msg, wParam, lParam, true);
}

// The classes last as long as the process, so later starts return at once. The main and temporary
// classes share MainProc, and HandleMain tells their windows apart by handle.
bool RegisterClasses() {
    static bool done = false;
    if (done) return true;
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&icc);
    WNDCLASSW wc = {};
    wc.lpfnWndProc = MainProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = kMainClass;
    if (!RegisterClassW(&wc)) return false;
    wc.lpszClassName = kTempClass;
    if (!RegisterClassW(&wc)) return false;
    // A window counts as ANSI or Unicode by the function that registered its class, so the ANSI
    // main window needs a class of its own from RegisterClassA.
    WNDCLASSA ansi = {};
    ansi.lpfnWndProc = AnsiMainProc;
    ansi.hInstance = wc.hInstance;
    ansi.hCursor = wc.hCursor;
    ansi.hbrBackground = wc.hbrBackground;
    ansi.lpszClassName = kAnsiMainClass;
    if (!RegisterClassA(&ansi)) return false;
    done = true;
    return true;
}

// Builds a name from the tag, the process id and the tick count, and adds n so that a name already
// taken leads to a different one on the next try. Any other error returns an empty string, which
// the callers treat as failure.
std::wstring MakeFolder(const wchar_t* tag) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring base = temp;
    if (!base.empty() && base.back() != L'\\') base += L'\\';
    for (unsigned n = 0;; ++n) {
        std::wstring folder = base + L"quillohost-" + tag + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(GetTickCount() + n);
        if (CreateDirectoryW(folder.c_str(), nullptr)) return folder;
        if (GetLastError() != ERROR_ALREADY_EXISTS) return std::wstring();
    }
}

std::vector<std::wstring> MakeFiles(const std::wstring& folder, const std::vector<std::wstring>& names) {
    std::vector<std::wstring> paths;
    for (const std::wstring& name : names) {
        std::wstring path = folder + L"\\" + name;
        HANDLE file =
            CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            const char content[] = "attachment of the stand-in host\r\n";
            DWORD written = 0;
            // The size less one leaves the terminating null out of the file.
            WriteFile(file, content, sizeof content - 1, &written, nullptr);
            CloseHandle(file);
        }
        // The path is kept even if the file could not be created, so that paths and list rows keep
        // the same index.
        paths.push_back(path);
    }
    return paths;
}

void RemoveFolder(const std::wstring& folder) {
    // With an empty name the pattern below would become "\*", the root of the current drive, and
    // its contents would be deleted.
    if (folder.empty()) return;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = found.cFileName;
            // Following ".." would climb into the parent folder. In a do-while loop, continue
            // still evaluates the condition, so the search moves on to the next entry.
            if (name == L"." || name == L"..") continue;
            std::wstring path = folder + L"\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveFolder(path);
            } else {
                // DeleteFileW refuses a read-only file, so the attributes are reset first.
                SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(path.c_str());
            }
        } while (FindNextFileW(find, &found));
        // The search handle keeps the folder open, so it has to be closed before the folder can be
        // removed.
        FindClose(find);
    }
    RemoveDirectoryW(folder.c_str());
}

HWND MakeAttachList(HWND parent, const std::vector<std::wstring>& paths) {
    HWND list =
        CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SHOWSELALWAYS, 0,
                        0, 100, 100, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    LVCOLUMNW column = {};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.cx = 360;
    column.pszText = const_cast<wchar_t*>(L"Attachment");
    SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
    for (size_t i = 0; i < paths.size(); ++i) {
        // Row i shows the file name of paths[i]. SelectedPathsText relies on this order to get
        // from a selected row back to its path, so the list must not be sorted.
        std::wstring name = paths[i].substr(paths[i].rfind(L'\\') + 1);
        LVITEMW item = {};
        item.mask = LVIF_TEXT;
        item.iItem = static_cast<int>(i);
        item.pszText = &name[0];
        SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
    // The procedure is replaced after the column and rows are in, so the messages that fill the
    // list stay out of the log.
    WNDPROC previous =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ListProc)));
    if (g_listProc == nullptr) g_listProc = previous;
    return list;
}

HWND MakePane(HWND parent, const wchar_t* text) {
    return CreateWindowExW(WS_EX_CLIENTEDGE, L"STATIC", text, WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, parent, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

std::string ToAnsi(const std::wstring& text) {
    if (text.empty()) return std::string();
    // The length of -1 makes the size include the terminating null: "a.txt" gives 6, and the
    // string is made 5 long. Characters the code page lacks are replaced, not reported, so the
    // result may name no existing file.
    const int size = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string narrow(size > 0 ? size - 1 : 0, '\0');
    if (size > 1) WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, &narrow[0], size, nullptr, nullptr);
    return narrow;
}

}  // namespace

// One state per process, built on first use. It outlives Stop, which resets its parts one by one.
HostState& State() {
    static HostState state;
    return state;
}

std::string SelectedPathsText(int listFlag) {
    HostState& s = State();
    // Flag 1 names the main window's list; flag 0 the temporary message
    // window's, while there is one.
    const bool temp = listFlag == 0 && s.windows.temp != nullptr;
    HWND list = temp ? s.windows.tempAttachList : s.windows.attachList;
    const std::vector<std::wstring>& paths = temp ? s.tempPaths : s.mainPaths;
    std::string text;
    for (int index : SelectedItems(list)) {
        // Rows without a known path are skipped. With nothing selected the text stays empty,
        // without even a CR LF.
        if (index >= 0 && static_cast<size_t>(index) < paths.size()) text += ToAnsi(paths[index]) + "\r\n";
    }
    return text;
}

bool Start(const std::vector<std::wstring>& attachmentNames) {
    HostState& s = State();
    switch (s.threadSetup) {
        case ThreadSetup::Ole:
            // OLE is entered once and kept across Stop and later starts; the flag keeps repeated
            // starts from entering it again.
            if (!g_oleInitialized) g_oleInitialized = SUCCEEDED(OleInitialize(nullptr));
            break;
        case ThreadSetup::Multithreaded:
            // The result is kept because only a successful entry may be balanced by CoUninitialize
            // in Stop. On a thread already in a single-threaded apartment, as after an Ole start,
            // this call fails and the flag stays false.
            s.comEntered = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
            break;
        case ThreadSetup::None:
            break;
    }
    if (!RegisterClasses()) return false;
    s.folder = MakeFolder(L"main");
    if (s.folder.empty()) return false;
    s.mainPaths = MakeFiles(s.folder, attachmentNames);

    Windows& w = s.windows;
    // Cleared here and not in Stop, so that the value recorded while Stop destroys the window can
    // still be read afterwards.
    s.mainProcAtItsEnd = nullptr;
    if (s.ansiMain) {
        w.main = CreateWindowExA(0, kAnsiMainClass, "Stand-in mail client", WS_OVERLAPPEDWINDOW, 40, 40, 760, 560,
                                 nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    } else {
        w.main = CreateWindowExW(0, kMainClass, L"Stand-in mail client", WS_OVERLAPPEDWINDOW, 40, 40, 760, 560, nullptr,
                                 nullptr, GetModuleHandleW(nullptr), nullptr);
    }
    if (w.main == nullptr) return false;
    w.folders = MakePane(w.main, L"Folders");
    w.messages = MakePane(w.main, L"Messages");
    w.preview = MakePane(w.main, L"Message text");
    w.attachList = MakeAttachList(w.main, s.mainPaths);
    RECT rc;
    GetClientRect(w.main, &rc);
    // Messages sent during CreateWindowEx came before windows.main was set, and so missed the
    // layout code. This one arranges the panes before the window is first shown.
    SendMessageW(w.main, WM_SIZE, 0, MAKELPARAM(rc.right, rc.bottom));
    ShowWindow(w.main, SW_SHOWNORMAL);
    UpdateWindow(w.main);
    SetForegroundWindow(w.main);
    return true;
}

// Can follow a failed Start or an earlier Stop, since each step copes with null handles and empty
// names. The thread setup, the ANSI choice and the own-menu switch are kept for the next start.
void Stop() {
    HostState& s = State();
    // The plug-in goes first, while the windows still exist, so it can give the main window its
    // procedure back.
    UnloadPlugin();
    CloseTempWindow();
    if (s.windows.main) DestroyWithoutHiding(s.windows.main);
    // The handles are cleared after the window is destroyed, because HandleMain compares against
    // windows.main to recognise its WM_NCDESTROY.
    s.windows = Windows();
    RemoveFolder(s.folder);
    s.folder.clear();
    s.mainPaths.clear();
    // The state owns this buffer, which has to come from new[].
    delete[] s.latestText;
    s.latestText = nullptr;
    s.outstandingTexts = 0;
    s.scriptedAnswers.clear();
    s.menuIdleHandler = nullptr;
    s.dialogIdleHandler = nullptr;
    s.mainResults.clear();
    s.afterTempDestroyed = nullptr;
    s.unloadAction = nullptr;
    s.managerUnloads = 0;
    ClearCalls();
    ClearMessages();
    // Let the windows' last messages go before the next start.
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    if (s.comEntered) CoUninitialize();
    s.comEntered = false;
}

bool OpenTempWindow(const std::vector<std::wstring>& attachmentNames) {
    HostState& s = State();
    // A window already open is kept as it is, and the names passed are ignored.
    if (s.windows.temp) return true;
    s.tempFolder = MakeFolder(L"temp");
    if (s.tempFolder.empty()) return false;
    s.tempPaths = MakeFiles(s.tempFolder, attachmentNames);
    Windows& w = s.windows;
    w.temp = CreateWindowExW(0, kTempClass, L"Message", WS_OVERLAPPEDWINDOW, 820, 60, 420, 400, nullptr, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
    if (w.temp == nullptr) return false;
    w.tempPreview = MakePane(w.temp, L"Message text");
    w.tempAttachList = MakeAttachList(w.temp, s.tempPaths);
    RECT rc;
    GetClientRect(w.temp, &rc);
    SendMessageW(w.temp, WM_SIZE, 0, MAKELPARAM(rc.right, rc.bottom));
    ShowWindow(w.temp, SW_SHOWNORMAL);
    UpdateWindow(w.temp);
    return true;
}

// Also needed after the timer has destroyed the window: the handles are null by then, but the
// folder and its files are still there to remove.
void CloseTempWindow() {
    HostState& s = State();
    if (s.windows.temp) DestroyWithoutHiding(s.windows.temp);
    s.windows.temp = s.windows.tempPreview = s.windows.tempAttachList = nullptr;
    RemoveFolder(s.tempFolder);
    s.tempFolder.clear();
    s.tempPaths.clear();
}

// Needs the main window, whose procedure receives the WM_TIMER. A second call before the timer
// fires replaces both the delay and the callback.
void DestroyTempWindowLater(DWORD ms, std::function<void()> afterwards) {
    HostState& s = State();
    s.afterTempDestroyed = std::move(afterwards);
    SetTimer(s.windows.main, kDestroyTempTimer, ms, nullptr);
}

void SetThreadSetup(ThreadSetup setup) {
    State().threadSetup = setup;
}

// Takes effect at the next Start. MainWindowProc reads the same flag, so changing it while a
// window is open makes that function name the wrong procedure.
void SetAnsiMainWindow(bool on) {
    State().ansiMain = on;
}

const Windows& GetWindows() {
    return State().windows;
}
const std::wstring& Folder() {
    return State().folder;
}
std::vector<std::wstring> AttachmentPaths() {
    return State().mainPaths;
}
std::vector<std::wstring> TempAttachmentPaths() {
    return State().tempPaths;
}

std::wstring DefaultPluginPath() {
    wchar_t self[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path(self, n);
    // Keeps everything up to and including the last backslash: "C:\demo\quillohost.exe" becomes
    // "C:\demo\quillobrante.dll".
    return path.substr(0, path.rfind(L'\\') + 1) + L"quillobrante.dll";
}

// The folder name is fixed for the process, so a second call finds the folder there and overwrites
// the copy. A failed copy returns an empty path.
std::wstring CopyPluginAlone() {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring folder = std::wstring(temp) + L"quillo-alone-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring path = folder + L"\\quillobrante.dll";
    return CopyFileW(DefaultPluginPath().c_str(), path.c_str(), FALSE) ? path : std::wstring();
}

// The copy must be unloaded first, since Windows does not delete a loaded DLL, and the folder goes
// only once it is empty.
void RemovePluginAlone(const std::wstring& path) {
    DeleteFileW(path.c_str());
    RemoveDirectoryW(path.substr(0, path.rfind(L'\\')).c_str());
}

HMODULE LoadPlugin(const std::wstring& path) {
    HostState& s = State();
    // While a plug-in is loaded the path is ignored and the same module returned, so a single
    // FreeLibrary in UnloadPlugin balances it.
    if (s.plugin == nullptr) s.plugin = LoadLibraryW(path.c_str());
    return s.plugin;
}

void UnloadPlugin() {
    HostState& s = State();
    if (s.plugin) FreeLibrary(s.plugin);
    s.plugin = nullptr;
}

HMODULE Plugin() {
    return State().plugin;
}

// The unload then happens in HandleMain, from the message loop, where it counts in ManagerUnloads
// and runs the replaced action if there is one.
void UnloadPluginLater(DWORD ms) {
    SetTimer(State().windows.main, kUnloadTimer, ms, nullptr);
}

void SetUnloadAction(std::function<void()> action) {
    State().unloadAction = std::move(action);
}

int ManagerUnloads() {
    return State().managerUnloads;
}

WNDPROC MainWindowProc() {
    return State().ansiMain ? AnsiMainProc : MainProc;
}

WNDPROC MainWindowProcAtItsEnd() {
    return State().mainProcAtItsEnd;
}

void SelectItems(HWND list, const std::vector<int>& indices) {
    // An empty state under this mask, sent to item -1, clears selection and focus on all rows. The
    // loop below restores selection alone, so no row has the focus afterwards.
    LVITEMW none = {};
    none.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&none));
    LVITEMW selected = {};
    selected.state = LVIS_SELECTED;
    selected.stateMask = LVIS_SELECTED;
    for (int index : indices) {
        SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&selected));
    }
}

std::vector<int> SelectedItems(HWND list) {
    std::vector<int> indices;
    int index = -1;
    // Each search starts after the row last found, and -1 starts from the top. With rows 0 and 2
    // selected, index runs -1, 0, 2, -1 and the result is {0, 2}, in ascending order.
    while ((index = static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(index), LVNI_SELECTED))) >=
           0) {
        indices.push_back(index);
    }
    return indices;
}

int FocusedItem(HWND list) {
    return static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
}

const std::vector<HostCall>& Calls() {
    return State().calls;
}

int CountCalls(const std::string& function) {
    int n = 0;
    for (const HostCall& call : State().calls) n += call.function == function;
    return n;
}

// Leaves the count of outstanding texts alone, so a text handed out earlier still has to be
// released.
void ClearCalls() {
    State().calls.clear();
}
int OutstandingTexts() {
    return State().outstandingTexts;
}
std::deque<std::optional<std::string>>& ScriptedAnswers() {
    return State().scriptedAnswers;
}
const std::vector<SeenMessage>& MainMessages() {
    return State().mainMessages;
}
const std::vector<SeenMessage>& ListMessages() {
    return State().listMessages;
}
int CountMainMessages(UINT msg) {
    // A message not yet seen gets a new entry of zero, so the answer is 0.
    return State().mainCounts[msg];
}
int CountListMessages(UINT msg) {
    return State().listCounts[msg];
}

void ClearMessages() {
    HostState& s = State();
    s.mainMessages.clear();
    s.listMessages.clear();
    s.mainCounts.clear();
    s.listCounts.clear();
}

void SetMainResult(UINT msg, LRESULT result) {
    State().mainResults[msg] = result;
}
void ClearMainResults() {
    State().mainResults.clear();
}
void SetMenuIdleHandler(std::function<void()> handler) {
    State().menuIdleHandler = std::move(handler);
}
void SetDialogIdleHandler(std::function<void(HWND)> handler) {
    State().dialogIdleHandler = std::move(handler);
}
void SetOwnMenu(bool on) {
    State().ownMenu = on;
}

}  // namespace host
