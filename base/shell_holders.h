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
    // The place for a new identifier; any identifier held is freed first.
    LPITEMIDLIST* Put() {
        Reset();
        return &id_;
    }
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

// One name that the shell handed back in a STRRET: a text that the shell
// allocated for it (STRRET_WSTR) is freed once, when the holder goes or takes
// the next name; the other forms lie in the STRRET itself or in the item's
// identifier, and need no freeing.
class StrRetHolder {
public:
    StrRetHolder() { Empty(); }
    ~StrRetHolder() { Reset(); }
    StrRetHolder(const StrRetHolder&) = delete;
    StrRetHolder& operator=(const StrRetHolder&) = delete;
    // The place for the shell's answer; any text held is freed first.
    STRRET* Put() {
        Reset();
        return &name_;
    }
    // The UTF-16 text of a STRRET_WSTR answer (null when the shell gave
    // none); null for the other forms.
    const wchar_t* Wide() const { return name_.uType == STRRET_WSTR ? name_.pOleStr : nullptr; }
    bool IsWide() const { return name_.uType == STRRET_WSTR; }
    // The text of a STRRET_CSTR answer, or of a STRRET_OFFSET answer inside
    // id (the item the name was asked for); null for any other form.
    const char* Narrow(LPCITEMIDLIST id) const {
        if (name_.uType == STRRET_CSTR) return name_.cStr;
        if (name_.uType == STRRET_OFFSET) return reinterpret_cast<const char*>(id) + name_.uOffset;
        return nullptr;
    }

private:
    // An empty narrow text: nothing to free. Only the form and the first
    // character are written, not the whole record (it is 264 bytes, and a
    // name is asked for once per attachment).
    void Empty() {
        name_.uType = STRRET_CSTR;
        name_.cStr[0] = '\0';
    }
    void Reset() {
        if (name_.uType == STRRET_WSTR) CoTaskMemFree(name_.pOleStr);
        Empty();
    }

    STRRET name_;
};
