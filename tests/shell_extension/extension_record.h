#pragma once

// The test shell extension's classes and the record of what it was asked to
// do, as the test programs read it from the loaded extension DLL. Plain data
// only: the tests and the extension are separate modules.

#include <windows.h>

namespace test_extension {

// The folder whose items have a full menu object (IContextMenu,
// IContextMenu2, IContextMenu3).
// {5C1B7E0A-3D4F-4B8E-9A61-2F0C8D7E4A10}
const CLSID kFolderClsid = {0x5c1b7e0a, 0x3d4f, 0x4b8e, {0x9a, 0x61, 0x2f, 0x0c, 0x8d, 0x7e, 0x4a, 0x10}};
const wchar_t kFolderClsidText[] = L"{5C1B7E0A-3D4F-4B8E-9A61-2F0C8D7E4A10}";
// The folder whose items' menu object answers IContextMenu only.
// {5C1B7E0A-3D4F-4B8E-9A61-2F0C8D7E4A11}
const CLSID kPlainFolderClsid = {0x5c1b7e0a, 0x3d4f, 0x4b8e, {0x9a, 0x61, 0x2f, 0x0c, 0x8d, 0x7e, 0x4a, 0x11}};
const wchar_t kPlainFolderClsidText[] = L"{5C1B7E0A-3D4F-4B8E-9A61-2F0C8D7E4A11}";

const wchar_t kDllName[] = L"quillo_test_extension.dll";
// DllInstall's command line that registers the classes for the machine
// (HKLM\Software\Classes) instead of the user.
const wchar_t kMachineInstall[] = L"machine";

// The extension's entries, by verb offset. The submenu "More" holds Pack and
// Send, added only when the submenu is about to open; Painted and Zebra are
// owner-drawn, and Zebra's mnemonic is Z. Last takes the last identifier the
// extension is given room for. The menu object with IContextMenu alone offers
// Inspect and Last only. The record's switches below add more: an entry
// that Explorer would show only with Shift, a submenu of many entries, and
// entries at identifiers that the extension was not given.
enum Offset : UINT {
    kInspect = 0,
    kWait = 1,         // runs a modal message loop inside InvokeCommand
    kMore = 2,         // the submenu's own entry: no command
    kPack = 3,         // in the submenu
    kSend = 4,         // in the submenu
    kPainted = 5,      // owner-drawn
    kZebra = 6,        // owner-drawn, mnemonic Z
    kExtended = 7,     // only with CMF_EXTENDEDVERBS, while extendedEntry is set
    kFirstOfMany = 8,  // the submenu "Many" holds the offsets from here on, while manyEntries is set
};
// With manyEntries the extension takes this many identifiers, more than one
// menu of 256 would have; the last of them is the submenu's last entry.
const UINT kManyIds = 600;
const UINT kLastOfMany = kManyIds - 1;
const UINT kMaxStrays = 8;
const UINT kOwnerDrawnTag = 0x51A70000;  // itemData of an owner-drawn entry: the tag | its offset

const UINT kMaxItems = 8;
const UINT kMaxInvocations = 32;
const UINT kTextMax = 260;

struct Invocation {
    DWORD cbSize;
    DWORD fMask;
    BOOL verbIsOffset;  // lpVerb was an offset (IS_INTRESOURCE), else a string
    UINT verbOffset;
    char verb[kTextMax];  // lpVerb as a string
    BOOL ex;              // cbSize covered CMINVOKECOMMANDINFOEX, whose fields follow
    BOOL verbWIsOffset;
    UINT verbWOffset;
    wchar_t verbW[kTextMax];  // lpVerbW as a string, when it was one (with CMIC_MASK_UNICODE)
    POINT ptInvoke;           // as received; meaningful with CMIC_MASK_PTINVOKE
    char directory[kTextMax];
    wchar_t directoryW[kTextMax];  // with CMIC_MASK_UNICODE
    BOOL hasDirectory;             // lpDirectory was a text, not null
    BOOL hasDirectoryW;            // lpDirectoryW was a text, not null (with CMIC_MASK_UNICODE)
    HWND hwnd;
    int nShow;
    UINT itemCount;  // the items the menu object was made for, in its order
    wchar_t items[kMaxItems][kTextMax];
    HRESULT result;  // what InvokeCommand answered
    UINT command;    // the offset carried out; 0xFFFFFFFF when none
    BOOL plainMenu;  // the menu object offers IContextMenu alone
};

struct Record {
    LONG objects;      // live objects of the DLL, class factories included, plus server locks
    LONG liveMenus;    // live menu objects
    LONG liveFolders;  // live folder objects
    UINT queries;      // QueryContextMenu calls
    UINT lastIdFirst, lastIdLast, lastFlags;
    UINT lastOffsetUsed;     // the largest offset that the latest QueryContextMenu gave an entry
    UINT submenuFills;       // WM_INITMENUPOPUP for the submenu that found it empty and filled it
    UINT initMenuPopups;     // every WM_INITMENUPOPUP that reached the extension
    UINT measured[7];        // WM_MEASUREITEM per offset (owner-drawn ones only)
    UINT drawn[7];           // WM_DRAWITEM per offset (owner-drawn ones only)
    UINT menuChars;          // WM_MENUCHAR that reached the extension
    UINT menuCharsExecuted;  // of which answered with MNC_EXECUTE
    // The modal command: running while its loop runs; it ends once endModal
    // is set (by the test) or modalLimitMs has passed (0: 15 s).
    BOOL modalRunning;
    BOOL endModal;
    DWORD modalLimitMs;
    UINT modalRuns;
    // Set by the test: the folder hands out no menu object for its items, as
    // a shell with none to give; or the menu object adds no entry.
    BOOL refuseMenus;
    BOOL emptyMenus;
    // Set by the test: an entry "Extended entry" that comes only when the
    // flags ask for extended verbs, as the entries Explorer shows with Shift.
    BOOL extendedEntry;
    // Set by the test: the submenu "Many", filled at once with the offsets
    // from kFirstOfMany to kLastOfMany ("Many 8" to "Many 599").
    BOOL manyEntries;
    // Set by the test: entries "Stray 0x…" at these identifiers, whatever
    // range the extension was given, as a handler that numbers past
    // idCmdLast adds them.
    UINT strayCount;
    UINT strayIds[kMaxStrays];
    UINT invocationCount;  // every InvokeCommand, also beyond the ones kept
    Invocation invocations[kMaxInvocations];
};

// The DLL's export that hands out its record: extern "C" Record* __cdecl.
const char kRecordExport[] = "TestExtensionRecord";
typedef Record*(__cdecl* RecordFunction)();

}  // namespace test_extension
