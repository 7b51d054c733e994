#include "path_rules.h"

bool IsPatternCharacter(wchar_t c) {
    return c == L'?' || c == L'*' || c == L'<' || c == L'>' || c == L'"';
}

bool HasPattern(const wchar_t* units, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        if (IsPatternCharacter(units[i])) return true;
    }
    return false;
}

bool HasPattern(const WideText& text) {
    return HasPattern(text.c_str(), text.size());
}

bool IsNoNameCharacter(wchar_t c) {
    return c < 0x20 || IsPatternCharacter(c) || c == L'|' || c == L'/' || c == L':';
}

bool IsWrittenAsAName(const wchar_t* units, size_t length) {
    if (length == 0 || WithoutEndingDotsAndSpaces(units, length) != length) return false;
    for (size_t i = 0; i < length; ++i) {
        if (IsNoNameCharacter(units[i])) return false;
    }
    return true;
}

bool IsWrittenAsNames(const wchar_t* units, size_t length) {
    size_t start = RootLength(units, length);
    for (size_t i = start; i <= length; ++i) {
        if (i < length && units[i] != L'\\') continue;
        // Doubled and ending backslashes make empty components, which name
        // nothing of their own.
        if (i > start && !IsWrittenAsAName(units + start, i - start)) return false;
        start = i + 1;
    }
    return true;
}

size_t WithoutEndingDotsAndSpaces(const wchar_t* units, size_t length) {
    while (length > 0 && (units[length - 1] == L'.' || units[length - 1] == L' ')) --length;
    return length;
}

size_t RootLength(const wchar_t* p, size_t n) {
    if (n >= 3 && ((p[0] >= L'A' && p[0] <= L'Z') || (p[0] >= L'a' && p[0] <= L'z')) && p[1] == L':' && p[2] == L'\\') {
        return 3;
    }
    if (n < 2 || p[0] != L'\\' || p[1] != L'\\') return 0;
    size_t server = 2;
    while (server < n && p[server] != L'\\') ++server;
    if (server == 2 || server >= n) return 0;
    size_t share = server + 1;
    while (share < n && p[share] != L'\\') ++share;
    if (share == server + 1 || share >= n) return 0;
    return share + 1;
}

bool StartsAsADriveOrShare(const wchar_t* p, size_t n) {
    if (n >= 2 && ((p[0] >= L'A' && p[0] <= L'Z') || (p[0] >= L'a' && p[0] <= L'z')) && p[1] == L':') return true;
    return n >= 2 && (p[0] == L'\\' || p[0] == L'/') && (p[1] == L'\\' || p[1] == L'/');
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
    // The console's input and output: Windows opens \\.\CONIN$ and
    // \\.\CONOUT$ for these names in any folder, as it opens CON.
    static const wchar_t* const kConsoles[] = {L"CONIN$", L"CONOUT$"};
    for (const wchar_t* device : kConsoles) {
        size_t i = 0;
        while (i < base && device[i] != L'\0' && Upper(component[i]) == device[i]) ++i;
        if (i == base && device[i] == L'\0') return true;
    }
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
        if (count > 0 &&
            (WithoutEndingDotsAndSpaces(units + start, count) == 0 || IsDeviceName(units + start, count))) {
            return false;
        }
        start = i + 1;
    }
    return true;
}
