// The C library's wide-string functions and Windows' string calls on 16-bit
// units: with -fshort-wchar the C library's own wcslen would read 32-bit
// ones. These definitions take the place of the library's in the program.

#include <cstddef>

#include "windows.h"

extern "C" size_t wcslen(const wchar_t* text) {
    size_t n = 0;
    while (text[n]) ++n;
    return n;
}

extern "C" const wchar_t* wcsstr(const wchar_t* text, const wchar_t* part) {
    if (*part == 0) return text;
    for (; *text; ++text) {
        size_t i = 0;
        while (part[i] && text[i] == part[i]) ++i;
        if (part[i] == 0) return text;
    }
    return nullptr;
}

extern "C" int lstrlenA(LPCSTR text) {
    if (text == nullptr) return 0;
    int n = 0;
    while (text[n]) ++n;
    return n;
}

extern "C" int lstrlenW(LPCWSTR text) {
    if (text == nullptr) return 0;
    return static_cast<int>(wcslen(text));
}

extern "C" int lstrcmpW(LPCWSTR a, LPCWSTR b) {
    // Only equality matters to the code built here: an ordinal order.
    for (;; ++a, ++b) {
        if (*a != *b) return static_cast<uint16_t>(*a) < static_cast<uint16_t>(*b) ? -1 : 1;
        if (*a == 0) return 0;
    }
}
