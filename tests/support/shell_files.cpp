/*
 * Gives tests a real folder on disk and reads names back from real shell folders. TempFolder makes
 * a new directory under the temp path, fills it on request and removes it with its contents when
 * destroyed. The free functions turn shell identifiers into text, so that a test can compare names
 * and paths.
 */
#include "shell_files.h"

#include <shellapi.h>
#include <shlwapi.h>

namespace {

// Depth first, because RemoveDirectoryW removes only an empty directory. Failures are ignored, so
// what cannot be deleted stays behind.
void RemoveTree(const std::wstring& path) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            // Without this the recursion would enter the same folder again, or climb to its
            // parent.
            if (name == L"." || name == L"..") continue;
            const std::wstring full = path + L"\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(full);
            } else {
                DeleteFileW(full.c_str());
            }
        } while (FindNextFileW(search, &found));
        // Closed before the directory is removed, as an open search handle would keep it in use.
        FindClose(search);
    }
    RemoveDirectoryW(path.c_str());
}

}  // namespace

TempFolder::TempFolder() {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    static unsigned serial = 0;
    for (;;) {
        root_ = std::wstring(temp) + L"shellmenu-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                std::to_wstring(++serial);
        // Fails when the name exists, so the loop goes on to the next serial: after
        // shellmenu-1234-1 comes shellmenu-1234-2. The folder is thus new and empty.
        if (CreateDirectoryW(root_.c_str(), nullptr)) break;
    }
}

TempFolder::~TempFolder() {
    RemoveTree(root_);
}

std::wstring TempFolder::Path(const std::wstring& name) const {
    return name.empty() ? root_ : root_ + L"\\" + name;
}

void TempFolder::MakeFolder(const std::wstring& name) const {
    // Creates one level only, so a parent must be made first.
    CreateDirectoryW(Path(name).c_str(), nullptr);
}

void TempFolder::MakeFile(const std::wstring& name) const {
    HANDLE file =
        CreateFileW(Path(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
}

std::wstring InFolderName(IShellFolder* folder, LPCITEMIDLIST id) {
    STRRET name = {};
    if (folder->GetDisplayNameOf(id, SHGDN_INFOLDER | SHGDN_FORPARSING, &name) != S_OK) return L"(no name)";
    wchar_t text[MAX_PATH * 2] = {};
    // Also frees the text that a STRRET_WSTR carries.
    StrRetToBufW(&name, id, text, MAX_PATH * 2);
    return text;
}

std::vector<std::wstring> NamesOf(const ItemIdList* list, IShellFolder* folder) {
    std::vector<std::wstring> names;
    for (LPITEMIDLIST id : list->items) names.push_back(InFolderName(folder, id));
    return names;
}

// Empty when the folder has no IPersistFolder2, or when its identifier has no file system path, as
// path starts zeroed.
std::wstring FolderPath(IShellFolder* folder) {
    IPersistFolder2* persist = nullptr;
    if (folder->QueryInterface(IID_IPersistFolder2, reinterpret_cast<void**>(&persist)) != S_OK) return L"";
    LPITEMIDLIST id = nullptr;
    wchar_t path[MAX_PATH] = {};
    if (persist->GetCurFolder(&id) == S_OK && id) {
        SHGetPathFromIDListW(id, path);
        CoTaskMemFree(id);
    }
    persist->Release();
    return path;
}
