#pragma once

#include <windows.h>
#include <shlobj.h>

#include <cstddef>
#include <memory>

struct ExplorerMenu;

// An ordered array of shell item identifiers; entries are only appended at
// the end. One menu reserves room for all its lines at once, so that no
// identifier costs an allocation of its own. It allocates without exceptions.
class ItemIds {
public:
    using const_iterator = const LPITEMIDLIST*;

    ItemIds() = default;
    ItemIds(const ItemIds&) = delete;
    ItemIds& operator=(const ItemIds&) = delete;
    // The identifiers themselves are the owner's to free.
    ~ItemIds() = default;

    // Makes room for count entries in all; false when memory ran out (the
    // entries are kept).
    bool reserve(size_t count);
    // Appends id, with more room when there is none left; false when memory
    // ran out (id is then not in the list).
    bool push_back(LPITEMIDLIST id);
    void clear();
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const_iterator begin() const { return ids_.get(); }
    const_iterator end() const { return ids_.get() + size_; }

private:
    std::unique_ptr<LPITEMIDLIST[]> ids_;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

// The attachments of one right-click as shell item identifiers relative to
// the ExplorerMenu's parentFolder, in the order of the host's text. The list
// owns its identifiers; only FreeItemList frees them.
struct ItemIdList {
    ItemIds items;
};

// Parses the host's attachment path text and binds the first path's folder
// into menu->parentFolder. Null when no attachment was recognised, and when
// memory ran out.
ItemIdList* BuildItemList(const char* text, ExplorerMenu* menu);

// The list's identifiers in list order; they stay with the list. Null when
// memory ran out.
std::unique_ptr<LPCITEMIDLIST[]> ItemListToArray(const ItemIdList* list);

// Frees every identifier through the shell's allocator, then the list.
void FreeItemList(ItemIdList* list);
