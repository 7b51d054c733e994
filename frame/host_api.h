#pragma once

#include <windows.h>

// The plug-in's whole ABI with the host, on one screen: the host's functions
// that it binds, and the entry points that it exports (quillobrante.def
// names them, undecorated).

// ---- The host's functions ----
//
// The EDA_ functions that the host executable exports by undecorated name,
// all with the caller-cleans convention. Four of them are called; the others
// are bound only, so that a host lacking any one of them is refused as a
// whole.

typedef int(__cdecl* EDA_ReleaseEdmaxBufferFn)(void);
typedef int(__cdecl* EDA_GetStaticWindowsFn)(HWND* hwndMain, HWND* hwnd2, HWND* hwnd3, HWND* hwnd4, HWND* hwndAttach);
typedef int(__cdecl* EDA_GetTempWindowsFn)(HWND* hwnd1, HWND* hwnd2, HWND* hwndTmpAttach);
typedef const char*(__cdecl* EDA_GetAttachPathsFn)(int listFlag, int always1);

// Every host function, in the order in which they are looked up, with the
// type of its slot: X(name, type). Both the table of slots (HostApi) and the
// names looked up (kHostFunctionNames) come from this one list, so a slot
// and its name cannot drift apart.
#define QUILLO_HOST_FUNCTIONS(X)                        \
    X(EDA_AppendMessage, FARPROC)                       \
    X(EDA_MakeLoginURLEncoding, FARPROC)                \
    X(EDA_ReceiveArticleBbs, FARPROC)                   \
    X(EDA_GetWebDataEx, FARPROC)                        \
    X(EDA_ReleaseEdmaxBuffer, EDA_ReleaseEdmaxBufferFn) \
    X(EDA_DispMessageOnStatusBar, FARPROC)              \
    X(EDA_WebLogin, FARPROC)                            \
    X(EDA_GetAindexFolderPath, FARPROC)                 \
    X(EDA_ListUpFiles, FARPROC)                         \
    X(EDA_ListUpAllFiles, FARPROC)                      \
    X(EDA_GetLayoutParam, FARPROC)                      \
    X(EDA_SetLayoutParam, FARPROC)                      \
    X(EDA_GetListColumnWidth, FARPROC)                  \
    X(EDA_SetListColumnWidth, FARPROC)                  \
    X(EDA_SetListColumnName, FARPROC)                   \
    X(EDA_GetCurrentCtxpath, FARPROC)                   \
    X(EDA_OpenTheUrl, FARPROC)                          \
    X(EDA_ConvUtf8ToSjis, FARPROC)                      \
    X(EDA_GetTempID, FARPROC)                           \
    X(EDA_GetPointedUrl, FARPROC)                       \
    X(EDA_GetPointedMailAdr, FARPROC)                   \
    X(EDA_GetPointedMessageId, FARPROC)                 \
    X(EDA_GetMessageCount, FARPROC)                     \
    X(EDA_GetNextMessagePath, FARPROC)                  \
    X(EDA_GetMessage, FARPROC)                          \
    X(EDA_ReplaceMessage, FARPROC)                      \
    X(EDA_ReDispListAndView, FARPROC)                   \
    X(EDA_SelectMessage, FARPROC)                       \
    X(EDA_CopyMessage, FARPROC)                         \
    X(EDA_MoveMessage, FARPROC)                         \
    X(EDA_DeleteMessage, FARPROC)                       \
    X(EDA_OpenAllThread, FARPROC)                       \
    X(EDA_CloseAllThread, FARPROC)                      \
    X(EDA_CompactCurrentFolder, FARPROC)                \
    X(EDA_GetStaticWindows, EDA_GetStaticWindowsFn)     \
    X(EDA_GetTempWindows, EDA_GetTempWindowsFn)         \
    X(EDA_RunMacro, FARPROC)                            \
    X(EDA_GetCurAdrInfo, FARPROC)                       \
    X(EDA_SetCurAdrInfo, FARPROC)                       \
    X(EDA_GetAttachPaths, EDA_GetAttachPathsFn)         \
    X(EDA_AppendAttachPaths, FARPROC)                   \
    X(EDA_DeleteAttachPath, FARPROC)                    \
    X(EDA_GetEditCount, FARPROC)                        \
    X(EDA_GetEditText, FARPROC)                         \
    X(EDA_SetEditText, FARPROC)                         \
    X(EDA_IsCommunicatingNow, FARPROC)                  \
    X(EDA_GetEdmaxVersion, FARPROC)

// One slot per host function, in lookup order.
struct HostApi {
#define QUILLO_HOST_SLOT(name, type) type name;
    QUILLO_HOST_FUNCTIONS(QUILLO_HOST_SLOT)
#undef QUILLO_HOST_SLOT
};

#define QUILLO_HOST_ONE(name, type) +1
const int kHostFunctionCount = 0 QUILLO_HOST_FUNCTIONS(QUILLO_HOST_ONE);
#undef QUILLO_HOST_ONE

// The host's exported names, in lookup order.
extern const char* const kHostFunctionNames[kHostFunctionCount];

extern HostApi g_hostApi;

// Looks up every host function in the host executable, in order, and stops at
// the first one missing. True only when all of them were found.
bool BindHostApi();

// ---- The plug-in's entry points ----
//
// Besides DllMain (frame/lifecycle.cpp), the host calls the two exports
// below, with the caller-cleans convention.

// The event with which the host asks for the plug-in's information record.
const DWORD kEventPluginInfo = 1000;

// Fills the host's plug-in information record.
void FillPluginInfo(void* info);

extern "C" {
int __cdecl EDH_OnHandleEvent(DWORD unused1, DWORD eventCode, DWORD unused3, void* info);
void __cdecl EDH_OnCmdProc(void);
}
