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

// Whether text holds '?' or '*': the shell reads them in a path as wildcards
// and binds whatever matches, so no such text goes to it.
bool HasWildcard(const WideText& text);
// The same for the units up to the terminator.
bool HasWildcard(const wchar_t* text);

// Whether the path names only what lies inside its folders: false when a
// component of it (between backslashes or forward slashes, which Windows
// takes as separators too) is made of dots and spaces only ("." or "..",
// once Windows drops trailing dots and spaces), or is a device name that
// Windows reserves (CON, PRN, AUX, NUL, COM0-9, LPT0-9 and COM or LPT with a
// superscript digit), with or without an extension.
bool StaysInItsFolders(const WideText& path);
// The same for length units of a path.
bool StaysInItsFolders(const wchar_t* units, size_t length);
