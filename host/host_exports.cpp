// The host API as the mail client exports it: every function by undecorated
// name, caller-cleans. The four that the plug-in calls behave as the client's
// do and are recorded; the others do nothing.

#include <cstring>

#include "host_state.h"

using host::HostCall;
using host::State;

namespace {

// Tells the call timer of the host function's entry and, when it goes, of
// its return.
class TimedCall {
public:
    explicit TimedCall(const char* function) : function_(function), timer_(State().callTimer) {
        if (timer_) timer_(function_, true);
    }
    ~TimedCall() {
        if (timer_) timer_(function_, false);
    }
    TimedCall(const TimedCall&) = delete;
    TimedCall& operator=(const TimedCall&) = delete;

private:
    const char* function_;
    host::CallTimer timer_;
};

void Record(const char* function) {
    HostCall call;
    call.function = function;
    State().calls.push_back(call);
}

}  // namespace

namespace host {

void SetCallTimer(CallTimer timer) {
    State().callTimer = timer;
}

}  // namespace host

extern "C" {

int __cdecl EDA_GetStaticWindows(HWND* hwndMain, HWND* hwnd2, HWND* hwnd3, HWND* hwnd4, HWND* hwndAttach) {
    TimedCall timed("EDA_GetStaticWindows");
    Record("EDA_GetStaticWindows");
    const host::Windows& w = State().windows;
    if (hwndMain) *hwndMain = w.main;
    if (hwnd2) *hwnd2 = w.folders;
    if (hwnd3) *hwnd3 = w.messages;
    if (hwnd4) *hwnd4 = w.preview;
    if (hwndAttach) *hwndAttach = w.attachList;
    return 1;
}

int __cdecl EDA_GetTempWindows(HWND* hwndTemp, HWND* hwndPreview, HWND* hwndTmpAttach) {
    TimedCall timed("EDA_GetTempWindows");
    Record("EDA_GetTempWindows");
    const host::Windows& w = State().windows;
    if (hwndTemp) *hwndTemp = w.temp;
    if (hwndPreview) *hwndPreview = w.tempPreview;
    if (hwndTmpAttach) *hwndTmpAttach = w.tempAttachList;
    return 1;
}

const char* __cdecl EDA_GetAttachPaths(int listFlag, int second) {
    TimedCall timed("EDA_GetAttachPaths");
    host::HostState& s = State();
    HostCall call;
    call.function = "EDA_GetAttachPaths";
    call.arg1 = listFlag;
    call.arg2 = second;
    std::optional<std::string> answer;
    if (!s.scriptedAnswers.empty()) {
        answer = s.scriptedAnswers.front();
        s.scriptedAnswers.pop_front();
    } else {
        answer = host::SelectedPathsText(listFlag);
    }
    ++s.outstandingTexts;
    if (!answer) {
        call.nullText = true;
        s.calls.push_back(call);
        return nullptr;
    }
    call.text = *answer;
    s.calls.push_back(call);
    // Like the client, the host keeps only its latest text.
    delete[] s.latestText;
    s.latestText = new char[answer->size() + 1];
    std::memcpy(s.latestText, answer->c_str(), answer->size() + 1);
    return s.latestText;
}

int __cdecl EDA_ReleaseEdmaxBuffer(void) {
    TimedCall timed("EDA_ReleaseEdmaxBuffer");
    host::HostState& s = State();
    Record("EDA_ReleaseEdmaxBuffer");
    --s.outstandingTexts;
    delete[] s.latestText;
    s.latestText = nullptr;
    return 1;
}

#define HOST_NO_OP(name)     \
    int __cdecl name(void) { \
        return 0;            \
    }

HOST_NO_OP(EDA_AppendMessage)
HOST_NO_OP(EDA_MakeLoginURLEncoding)
HOST_NO_OP(EDA_ReceiveArticleBbs)
HOST_NO_OP(EDA_GetWebDataEx)
HOST_NO_OP(EDA_DispMessageOnStatusBar)
HOST_NO_OP(EDA_WebLogin)
HOST_NO_OP(EDA_GetAindexFolderPath)
HOST_NO_OP(EDA_ListUpFiles)
HOST_NO_OP(EDA_ListUpAllFiles)
HOST_NO_OP(EDA_GetLayoutParam)
HOST_NO_OP(EDA_SetLayoutParam)
HOST_NO_OP(EDA_GetListColumnWidth)
HOST_NO_OP(EDA_SetListColumnWidth)
HOST_NO_OP(EDA_SetListColumnName)
HOST_NO_OP(EDA_GetCurrentCtxpath)
HOST_NO_OP(EDA_OpenTheUrl)
HOST_NO_OP(EDA_ConvUtf8ToSjis)
HOST_NO_OP(EDA_GetTempID)
HOST_NO_OP(EDA_GetPointedUrl)
HOST_NO_OP(EDA_GetPointedMailAdr)
HOST_NO_OP(EDA_GetPointedMessageId)
HOST_NO_OP(EDA_GetMessageCount)
HOST_NO_OP(EDA_GetNextMessagePath)
HOST_NO_OP(EDA_GetMessage)
HOST_NO_OP(EDA_ReplaceMessage)
HOST_NO_OP(EDA_ReDispListAndView)
HOST_NO_OP(EDA_SelectMessage)
HOST_NO_OP(EDA_CopyMessage)
HOST_NO_OP(EDA_MoveMessage)
HOST_NO_OP(EDA_DeleteMessage)
HOST_NO_OP(EDA_OpenAllThread)
HOST_NO_OP(EDA_CloseAllThread)
HOST_NO_OP(EDA_CompactCurrentFolder)
HOST_NO_OP(EDA_RunMacro)
HOST_NO_OP(EDA_GetCurAdrInfo)
HOST_NO_OP(EDA_SetCurAdrInfo)
HOST_NO_OP(EDA_AppendAttachPaths)
HOST_NO_OP(EDA_DeleteAttachPath)
HOST_NO_OP(EDA_GetEditCount)
HOST_NO_OP(EDA_GetEditText)
HOST_NO_OP(EDA_SetEditText)
HOST_NO_OP(EDA_IsCommunicatingNow)
HOST_NO_OP(EDA_GetEdmaxVersion)

}  // extern "C"
