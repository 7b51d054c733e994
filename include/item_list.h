#pragma once

#include <windows.h>
#include <shlobj.h>

#include <cstddef>
#include <iterator>
#include <memory>

struct ExplorerMenu;

// An ordered, singly linked list of shell item identifiers; entries are only
// appended at the end. It allocates without exceptions.
class ItemIdChain {
    struct Node {
        LPITEMIDLIST id;
        Node* next;
    };

public:
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = LPITEMIDLIST;
        using difference_type = std::ptrdiff_t;
        using pointer = const LPITEMIDLIST*;
        using reference = LPITEMIDLIST;

        explicit const_iterator(const Node* node) : node_(node) {}
        LPITEMIDLIST operator*() const { return node_->id; }
        const_iterator& operator++() {
            node_ = node_->next;
            return *this;
        }
        bool operator==(const const_iterator& other) const { return node_ == other.node_; }
        bool operator!=(const const_iterator& other) const { return node_ != other.node_; }

    private:
        const Node* node_;
    };

    ItemIdChain() = default;
    ItemIdChain(const ItemIdChain&) = delete;
    ItemIdChain& operator=(const ItemIdChain&) = delete;
    // Removes the entries; the identifiers themselves are the owner's to free.
    ~ItemIdChain() { clear(); }

    // Appends id; false when memory ran out (id is then not in the list).
    bool push_back(LPITEMIDLIST id);
    void clear();
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const_iterator begin() const { return const_iterator(head_); }
    const_iterator end() const { return const_iterator(nullptr); }

private:
    Node* head_ = nullptr;
    Node* tail_ = nullptr;
    size_t size_ = 0;
};

// The attachments of one right-click as shell item identifiers relative to
// the ExplorerMenu's parentFolder, in the order of the host's text. The list
// owns its identifiers; only FreeItemList frees them.
struct ItemIdList {
    ItemIdChain items;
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
