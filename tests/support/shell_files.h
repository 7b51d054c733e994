#pragma once

// Real files for the tests that go through the real shell, and what the shell
// says about the identifiers that it hands back.

#include <windows.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "item_list.h"
#include "text_forms.h"

// A fresh folder of the temporary directory, removed with everything in it
// when the object goes.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The full path of name inside the folder (no backslash at the end).
    std::wstring Path(const std::wstring& name = L"") const;
    // Creates a subfolder, or an empty file, inside the folder.
    void MakeFolder(const std::wstring& name) const;
    void MakeFile(const std::wstring& name) const;

private:
    std::wstring root_;
};

// The identifier's in-folder parsing name, as folder gives it: the file name.
std::wstring InFolderName(IShellFolder* folder, LPCITEMIDLIST id);

// The in-folder names of the list's identifiers, front to back.
std::vector<std::wstring> NamesOf(const ItemIdList* list, IShellFolder* folder);

// The file-system path of a bound shell folder; empty when it has none.
std::wstring FolderPath(IShellFolder* folder);
