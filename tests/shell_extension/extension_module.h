#pragma once

// What the extension's objects share inside the DLL: the object count that
// DllCanUnloadNow reads, and the record that the tests read.

#include <windows.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "extension_record.h"

namespace test_extension {

Record& TheRecord();
HMODULE ThisModule();

// Counts one live object of the DLL for as long as it exists.
class ObjectCount {
public:
    ObjectCount() { InterlockedIncrement(&TheRecord().objects); }
    ~ObjectCount() { InterlockedDecrement(&TheRecord().objects); }
    ObjectCount(const ObjectCount&) = delete;
    ObjectCount& operator=(const ObjectCount&) = delete;
};

// A new folder object of the class: its items' menu object offers IContextMenu
// alone when plainMenu.
HRESULT CreateFolder(bool plainMenu, REFIID riid, void** out);

// A new menu object for the named items of a folder.
HRESULT CreateItemMenu(bool plainMenu, const std::vector<std::wstring>& items, REFIID riid, void** out);

}  // namespace test_extension
