#pragma once

#include <windows.h>

const DWORD kEventPluginInfo = 1000;

// Fills the host's plug-in information record.
void FillPluginInfo(void* info);

extern "C" {
int __cdecl EDH_OnHandleEvent(DWORD unused1, DWORD eventCode, DWORD unused3, void* info);
void __cdecl EDH_OnCmdProc(void);
}
