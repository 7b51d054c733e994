#pragma once

// A file system of the fuzz targets' making, behind the stand-ins for the
// file system's search (FindFirstFileExW) and the shell folders: one drive,
// C:, with folders and files whose names a target chooses. It forgives as
// Windows does (another case, a name's ending dots and spaces, an 8.3 short
// name) and records every text that the plug-in promised never to hand over:
// a wildcard, a device, a climb out of a folder.

#include <string>
#include <vector>

namespace platform {

struct FakeEntry {
    std::u16string name;
    std::u16string shortName;  // empty when the name is its own short name
    bool directory = false;
    int parent = -1;
    std::vector<int> children;
};

class FakeFiles {
public:
    // Entry 0 is the drive's root, C:.
    FakeFiles();
    // Adds an entry to the folder parent; -1 when the name is no name that
    // Windows allows in a folder, or the folder has an entry of that name
    // already (without regard to case).
    int Add(int parent, const std::u16string& name, bool directory);
    const FakeEntry& operator[](int entry) const { return entries_[entry]; }
    size_t size() const { return entries_.size(); }

    // The entry of folder that Windows opens for the length units of name,
    // forgiving as it does; -1 for none. Records a wildcard, a device or a
    // climb as a broken promise.
    int Open(int folder, const wchar_t* name, size_t length, const char* who);
    // The entry of a full path ("C:\a\b", any separators, an ending one or
    // not), part by part; -1 for none.
    int OpenPath(const wchar_t* path, size_t length, const char* who);
    // The full path of an entry, as the shell names it ("C:\" for the root,
    // else without an ending backslash).
    std::u16string PathOf(int entry) const;

    // What the plug-in was not to hand over, in words; empty when nothing.
    const std::string& Broken() const { return broken_; }
    void Break(const std::string& what);

private:
    std::vector<FakeEntry> entries_;
    std::string broken_;
};

// The file system that the stand-ins answer from; null when none is set.
void UseFakeFiles(FakeFiles* files);
FakeFiles* CurrentFakeFiles();
// Whether the search refuses the basic level and the large fetch, as
// Windows before 7 does (ERROR_INVALID_PARAMETER).
void RefuseTheBasicSearch(bool refuse);

// Independent of the plug-in's own rules, the forms that a fake file system
// refuses as names, and what Windows treats as a device.
bool IsDeviceNameOracle(const char16_t* name, size_t length);
std::u16string WithoutEndingDotsAndSpacesOracle(const std::u16string& name);
bool SameIgnoringCase(const std::u16string& a, const std::u16string& b);

}  // namespace platform
