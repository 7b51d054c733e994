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
