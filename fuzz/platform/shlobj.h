/*
 * Declares just enough of the shell's types and interfaces for the code built here to compile and
 * call the fakes. The interfaces leave out methods that Windows has, so their vtables match only
 * objects compiled against this header.
 */
#pragma once

// The shell's part of the stand-in Win32 interface (see windows.h beside
// this file): item identifiers, the allocator and the shell folder, as the
// plug-in's item-list code calls them.

#include "windows.h"

#pragma pack(push, 1)
// Packed, so abID follows cb directly. Items lie one after another: cb bytes on from an item's
// start comes the next, and a cb of 0 ends the list.
struct SHITEMID {
    USHORT cb;
    BYTE abID[1];
};
struct ITEMIDLIST {
    SHITEMID mkid;
};
#pragma pack(pop)
typedef ITEMIDLIST* LPITEMIDLIST;
typedef const ITEMIDLIST* LPCITEMIDLIST;
typedef ITEMIDLIST* PIDLIST_RELATIVE;

struct IMalloc : IUnknown {
    virtual void* Alloc(size_t size) = 0;
    virtual void Free(void* block) = 0;
};

struct IBindCtx;

typedef DWORD SHCONTF;
#define SHCONTF_FOLDERS 0x20
#define SHCONTF_NONFOLDERS 0x40
#define SHCONTF_INCLUDEHIDDEN 0x80
#define SHCONTF_INCLUDESUPERHIDDEN 0x10000

typedef ULONG SFGAOF;
#define SFGAO_STREAM 0x00400000u
#define SFGAO_FOLDER 0x20000000u

typedef DWORD SHGDNF;
// Zero, so it can't be tested with &; it is the absence of the other bits.
#define SHGDN_NORMAL 0
#define SHGDN_INFOLDER 1
#define SHGDN_FORPARSING 0x8000

#define STRRET_WSTR 0
#define STRRET_OFFSET 1
#define STRRET_CSTR 2
// uType says which member of the union is valid.
struct STRRET {
    UINT uType;
    union {
        LPWSTR pOleStr;
        UINT uOffset;
        char cStr[MAX_PATH];
    };
};

struct IEnumIDList : IUnknown {
    virtual HRESULT Next(ULONG count, LPITEMIDLIST* ids, ULONG* fetched) = 0;
};

struct IShellFolder : IUnknown {
    virtual HRESULT ParseDisplayName(HWND owner, IBindCtx* context, LPWSTR name, ULONG* eaten, LPITEMIDLIST* id,
                                     ULONG* attributes) = 0;
    virtual HRESULT EnumObjects(HWND owner, SHCONTF flags, IEnumIDList** items) = 0;
    virtual HRESULT BindToObject(LPCITEMIDLIST id, IBindCtx* context, REFIID iid, void** out) = 0;
    virtual HRESULT GetAttributesOf(UINT count, LPCITEMIDLIST* ids, SFGAOF* attributes) = 0;
    virtual HRESULT GetDisplayNameOf(LPCITEMIDLIST id, SHGDNF flags, STRRET* name) = 0;
};

extern const IID IID_IShellFolder;

extern "C" {
HRESULT SHGetMalloc(IMalloc** allocator);
void* CoTaskMemAlloc(size_t size);
void CoTaskMemFree(void* block);
}
