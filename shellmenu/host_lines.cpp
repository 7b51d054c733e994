#include "host_lines.h"

#include <windows.h>

#include <cstring>
#include <new>

bool HostLines::Copy(const char* text) {
    const size_t length = static_cast<size_t>(lstrlenA(text));
    // One block holds the copy, and the buffer that each line in turn is
    // converted into: one unit per byte holds the longest line.
    block_.reset(new (std::nothrow) wchar_t[length + 1 + (length + 2) / 2]);
    if (!block_) return false;
    copy_ = reinterpret_cast<char*>(block_.get() + length + 1);
    if (length) std::memcpy(copy_, text, length);
    copy_[length] = '\0';
    next_ = copy_;
    end_ = copy_ + length;
    return true;
}

size_t HostLines::MostLines() const {
    const size_t length = static_cast<size_t>(end_ - copy_);
    if (length == 0) return 0;
    size_t lines = 1;
    for (const char* lf = static_cast<const char*>(std::memchr(copy_, '\n', length)); lf;
         lf = static_cast<const char*>(std::memchr(lf + 1, '\n', static_cast<size_t>(end_ - lf - 1)))) {
        ++lines;
    }
    return lines;
}

bool HostLines::Next(char** line, size_t* bytes) {
    // Lines end at LF, which belongs to no line; a LF at the very end starts
    // no further line, and an empty line ends the text.
    if (next_ == nullptr || next_ >= end_) return false;
    char* const start = next_;
    char* const lf = static_cast<char*>(std::memchr(start, '\n', static_cast<size_t>(end_ - start)));
    char* const lineEnd = lf ? lf : end_;
    next_ = lf ? lf + 1 : end_;
    if (lineEnd == start) {
        next_ = end_;
        return false;
    }
    *lineEnd = '\0';
    *line = start;
    *bytes = static_cast<size_t>(lineEnd - start);
    return true;
}

bool RemoveLastCr(char* line, size_t length) {
    for (size_t i = length; i > 0; --i) {
        if (line[i - 1] == '\r') {
            std::memmove(line + i - 1, line + i, length - i + 1);
            return true;
        }
    }
    return false;
}

size_t ConvertLine(const char* line, size_t bytes, wchar_t* units) {
    // Each line is converted on its own: under a double-byte code page a lead
    // byte at the end of a line would take the LF after it as its trail byte,
    // and two lines would become one. With its terminator, as -1 would have
    // it, without measuring it again.
    const int converted = MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, line, static_cast<int>(bytes + 1), units,
                                              static_cast<int>(bytes + 1));
    size_t length = converted > 0 ? static_cast<size_t>(converted) : 0;
    // The terminator is converted with the line, unless a lead byte took it.
    if (length > 0 && units[length - 1] == L'\0') --length;
    units[length] = L'\0';
    return length;
}

size_t LastBackslash(const wchar_t* line, size_t length) {
    for (size_t i = length; i > 0; --i) {
        if (line[i - 1] == L'\\') return i - 1;
    }
    return WideText::npos;
}

size_t DirectoryLength(const wchar_t* line, size_t slash) {
    // The directory before the name and the backslash after it, unless the
    // directory already ends with one.
    return slash > 0 && line[slash - 1] == L'\\' ? slash : slash + 1;
}

Directory DirectoryOfLine(const wchar_t* line, size_t slash, const WideText& firstDirectory) {
    // A line of another folder would be looked up by its bare name in the
    // first folder, and the menu would act on a file of the same name there
    // that nobody chose. Directories are compared as Windows compares paths,
    // without regard to case, and with no change but the backslash that ends
    // each; a bare name stands for a file of the first folder.
    if (slash == WideText::npos) return Directory::Same;
    const size_t length = DirectoryLength(line, slash);
    // Most lines spell their directory as the first line does.
    if (length == firstDirectory.size() && std::memcmp(line, firstDirectory.c_str(), length * sizeof(wchar_t)) == 0) {
        return Directory::Spelled;
    }
    return CompareStringOrdinal(line, static_cast<int>(length), firstDirectory.c_str(),
                                static_cast<int>(firstDirectory.size()), TRUE) == CSTR_EQUAL
               ? Directory::Same
               : Directory::Other;
}
