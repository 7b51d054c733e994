#pragma once

// The host's attachment path text read into lines: a copy of its own, cut
// into lines in place, each converted from the ANSI code page to UTF-16 as
// it is read, and where each line's directory and name lie.

#include <cstddef>
#include <memory>

#include "path_text.h"

class HostLines {
public:
    HostLines() = default;
    HostLines(const HostLines&) = delete;
    HostLines& operator=(const HostLines&) = delete;

    // Copies the text, which belongs to the host, before the first line is
    // read; false when memory ran out.
    bool Copy(const char* text);
    // How many lines the text can hold at most: one more than its LFs.
    size_t MostLines() const;
    // The next line, NUL-terminated in the copy and bytes long; false when
    // there is none or it is empty (an empty line ends the text).
    bool Next(char** line, size_t* bytes);
    // The buffer each line is converted into: room for the longest line's
    // units and its terminator.
    wchar_t* Wide() const { return block_.get(); }

private:
    std::unique_ptr<wchar_t[]> block_;
    char* copy_ = nullptr;
    char* next_ = nullptr;
    char* end_ = nullptr;
};

// Removes the last CR of the line, one character only, wherever it stands;
// false when it has none.
bool RemoveLastCr(char* line, size_t length);

// The line (up to its NUL, bytes long) as UTF-16 in units, as ToWide reads
// the host's text, terminated; returns its length. units has room for
// bytes + 1.
size_t ConvertLine(const char* line, size_t bytes, wchar_t* units);

// The position of the last backslash of the line, or WideText::npos.
size_t LastBackslash(const wchar_t* line, size_t length);

// The length of the line's directory with the backslash that ends it, given
// the line's last backslash.
size_t DirectoryLength(const wchar_t* line, size_t slash);

// How a line's directory stands to the first line's.
enum class Directory {
    Other,
    Spelled,  // spelled as the first line spells it
    Same,     // the same directory otherwise, or a bare name
};

// Whether the line names a file of the first line's directory (which ends
// with a backslash), given the line's last backslash (npos for a bare name).
Directory DirectoryOfLine(const wchar_t* line, size_t slash, const WideText& firstDirectory);
