#pragma once

// What the stand-in host's parts share inside the host.

#include "stand_in_host.h"

namespace host {

struct HostState {
    Windows windows;
    std::wstring folder;
    std::wstring tempFolder;
    std::vector<std::wstring> mainPaths;
    std::vector<std::wstring> tempPaths;
    HMODULE plugin = nullptr;
    std::vector<HostCall> calls;
    CallTimer callTimer = nullptr;
    std::deque<std::optional<std::string>> scriptedAnswers;
    char* latestText = nullptr;
    int outstandingTexts = 0;
    std::vector<SeenMessage> mainMessages;
    std::vector<SeenMessage> listMessages;
    std::map<UINT, int> mainCounts;
    std::map<UINT, int> listCounts;
    std::map<UINT, LRESULT> mainResults;
    std::function<void()> menuIdleHandler;
    std::function<void(HWND)> dialogIdleHandler;
    bool ownMenu = false;
    ThreadSetup threadSetup = ThreadSetup::Ole;
    bool ansiMain = false;
    bool comEntered = false;  // Start entered the multithreaded apartment
    std::function<void()> afterTempDestroyed;
    WNDPROC mainProcAtItsEnd = nullptr;
    std::function<void()> unloadAction;
    int managerUnloads = 0;
};

HostState& State();

// The selected attachments' full paths of the list that the flag names, each
// followed by CR LF, in the ANSI code page.
std::string SelectedPathsText(int listFlag);

}  // namespace host
