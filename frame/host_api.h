#pragma once

#include <windows.h>

// The host's plug-in API: the EDA_ functions that the host executable exports
// by undecorated name, all with the caller-cleans convention. Four of them are
// called; the others are bound only, so that a host lacking any one of them is
// refused as a whole.

typedef int(__cdecl* EDA_ReleaseEdmaxBufferFn)(void);
typedef int(__cdecl* EDA_GetStaticWindowsFn)(HWND* hwndMain, HWND* hwnd2, HWND* hwnd3, HWND* hwnd4, HWND* hwndAttach);
typedef int(__cdecl* EDA_GetTempWindowsFn)(HWND* hwnd1, HWND* hwnd2, HWND* hwndTmpAttach);
typedef const char*(__cdecl* EDA_GetAttachPathsFn)(int listFlag, int always1);

// One slot per host function, in the order in which they are looked up.
struct HostApi {
    FARPROC EDA_AppendMessage;
    FARPROC EDA_MakeLoginURLEncoding;
    FARPROC EDA_ReceiveArticleBbs;
    FARPROC EDA_GetWebDataEx;
    EDA_ReleaseEdmaxBufferFn EDA_ReleaseEdmaxBuffer;
    FARPROC EDA_DispMessageOnStatusBar;
    FARPROC EDA_WebLogin;
    FARPROC EDA_GetAindexFolderPath;
    FARPROC EDA_ListUpFiles;
    FARPROC EDA_ListUpAllFiles;
    FARPROC EDA_GetLayoutParam;
    FARPROC EDA_SetLayoutParam;
    FARPROC EDA_GetListColumnWidth;
    FARPROC EDA_SetListColumnWidth;
    FARPROC EDA_SetListColumnName;
    FARPROC EDA_GetCurrentCtxpath;
    FARPROC EDA_OpenTheUrl;
    FARPROC EDA_ConvUtf8ToSjis;
    FARPROC EDA_GetTempID;
    FARPROC EDA_GetPointedUrl;
    FARPROC EDA_GetPointedMailAdr;
    FARPROC EDA_GetPointedMessageId;
    FARPROC EDA_GetMessageCount;
    FARPROC EDA_GetNextMessagePath;
    FARPROC EDA_GetMessage;
    FARPROC EDA_ReplaceMessage;
    FARPROC EDA_ReDispListAndView;
    FARPROC EDA_SelectMessage;
    FARPROC EDA_CopyMessage;
    FARPROC EDA_MoveMessage;
    FARPROC EDA_DeleteMessage;
    FARPROC EDA_OpenAllThread;
    FARPROC EDA_CloseAllThread;
    FARPROC EDA_CompactCurrentFolder;
    EDA_GetStaticWindowsFn EDA_GetStaticWindows;
    EDA_GetTempWindowsFn EDA_GetTempWindows;
    FARPROC EDA_RunMacro;
    FARPROC EDA_GetCurAdrInfo;
    FARPROC EDA_SetCurAdrInfo;
    EDA_GetAttachPathsFn EDA_GetAttachPaths;
    FARPROC EDA_AppendAttachPaths;
    FARPROC EDA_DeleteAttachPath;
    FARPROC EDA_GetEditCount;
    FARPROC EDA_GetEditText;
    FARPROC EDA_SetEditText;
    FARPROC EDA_IsCommunicatingNow;
    FARPROC EDA_GetEdmaxVersion;
};

const int kHostFunctionCount = 47;

// The host's exported names, in lookup order; the slots of HostApi follow it.
extern const char* const kHostFunctionNames[kHostFunctionCount];

extern HostApi g_hostApi;

// Looks up every host function in the host executable, in order, and stops at
// the first one missing. True only when all of them were found.
bool BindHostApi();
