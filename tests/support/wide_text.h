#pragma once

// Between the plug-in's WideText and std::wstring, for comparisons in tests.

#include <string>

#include "path_text.h"

inline std::wstring Str(const WideText& text) {
    return std::wstring(text.c_str(), text.size());
}
inline WideText Wide(const std::wstring& text) {
    return WideText(text.data(), text.size());
}
