// The stand-in host as a program: opens its main window with a few
// attachments, loads the plug-in and reads its information record as the
// mail client does, then closes.

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "stand_in_host.h"
#include "ui_driver.h"

namespace {

typedef int(__cdecl* OnHandleEventFn)(DWORD, DWORD, DWORD, void*);

const unsigned kRecordSize = 32 * 1024;

std::string FromCp932(const char* text) {
    wchar_t wide[512] = {};
    MultiByteToWideChar(932, 0, text, -1, wide, 512);
    char utf8[1536] = {};
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8, sizeof utf8, nullptr, nullptr);
    return utf8;
}

void PrintInformationRecord(HMODULE plugin) {
    OnHandleEventFn onHandleEvent = reinterpret_cast<OnHandleEventFn>(reinterpret_cast<void*>(GetProcAddress(plugin, "EDH_OnHandleEvent")));
    if (onHandleEvent == nullptr) {
        std::printf("The plug-in exports no EDH_OnHandleEvent.\n");
        return;
    }
    std::vector<char> record(kRecordSize, 0);
    onHandleEvent(0, 1000, 0, record.data());
    const char* base = record.data();
    DWORD value = 0;
    memcpy(&value, base, sizeof value);
    std::printf("The plug-in's information record:\n");
    std::printf("  value       %lu\n", static_cast<unsigned long>(value));
    std::printf("  name        %s\n", base + 4);
    std::printf("  version     %s\n", base + 104);
    std::printf("  date        %s\n", base + 204);
    std::printf("  author      %s\n", base + 304);
    std::printf("  contact     %s\n", base + 404);
    std::printf("  home page   %s\n", base + 504);
    std::printf("  description %s\n", FromCp932(base + 604).c_str());
}

}  // namespace

int main() {
    if (!host::Start({L"report.txt", L"meeting notes.txt", L"photo.jpg"})) {
        std::printf("The stand-in host could not open its window.\n");
        return 1;
    }
    std::printf("The stand-in host is up with %u attachments in %ls\n",
                static_cast<unsigned>(host::AttachmentPaths().size()), host::Folder().c_str());
    HMODULE plugin = host::LoadPlugin();
    if (plugin == nullptr) {
        std::printf("The plug-in could not be loaded from %ls (error %lu).\n", host::DefaultPluginPath().c_str(),
                    GetLastError());
        host::Stop();
        return 1;
    }
    std::printf("Loaded %ls\n", host::DefaultPluginPath().c_str());
    PrintInformationRecord(plugin);
    host::PumpFor(1000);
    host::Stop();
    std::printf("The plug-in is unloaded and the host closed.\n");
    return 0;
}
