#pragma once

#include <string>

// The host's text, in the system's ANSI code page, as UTF-16; read up to its
// first NUL.
std::wstring ToWide(const std::string& text);

// The part of path before its last backslash, or "." when it has none.
std::wstring DirName(const std::wstring& path);

// The part of path after its last backslash (all of it when it has none).
std::wstring BaseName(const std::wstring& path);
