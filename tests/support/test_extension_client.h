#pragma once

// The test shell extension as the test programs and the demo use it: loaded
// from beside the program, registered for the machine in this Wine prefix (a
// fresh prefix knows nothing of it), its record read through its export, and
// a folder made one of its folders through desktop.ini.

#include <windows.h>

#include <string>

#include "extension_record.h"

namespace test_extension {

class Client {
public:
    // Loads and registers the extension; Ok() tells whether both worked.
    Client() {
        wchar_t path[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, path, MAX_PATH);
        std::wstring dll = path;
        dll = dll.substr(0, dll.rfind(L'\\') + 1) + kDllName;
        module_ = LoadLibraryW(dll.c_str());
        if (module_ == nullptr) return;
        install_ = reinterpret_cast<InstallFunction>(reinterpret_cast<void*>(GetProcAddress(module_, "DllInstall")));
        RecordFunction record =
            reinterpret_cast<RecordFunction>(reinterpret_cast<void*>(GetProcAddress(module_, kRecordExport)));
        if (install_ == nullptr || record == nullptr) return;
        registered_ = install_(TRUE, kMachineInstall) == S_OK;
        record_ = record();
    }
    ~Client() {
        if (module_) FreeLibrary(module_);
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool Ok() const { return registered_ && record_ != nullptr; }
    // Removes the classes registered for the machine, which outlive the
    // program in the prefix: a later test in the same prefix finds none.
    bool Unregister() const { return install_ != nullptr && install_(FALSE, kMachineInstall) == S_OK; }
    Record& Get() const { return *record_; }

    // Forgets what was recorded, keeping the object counts.
    void ClearRecord() const {
        const LONG objects = record_->objects;
        const LONG menus = record_->liveMenus;
        const LONG folders = record_->liveFolders;
        ZeroMemory(record_, sizeof *record_);
        record_->objects = objects;
        record_->liveMenus = menus;
        record_->liveFolders = folders;
    }

    // Makes folder one of the extension's folders: the shell binds it to the
    // class, so that its files are the extension's items.
    static bool ServeFolder(const std::wstring& folder, bool plainMenu = false) {
        const std::wstring ini = folder + L"\\desktop.ini";
        const std::wstring clsid = plainMenu ? kPlainFolderClsidText : kFolderClsidText;
        return WritePrivateProfileStringW(L".ShellClassInfo", L"CLSID", clsid.c_str(), ini.c_str()) != FALSE;
    }

private:
    typedef HRESULT(__stdcall* InstallFunction)(BOOL, LPCWSTR);
    HMODULE module_ = nullptr;
    InstallFunction install_ = nullptr;
    bool registered_ = false;
    Record* record_ = nullptr;
};

}  // namespace test_extension
