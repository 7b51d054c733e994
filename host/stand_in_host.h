#pragma once

// The stand-in host: a small program of ours that plays the mail client for
// the tests and the demo. It exports the host API, owns a main window with an
// attachment list-view (real files in a fresh folder), can open a temporary
// message window with a list of its own, loads the plug-in, and records every
// call that the plug-in makes into it and the messages its windows receive.

#include <windows.h>

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace host {

// One call of the plug-in into the host.
struct HostCall {
    std::string function;   // the EDA_ name
    int arg1 = 0;           // EDA_GetAttachPaths: the list flag
    int arg2 = 0;           // EDA_GetAttachPaths: the second argument
    std::string text;       // EDA_GetAttachPaths: the text handed out
    bool nullText = false;  // EDA_GetAttachPaths: a null pointer was handed out
};

// A message that one of the host's own window procedures received.
struct SeenMessage {
    HWND hwnd;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

struct Windows {
    HWND main = nullptr;     // the main window
    HWND folders = nullptr;  // three other panes of the main window
    HWND messages = nullptr;
    HWND preview = nullptr;
    HWND attachList = nullptr;  // the main window's attachment list-view
    HWND temp = nullptr;        // the temporary message window, when open
    HWND tempPreview = nullptr;
    HWND tempAttachList = nullptr;  // its attachment list-view
};

// How Start leaves the host's thread: OLE-initialised for the rest of the
// process, as the mail client does (the default); not initialised at all; or
// in COM's multithreaded apartment until Stop.
enum class ThreadSetup { Ole, None, Multithreaded };
void SetThreadSetup(ThreadSetup setup);

// Whether Start registers the main window's class as ANSI (RegisterClassA,
// its procedure getting ANSI messages), as an ANSI build of the mail client
// does; off by default: Unicode.
void SetAnsiMainWindow(bool on);

// Creates the attachment files and the main window. Files are made from the
// names in a fresh folder of the temporary directory.
bool Start(const std::vector<std::wstring>& attachmentNames);
// Closes every window, unloads the plug-in if loaded, deletes the files.
void Stop();

const Windows& GetWindows();
const std::wstring& Folder();                 // the main window's attachments' folder
std::vector<std::wstring> AttachmentPaths();  // of the main list, in list order
std::vector<std::wstring> TempAttachmentPaths();

bool OpenTempWindow(const std::vector<std::wstring>& attachmentNames);
void CloseTempWindow();
// After ms, a timer of the main window destroys the temporary message window
// (its files stay until CloseTempWindow or Stop), then calls afterwards.
void DestroyTempWindowLater(DWORD ms, std::function<void()> afterwards);

// The plug-in: looked up beside this program unless a path is given.
std::wstring DefaultPluginPath();
// The plug-in DLL copied alone into a folder of its own, so that no server
// lies beside it and it takes the in-process road; empty when the copy
// failed. RemovePluginAlone deletes the copy and its folder.
std::wstring CopyPluginAlone();
void RemovePluginAlone(const std::wstring& path);
HMODULE LoadPlugin(const std::wstring& path = DefaultPluginPath());
void UnloadPlugin();
HMODULE Plugin();

// The host's plug-in manager, run from inside the main window's procedure as
// a client's own command or timer runs it: a WM_COMMAND with
// kUnloadPluginCommand (an entry of the host's own menu), or the timer that
// UnloadPluginLater sets. What it does is the unload action: UnloadPlugin
// unless one is set.
const UINT kUnloadPluginCommand = 0x7151;
void UnloadPluginLater(DWORD ms);
void SetUnloadAction(std::function<void()> action);
// Times the plug-in manager ran since the host started.
int ManagerUnloads();

// The host's own procedure of the main window (what it was before any
// subclass), of the character set the window was made with.
WNDPROC MainWindowProc();
// The main window's procedure when its last message (WM_NCDESTROY) reached
// the host's own; null while it has not ended.
WNDPROC MainWindowProcAtItsEnd();

// Selection of a list, by item index.
void SelectItems(HWND list, const std::vector<int>& indices);
std::vector<int> SelectedItems(HWND list);
int FocusedItem(HWND list);

// Call records.
const std::vector<HostCall>& Calls();
int CountCalls(const std::string& function);
void ClearCalls();
// Told on entering and on leaving each of the host functions that the
// plug-in calls (a benchmark times them); null for none.
using CallTimer = void (*)(const char* function, bool entering);
void SetCallTimer(CallTimer timer);
// Texts handed out and not yet released.
int OutstandingTexts();

// Answers of EDA_GetAttachPaths: while the queue holds answers, each request
// takes the next one (nullopt: a null pointer); afterwards the host answers
// with the selected attachments of the list that the flag names.
std::deque<std::optional<std::string>>& ScriptedAnswers();

// Messages received by the host's own procedures: the main window's, and the
// attachment lists' (the host subclasses its lists to see what reaches them).
const std::vector<SeenMessage>& MainMessages();
const std::vector<SeenMessage>& ListMessages();
int CountMainMessages(UINT msg);
int CountListMessages(UINT msg);
void ClearMessages();
// What the host's main procedure answers for a message (else DefWindowProcW).
void SetMainResult(UINT msg, LRESULT result);
void ClearMainResults();

// Called on the main window's WM_ENTERIDLE with MSGF_MENU: a popup menu owned
// by the main window is up and waiting for input.
void SetMenuIdleHandler(std::function<void()> handler);
// Called on the main window's WM_ENTERIDLE with MSGF_DIALOGBOX: a dialog owned
// by the main window (a shell confirmation, say) is up and waiting for input.
void SetDialogIdleHandler(std::function<void(HWND dialog)> handler);

// Whether the host shows a small menu of its own for a right-click that
// reaches it (off for the tests).
void SetOwnMenu(bool on);

}  // namespace host
