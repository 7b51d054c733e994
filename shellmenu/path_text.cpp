#include "path_text.h"

#include <windows.h>

#include <memory>

std::wstring ToWide(const std::string& text) {
    // One UTF-16 unit per byte, plus the terminator, always holds the whole
    // conversion: no character of an ANSI code page takes more.
    const size_t n = text.size() + 1;
    std::unique_ptr<wchar_t[]> buffer(new wchar_t[n]());
    MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, text.c_str(), -1, buffer.get(), static_cast<int>(n));
    return std::wstring(buffer.get());
}

std::wstring DirName(const std::wstring& path) {
    std::wstring result = L".";
    const size_t slash = path.rfind(L'\\');
    if (slash == std::wstring::npos) return result;
    result = path.substr(0, slash);
    return result;
}

std::wstring BaseName(const std::wstring& path) {
    const size_t slash = path.rfind(L'\\');
    if (slash == std::wstring::npos) return path;
    return path.substr(slash + 1);
}
