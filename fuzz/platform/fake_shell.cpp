/*
 * Answers the shell's folder calls from the current fake file system. The desktop turns a full
 * path into an identifier, a folder turns a name into a one-item identifier, and the other folder
 * methods read entry numbers back out of identifiers to look them up again. Identifiers and name
 * strings come from CoTaskMemAlloc, which records them in the set that CoTaskMemFree checks and
 * LiveTaskBlocks counts. An entry number means something only in the file system it came from, so
 * that one has to stay set while its folders and identifiers are in use.
 */
#include "fake_shell.h"

#include <cstdlib>
#include <cstring>
#include <unordered_set>

namespace platform {
namespace {

// A function-local static is built on first use, so an allocation made while other globals are
// still being constructed finds the set ready.
std::unordered_set<void*>& LiveBlocks() {
    static std::unordered_set<void*> blocks;
    return blocks;
}

// Item payload: the entry's number, after a mark that tells the fake's items
// from others.
const uint32_t kMark = 0x46414B45;  // "FAKE"
// The 2 bytes of cb, then 4 of mark and 4 of entry number; cb counts itself, as in a real item.
const USHORT kItemBytes = 2 + 8;

// Lays the items back to back and closes them with a zero cb: entries 1 and 2 take 2 * 10 + 2 = 22
// bytes, while an empty list gives the bare 2-byte end, which stands for the root. The caller owns
// the block.
LPITEMIDLIST NewId(const std::vector<int>& entries) {
    const size_t size = entries.size() * kItemBytes + 2;
    BYTE* bytes = static_cast<BYTE*>(CoTaskMemAlloc(size));
    BYTE* at = bytes;
    for (int entry : entries) {
        const USHORT cb = kItemBytes;
        // Copied bytewise, since the 4-byte fields begin 2 and 6 bytes into an item and so are not
        // aligned.
        std::memcpy(at, &cb, 2);
        std::memcpy(at + 2, &kMark, 4);
        std::memcpy(at + 6, &entry, 4);
        at += kItemBytes;
    }
    std::memset(at, 0, 2);
    return reinterpret_cast<LPITEMIDLIST>(bytes);
}

// The entries of an identifier, in order; false when it is none of ours.
bool EntriesOf(LPCITEMIDLIST id, std::vector<int>* entries) {
    const BYTE* at = reinterpret_cast<const BYTE*>(id);
    for (;;) {
        USHORT cb;
        std::memcpy(&cb, at, 2);
        if (cb == 0) return true;
        uint32_t mark;
        std::memcpy(&mark, at + 2, 4);
        // Entries of earlier items stay in the vector when a later item fails here, so callers may
        // use it only after true.
        if (cb != kItemBytes || mark != kMark) return false;
        int entry;
        std::memcpy(&entry, at + 6, 4);
        entries->push_back(entry);
        at += cb;
    }
}

// Hands over a terminated copy in a task allocator block, which the caller has to free; until then
// it counts as live.
HRESULT Name(const std::u16string& text, STRRET* name) {
    name->uType = STRRET_WSTR;
    name->pOleStr = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * 2));
    std::memcpy(name->pOleStr, text.data(), text.size() * 2);
    name->pOleStr[text.size()] = 0;
    return S_OK;
}

// The count starts at 1 for the creator, so a new object is handed out without a further AddRef.
// The destructor is virtual because Drop deletes through this base, and the COM interfaces declare
// none.
class RefCounted {
public:
    virtual ~RefCounted() = default;
    ULONG Add() { return ++refs_; }
    ULONG Drop() {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

private:
    ULONG refs_ = 1;
};

class FakeEnum final : public IEnumIDList, RefCounted {
public:
    // Holds its own copy of the children, so entries added to the folder later do not disturb a
    // running enumeration.
    explicit FakeEnum(std::vector<int> entries) : entries_(std::move(entries)) {}
    HRESULT QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return Add(); }
    ULONG Release() override { return Drop(); }
    HRESULT Next(ULONG count, LPITEMIDLIST* ids, ULONG* fetched) override {
        // Items are handed out singly; asking for several at once is refused before the position
        // moves.
        if (count != 1) return E_INVALIDARG;
        if (next_ >= entries_.size()) {
            if (fetched) *fetched = 0;
            return S_FALSE;
        }
        ids[0] = NewId({entries_[next_++]});
        if (fetched) *fetched = 1;
        return S_OK;
    }

private:
    std::vector<int> entries_;
    size_t next_ = 0;
};

// A folder of the file system (the desktop is entry -1: it takes full paths).
class FakeFolder final : public IShellFolder, RefCounted {
public:
    explicit FakeFolder(int entry) : entry_(entry) {}
    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (iid == IID_IShellFolder) {
            AddRef();
            *out = static_cast<IShellFolder*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return Add(); }
    ULONG Release() override { return Drop(); }

    HRESULT ParseDisplayName(HWND, IBindCtx*, LPWSTR name, ULONG* eaten, LPITEMIDLIST* id, ULONG* attributes) override {
        *id = nullptr;
        FakeFiles* files = CurrentFakeFiles();
        if (files == nullptr || name == nullptr) return E_INVALIDARG;
        const size_t length = static_cast<size_t>(lstrlenW(name));
        if (eaten) *eaten = static_cast<ULONG>(length);
        int found = -1;
        std::vector<int> path;
        if (entry_ < 0) {
            // The desktop: a full path of a folder, which ends with a
            // backslash. Any text that is no path of C: is no item here.
            found = files->OpenPath(name, length, "the desktop");
            if (found < 0 || !(*files)[found].directory) return E_INVALIDARG;
            for (int up = found; up > 0; up = (*files)[up].parent) path.insert(path.begin(), up);
        } else {
            const std::u16string text(reinterpret_cast<const char16_t*>(name), length);
            // A broken promise is only recorded; parsing goes on, so the caller still gets the
            // forgiving answer.
            if (text != WithoutEndingDotsAndSpacesOracle(text)) {
                files->Break("a folder was handed a name with its ending dots or spaces");
            }
            for (char16_t c : text) {
                if (c == u'\\' || c == u'/') files->Break("a folder was handed a path, not a name");
            }
            found = files->Open(entry_, name, length, "a folder");
            if (found < 0) return HRESULT_FROM_WIN32_FILE_NOT_FOUND;
            path.push_back(found);
        }
        *id = NewId(path);
        // The caller passes in the bits it asks about, and only those can come back: a folder
        // keeps SFGAO_FOLDER if it was asked for, a file leaves 0.
        if (attributes) *attributes &= (*files)[found].directory ? SFGAO_FOLDER : 0;
        return S_OK;
    }

    HRESULT EnumObjects(HWND, SHCONTF, IEnumIDList** items) override {
        FakeFiles* files = CurrentFakeFiles();
        *items = nullptr;
        // The desktop has no entry whose children could be listed.
        if (files == nullptr || entry_ < 0) return E_FAIL;
        *items = new FakeEnum((*files)[entry_].children);
        return S_OK;
    }

    HRESULT BindToObject(LPCITEMIDLIST id, IBindCtx*, REFIID iid, void** out) override {
        *out = nullptr;
        FakeFiles* files = CurrentFakeFiles();
        std::vector<int> entries;
        if (files == nullptr || !(iid == IID_IShellFolder) || !EntriesOf(id, &entries)) return E_INVALIDARG;
        // Each item carries a number that is valid across the whole file system, so the last one
        // alone names the target; no items mean the root.
        const int entry = entries.empty() ? 0 : entries.back();
        if (!(*files)[entry].directory) return E_INVALIDARG;
        *out = static_cast<IShellFolder*>(new FakeFolder(entry));
        return S_OK;
    }

    HRESULT GetAttributesOf(UINT count, LPCITEMIDLIST* ids, SFGAOF* attributes) override {
        FakeFiles* files = CurrentFakeFiles();
        if (files == nullptr) return E_FAIL;
        // The result holds for all the items together: one file among the folders clears
        // SFGAO_FOLDER. Each identifier must have exactly one item, or EntryOf answers -1 and the
        // call fails with attributes untouched.
        SFGAOF kept = *attributes;
        for (UINT i = 0; i < count; ++i) {
            const int entry = EntryOf(ids[i]);
            if (entry < 0) return E_INVALIDARG;
            if (!(*files)[entry].directory) kept &= ~SFGAO_FOLDER;
        }
        *attributes = kept & SFGAO_FOLDER;
        return S_OK;
    }

    HRESULT GetDisplayNameOf(LPCITEMIDLIST id, SHGDNF flags, STRRET* name) override {
        FakeFiles* files = CurrentFakeFiles();
        std::vector<int> entries;
        if (files == nullptr || !EntriesOf(id, &entries)) return E_INVALIDARG;
        const int entry = entries.empty() ? 0 : entries.back();
        // Tested as a bit, so SHGDN_INFOLDER combined with SHGDN_FORPARSING (0x8001) also gives
        // the bare name; without it the full path is returned.
        if (flags & SHGDN_INFOLDER) return Name((*files)[entry].name, name);
        return Name(files->PathOf(entry), name);
    }

private:
    int entry_;
};

}  // namespace

int EntryOf(LPCITEMIDLIST id) {
    std::vector<int> entries;
    if (!EntriesOf(id, &entries) || entries.size() != 1) return -1;
    return entries[0];
}

IShellFolder* NewFakeDesktop() {
    return new FakeFolder(-1);
}

long LiveTaskBlocks() {
    return static_cast<long>(LiveBlocks().size());
}

}  // namespace platform

namespace {

// The shell's task allocator: malloc under it, so that the sanitizer sees
// each block; a block freed that is not live is a fault of the caller.
class TaskAllocator final : public IMalloc {
public:
    HRESULT QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The single static object is not counted: the fixed answers stay above zero and Release
    // destroys nothing.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    void* Alloc(size_t size) override { return CoTaskMemAlloc(size); }
    void Free(void* block) override { CoTaskMemFree(block); }
};

TaskAllocator g_allocator;

}  // namespace

// The extern declaration in shlobj.h gives this constant external linkage; a namespace-scope const
// would otherwise be private to this file.
const IID IID_IShellFolder = {0x000214E6, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

extern "C" HRESULT SHGetMalloc(IMalloc** allocator) {
    *allocator = &g_allocator;
    return S_OK;
}

extern "C" void* CoTaskMemAlloc(size_t size) {
    // malloc may answer null for 0 bytes, and CoTaskMemFree ignores null, so such an entry would
    // stay in the live set for good.
    void* block = std::malloc(size ? size : 1);
    platform::LiveBlocks().insert(block);
    return block;
}

extern "C" void CoTaskMemFree(void* block) {
    if (block == nullptr) return;
    // The record goes before the memory does, so a second free of the same address stops here and
    // never reaches std::free.
    if (platform::LiveBlocks().erase(block) != 1) {
        // A block that the allocator did not hand out, or freed twice.
        __builtin_trap();
    }
    std::free(block);
}
