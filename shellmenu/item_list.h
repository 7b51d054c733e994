#pragma once

#include <windows.h>
#include <shlobj.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "grown_array.h"
#include "shell_holders.h"

struct ShellSession;

// The identifiers of one item list, in the order of the host's lines. The
// array owns them: they are freed through the shell's allocator, once each,
// when it goes. One menu reserves room for all its lines at once, so that no
// identifier costs an allocation of its own.
class ItemIds {
public:
    using const_iterator = const LPITEMIDLIST*;

    ItemIds() = default;
    ItemIds(const ItemIds&) = delete;
    ItemIds& operator=(const ItemIds&) = delete;
    ~ItemIds();

    // Makes room for count entries in all; false when memory ran out.
    bool reserve(size_t count) { return ids_.reserve(count); }
    // Appends id, which the array then owns; false when memory ran out (id is
    // then not in the array and stays the caller's).
    bool push_back(LPITEMIDLIST id) { return ids_.push_back(id); }
    size_t size() const { return ids_.size(); }
    bool empty() const { return ids_.empty(); }
    const_iterator begin() const { return ids_.begin(); }
    const_iterator end() const { return ids_.end(); }

private:
    GrownArray<LPITEMIDLIST> ids_;
};

// The attachments of one right-click: the folder of the first path, bound,
// and its items that the lines name. It holds one reference on the folder
// and owns the identifiers; both go with it, released once, when the click
// ends.
struct ItemIdList {
    ComRef<IShellFolder> folder;
    ItemIds items;
};

// Parses the host's attachment path text through the session's desktop and
// binds the first path's folder into the new list. Null when no attachment
// was recognised, and when memory ran out. Of the session only its note of
// the folder last found as written changes.
ItemIdList* BuildItemList(const char* text, const ShellSession* session);

// The list's identifiers in list order; they stay with the list. Null when
// memory ran out.
std::unique_ptr<LPCITEMIDLIST[]> ItemListToArray(const ItemIdList* list);

// The two ends of the menu server's road (item_list_of_paths.cpp): the full
// path of each of a list's items as its folder names it for parsing, which
// the plug-in sends, and the list that the server builds back from them.
class ItemListPaths {
public:
    ItemListPaths() = default;
    ItemListPaths(const ItemListPaths&) = delete;
    ItemListPaths& operator=(const ItemListPaths&) = delete;
    // The paths of the list's items, in list order; false when one of them
    // could not be named or memory ran out.
    bool Read(const ItemIdList& list);
    const wchar_t* const* Get() const { return paths_.get(); }
    size_t size() const { return count_; }

private:
    std::unique_ptr<std::unique_ptr<wchar_t[]>[]> texts_;
    std::unique_ptr<const wchar_t*[]> paths_;
    size_t count_ = 0;
};

// The folder that the latest request's paths were bound into, kept for the
// next request: binding a folder through the desktop is most of the
// server's work for a click, and clicks follow each other in one folder. It
// holds the folder part of the path as the request wrote it (its last
// backslash included) and one reference on the bound folder, which
// resolves each name anew on the disk.
struct BoundFolder {
    std::unique_ptr<wchar_t[]> path;
    ComRef<IShellFolder> folder;

    void Clear() {
        folder.Reset();
        path.reset();
    }
};

// The item list of a request's full paths, which the client has already
// checked and spelled as the files are named: the first path's folder bound
// into the list through the session's desktop, and each path of that same
// folder (compared without regard to case) looked up in it, in order. Paths of other folders
// and names the folder does not know are left out. Null when no item is
// left, and when memory ran out; the caller frees the list with FreeItemList.
// With latest, a folder written exactly as latest's (the same characters,
// case included) is taken from it rather than bound again, and a folder
// bound anew replaces it there.
ItemIdList* ItemListOfPaths(const wchar_t* const* paths, uint32_t count, const ShellSession* session,
                            BoundFolder* latest = nullptr);

// Frees every identifier through the shell's allocator and releases the
// folder, then frees the list.
void FreeItemList(ItemIdList* list);

// Owns a list for one click; FreeItemList when it goes.
struct ItemListFree {
    void operator()(ItemIdList* list) const { FreeItemList(list); }
};
using ItemListHolder = std::unique_ptr<ItemIdList, ItemListFree>;
