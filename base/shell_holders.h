#pragma once

#include <windows.h>
#include <shlobj.h>

// Local owners that make "released exactly once, on every path" visible in
// the functions that obtain shell objects for one call only.

// One reference on a COM interface, released when the holder goes.
template <class Interface>
class ComRef {
public:
    ComRef() = default;
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    ~ComRef() {
        if (p_) p_->Release();
    }
    // The place for a new reference; any reference held is released first.
    Interface** Put() {
        Reset();
        return &p_;
    }
    Interface* Get() const { return p_; }
    void Reset() {
        if (p_) p_->Release();
        p_ = nullptr;
    }

private:
    Interface* p_ = nullptr;
};

// One shell item identifier, freed through the given allocator when the holder
// goes, unless it was handed on. Without an allocator it cannot be freed and is
// left.
class ItemIdHolder {
public:
    explicit ItemIdHolder(IMalloc* allocator) : allocator_(allocator) {}
    ItemIdHolder(const ItemIdHolder&) = delete;
    ItemIdHolder& operator=(const ItemIdHolder&) = delete;
    ~ItemIdHolder() { Reset(); }
    LPITEMIDLIST* Put() { return &id_; }
    LPITEMIDLIST Get() const { return id_; }
    LPITEMIDLIST Release() {
        LPITEMIDLIST id = id_;
        id_ = nullptr;
        return id;
    }
    void Reset() {
        if (id_ && allocator_) allocator_->Free(id_);
        id_ = nullptr;
    }

private:
    IMalloc* allocator_;
    LPITEMIDLIST id_ = nullptr;
};
