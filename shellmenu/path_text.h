#pragma once

#include <cstddef>
#include <memory>

// A counted UTF-16 text that owns its units, always terminated after the
// last one. The plug-in allocates without exceptions: a text whose memory
// could not be had is empty and failed().
class WideText {
public:
    static const size_t npos = static_cast<size_t>(-1);

    WideText() = default;
    WideText(const wchar_t* units, size_t length);
    // The text of an operation that ran out of memory.
    static WideText Failed();
    WideText(WideText&&) noexcept = default;
    WideText& operator=(WideText&&) noexcept = default;
    WideText(const WideText&) = delete;
    WideText& operator=(const WideText&) = delete;

    const wchar_t* c_str() const { return units_ ? units_.get() : L""; }
    // Writable units, for shell calls that take an LPWSTR; null when empty.
    wchar_t* data() { return units_.get(); }
    size_t size() const { return length_; }
    bool empty() const { return length_ == 0; }
    bool failed() const { return failed_; }
    wchar_t back() const { return length_ ? units_[length_ - 1] : L'\0'; }

    // Appends one unit; false when memory ran out.
    bool push_back(wchar_t unit);
    // The position of the last unit equal to unit, or npos.
    size_t rfind(wchar_t unit) const;
    // The units from pos up to count of them or to the end.
    WideText substr(size_t pos, size_t count = npos) const;

private:
    std::unique_ptr<wchar_t[]> units_;
    size_t length_ = 0;
    bool failed_ = false;
};

// The host's text, in the system's ANSI code page, as UTF-16; read up to its
// first NUL.
WideText ToWide(const char* text);

// The part of path before its last backslash, or "." when it has none.
WideText DirName(const WideText& path);

// The part of path after its last backslash (all of it when it has none).
WideText BaseName(const WideText& path);
