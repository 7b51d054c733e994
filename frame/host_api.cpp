#include "host_api.h"

#include <cstring>

HostApi g_hostApi;

const char* const kHostFunctionNames[kHostFunctionCount] = {
    "EDA_AppendMessage",      "EDA_MakeLoginURLEncoding",
    "EDA_ReceiveArticleBbs",  "EDA_GetWebDataEx",
    "EDA_ReleaseEdmaxBuffer", "EDA_DispMessageOnStatusBar",
    "EDA_WebLogin",           "EDA_GetAindexFolderPath",
    "EDA_ListUpFiles",        "EDA_ListUpAllFiles",
    "EDA_GetLayoutParam",     "EDA_SetLayoutParam",
    "EDA_GetListColumnWidth", "EDA_SetListColumnWidth",
    "EDA_SetListColumnName",  "EDA_GetCurrentCtxpath",
    "EDA_OpenTheUrl",         "EDA_ConvUtf8ToSjis",
    "EDA_GetTempID",          "EDA_GetPointedUrl",
    "EDA_GetPointedMailAdr",  "EDA_GetPointedMessageId",
    "EDA_GetMessageCount",    "EDA_GetNextMessagePath",
    "EDA_GetMessage",         "EDA_ReplaceMessage",
    "EDA_ReDispListAndView",  "EDA_SelectMessage",
    "EDA_CopyMessage",        "EDA_MoveMessage",
    "EDA_DeleteMessage",      "EDA_OpenAllThread",
    "EDA_CloseAllThread",     "EDA_CompactCurrentFolder",
    "EDA_GetStaticWindows",   "EDA_GetTempWindows",
    "EDA_RunMacro",           "EDA_GetCurAdrInfo",
    "EDA_SetCurAdrInfo",      "EDA_GetAttachPaths",
    "EDA_AppendAttachPaths",  "EDA_DeleteAttachPath",
    "EDA_GetEditCount",       "EDA_GetEditText",
    "EDA_SetEditText",        "EDA_IsCommunicatingNow",
    "EDA_GetEdmaxVersion",
};

// Every slot of HostApi is one function pointer, laid out in lookup order, so
// the slots can be filled by position from the names.
static_assert(sizeof(HostApi) == kHostFunctionCount * sizeof(FARPROC), "one slot per host function");

bool BindHostApi() {
    HMODULE host = GetModuleHandleW(nullptr);
    if (host == nullptr) return false;
    unsigned char* slots = reinterpret_cast<unsigned char*>(&g_hostApi);
    for (int i = 0; i < kHostFunctionCount; ++i) {
        FARPROC proc = GetProcAddress(host, kHostFunctionNames[i]);
        std::memcpy(slots + i * sizeof(FARPROC), &proc, sizeof proc);
        if (proc == nullptr) return false;
    }
    return true;
}
