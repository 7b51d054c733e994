#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <utility>

// An array that grows at its end and allocates without exceptions: each
// operation that needs memory says false when there was none, and the
// entries are kept. T is default constructible and moves without throwing.
template <class T>
class GrownArray {
public:
    GrownArray() = default;
    GrownArray(const GrownArray&) = delete;
    GrownArray& operator=(const GrownArray&) = delete;

    // Room for count entries in all, so that appending up to them allocates
    // nothing.
    bool reserve(size_t count) {
        if (count <= capacity_) return true;
        std::unique_ptr<T[]> grown(new (std::nothrow) T[count]);
        if (!grown) return false;
        for (size_t i = 0; i < size_; ++i) grown[i] = std::move(items_[i]);
        items_ = std::move(grown);
        capacity_ = count;
        return true;
    }
    bool push_back(T value) {
        if (size_ == capacity_ && !Grow(size_ + 1)) return false;
        items_[size_++] = std::move(value);
        return true;
    }
    // Appends count copies of items' values.
    bool append(const T* items, size_t count) {
        if (size_ + count > capacity_ && !Grow(size_ + count)) return false;
        for (size_t i = 0; i < count; ++i) items_[size_ + i] = items[i];
        size_ += count;
        return true;
    }
    void clear() {
        items_.reset();
        size_ = 0;
        capacity_ = 0;
    }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T* begin() { return items_.get(); }
    T* end() { return items_.get() + size_; }
    const T* begin() const { return items_.get(); }
    const T* end() const { return items_.get() + size_; }
    T& operator[](size_t i) { return items_[i]; }
    const T& operator[](size_t i) const { return items_[i]; }

private:
    bool Grow(size_t needed) {
        size_t capacity = capacity_ ? capacity_ : 16;
        while (capacity < needed) capacity *= 2;
        return reserve(capacity);
    }

    std::unique_ptr<T[]> items_;
    size_t size_ = 0;
    size_t capacity_ = 0;
};
