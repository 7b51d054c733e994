#include "host_text.h"

#include "host_api.h"

void HostText::Request(int listFlag) {
    Release();
    text_ = g_hostApi.EDA_GetAttachPaths(listFlag, 1);
    requested_ = true;
}

void HostText::Release() {
    if (!requested_) return;
    requested_ = false;
    text_ = nullptr;
    g_hostApi.EDA_ReleaseEdmaxBuffer();
}
