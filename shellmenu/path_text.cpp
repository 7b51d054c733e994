#include "path_text.h"

#include <windows.h>

#include <cstring>
#include <new>

WideText::WideText(const wchar_t* units, size_t length) {
    units_.reset(new (std::nothrow) wchar_t[length + 1]);
    if (!units_) {
        failed_ = true;
        return;
    }
    if (length) std::memcpy(units_.get(), units, length * sizeof(wchar_t));
    units_[length] = L'\0';
    length_ = length;
}

WideText WideText::Failed() {
    WideText text;
    text.failed_ = true;
    return text;
}

bool WideText::push_back(wchar_t unit) {
    std::unique_ptr<wchar_t[]> grown(new (std::nothrow) wchar_t[length_ + 2]);
    if (!grown) {
        failed_ = true;
        return false;
    }
    if (length_) std::memcpy(grown.get(), units_.get(), length_ * sizeof(wchar_t));
    grown[length_] = unit;
    grown[length_ + 1] = L'\0';
    units_ = std::move(grown);
    ++length_;
    return true;
}

size_t WideText::rfind(wchar_t unit) const {
    for (size_t i = length_; i > 0; --i) {
        if (units_[i - 1] == unit) return i - 1;
    }
    return npos;
}

WideText WideText::substr(size_t pos, size_t count) const {
    if (pos > length_) pos = length_;
    const size_t rest = length_ - pos;
    return WideText(c_str() + pos, count < rest ? count : rest);
}

WideText ToWide(const char* text) {
    // One UTF-16 unit per byte, plus the terminator, always holds the whole
    // conversion: no character of an ANSI code page takes more.
    const size_t n = static_cast<size_t>(lstrlenA(text)) + 1;
    std::unique_ptr<wchar_t[]> buffer(new (std::nothrow) wchar_t[n]());
    if (!buffer) return WideText::Failed();
    MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, text ? text : "", -1, buffer.get(), static_cast<int>(n));
    return WideText(buffer.get(), lstrlenW(buffer.get()));
}

WideText DirName(const WideText& path) {
    const size_t slash = path.rfind(L'\\');
    if (slash == WideText::npos) return WideText(L".", 1);
    return path.substr(0, slash);
}

WideText BaseName(const WideText& path) {
    const size_t slash = path.rfind(L'\\');
    if (slash == WideText::npos) return path.substr(0);
    return path.substr(slash + 1);
}

bool HasWildcard(const WideText& text) {
    return HasWildcard(text.c_str());
}

bool HasWildcard(const wchar_t* text) {
    for (const wchar_t* c = text; *c; ++c) {
        if (*c == L'?' || *c == L'*') return true;
    }
    return false;
}

namespace {

wchar_t Upper(wchar_t c) {
    return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c;
}

// Windows takes a component for a device whatever follows its base name
// after a dot or a colon, and whatever spaces end the base name.
bool IsDeviceName(const wchar_t* component, size_t length) {
    size_t base = 0;
    while (base < length && component[base] != L'.' && component[base] != L':') ++base;
    while (base > 0 && component[base - 1] == L' ') --base;
    static const wchar_t* const kThreeLetters[] = {L"CON", L"PRN", L"AUX", L"NUL"};
    if (base == 3) {
        for (const wchar_t* device : kThreeLetters) {
            if (Upper(component[0]) == device[0] && Upper(component[1]) == device[1] &&
                Upper(component[2]) == device[2]) {
                return true;
            }
        }
        return false;
    }
    if (base != 4) return false;
    const bool com = Upper(component[0]) == L'C' && Upper(component[1]) == L'O' && Upper(component[2]) == L'M';
    const bool lpt = Upper(component[0]) == L'L' && Upper(component[1]) == L'P' && Upper(component[2]) == L'T';
    const wchar_t digit = component[3];
    // Superscript one, two and three count as digits here.
    const bool isDigit = (digit >= L'0' && digit <= L'9') || digit == 0x00B9 || digit == 0x00B2 || digit == 0x00B3;
    return (com || lpt) && isDigit;
}

bool IsDotsAndSpaces(const wchar_t* component, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        if (component[i] != L'.' && component[i] != L' ') return false;
    }
    return true;
}

}  // namespace

bool StaysInItsFolders(const WideText& path) {
    return StaysInItsFolders(path.c_str(), path.size());
}

bool StaysInItsFolders(const wchar_t* units, size_t length) {
    size_t start = 0;
    for (size_t i = 0; i <= length; ++i) {
        if (i < length && units[i] != L'\\' && units[i] != L'/') continue;
        // An empty component (two separators in a row, or one at either
        // end) names no folder of its own.
        const size_t count = i - start;
        if (count > 0 && (IsDotsAndSpaces(units + start, count) || IsDeviceName(units + start, count))) return false;
        start = i + 1;
    }
    return true;
}
