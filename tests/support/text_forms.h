#pragma once

// The forms that a path's text takes in the tests: in the system's ANSI code
// page, as the host writes its paths and as the plug-in reads them back; the
// low byte of each UTF-16 unit, for ASCII text in failure messages; and in
// lower case, for comparing paths as the file system does, without case.

#include <windows.h>

#include <string>
#include <vector>

// In the ANSI code page with best fit, as a host on this code page writes it.
inline std::string ToAnsi(const std::wstring& text) {
    const int size = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string ansi(size > 0 ? size - 1 : 0, '\0');
    if (size > 1) WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, &ansi[0], size, nullptr, nullptr);
    return ansi;
}

// ANSI text read back as the plug-in reads the host's text.
inline std::wstring FromAnsi(const std::string& text) {
    const int size = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    std::wstring wide(size > 0 ? size - 1 : 0, L'\0');
    if (size > 1) MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &wide[0], size);
    return wide;
}

// The low byte of each unit: the text itself when it is ASCII, with no code
// page involved.
inline std::string LowBytes(const std::wstring& text) {
    return std::string(text.begin(), text.end());
}

inline std::wstring Lower(std::wstring text) {
    if (!text.empty()) CharLowerBuffW(&text[0], static_cast<DWORD>(text.size()));
    return text;
}

inline std::vector<std::wstring> Lower(std::vector<std::wstring> texts) {
    for (std::wstring& text : texts) text = Lower(text);
    return texts;
}
