// The host's attachment path text into lines (shellmenu/host_lines.cpp):
// every line is the host's own text between its LFs, no more of them than
// MostLines says, the last CR goes and nothing else, and each line converts
// within the room that HostLines gives it to the units of its bytes alone.

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "host_lines.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::Start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    fuzz::UseCodePageOf(data[0]);
    // The host's text ends at its first NUL.
    const std::string given(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string text = given.substr(0, given.find('\0'));

    // The lines as the host's text has them: split at LF, a LF at the very
    // end starts no line, an empty line ends the text.
    std::vector<std::string> expected;
    size_t lfs = 0;
    for (size_t start = 0; start < text.size();) {
        const size_t lf = text.find('\n', start);
        const std::string line = text.substr(start, lf == std::string::npos ? std::string::npos : lf - start);
        if (line.empty()) break;
        expected.push_back(line);
        if (lf == std::string::npos) break;
        start = lf + 1;
    }
    for (char c : text) lfs += c == '\n';

    HostLines lines;
    fuzz::Check(lines.Copy(text.c_str()), "the copy failed with memory to spare");
    const size_t most = lines.MostLines();
    fuzz::Check(most == (text.empty() ? 0 : lfs + 1), "MostLines is not one more than the text's LFs");
    size_t count = 0;
    char* line = nullptr;
    size_t bytes = 0;
    while (lines.Next(&line, &bytes)) {
        fuzz::Check(count < expected.size(), "more lines than the text holds");
        fuzz::Check(count < most, "more lines than MostLines");
        fuzz::Check(bytes == expected[count].size() && std::memcmp(line, expected[count].data(), bytes) == 0 &&
                        line[bytes] == '\0',
                    "a line is not the host's text between its LFs");
        // The room HostLines gives every line, and a block of exactly that
        // size, so that a unit past it is an overflow the sanitizer sees.
        std::unique_ptr<wchar_t[]> exact(new wchar_t[bytes + 1]);
        const size_t units = ConvertLine(line, bytes, exact.get());
        fuzz::Check(units <= bytes && exact[units] == L'\0', "a converted line overruns its room");
        const size_t inPlace = ConvertLine(line, bytes, lines.Wide());
        fuzz::Check(inPlace == units && std::memcmp(lines.Wide(), exact.get(), units * 2) == 0,
                    "a line converts otherwise in HostLines' own buffer");
        for (size_t i = 0; i < units; ++i) fuzz::Check(exact[i] != L'\0', "a NUL inside a converted line");
        // The units are the line's own: its bytes converted by themselves
        // into ample room, a lead byte at the end alone.
        std::unique_ptr<wchar_t[]> alone(new wchar_t[bytes + 1]);
        const int aloneUnits = MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, line, static_cast<int>(bytes), alone.get(),
                                                   static_cast<int>(bytes + 1));
        fuzz::Check(aloneUnits >= 0 && units == static_cast<size_t>(aloneUnits) &&
                        std::memcmp(exact.get(), alone.get(), units * 2) == 0,
                    "a line converts to other units than its bytes by themselves");

        const size_t slash = LastBackslash(exact.get(), units);
        size_t last = WideText::npos;
        for (size_t i = 0; i < units; ++i) {
            if (exact[i] == L'\\') last = i;
        }
        fuzz::Check(slash == last, "LastBackslash is not the last backslash");
        if (slash != WideText::npos) {
            const size_t directory = DirectoryLength(exact.get(), slash);
            fuzz::Check(directory >= slash && directory <= slash + 1 && exact[directory - 1] == L'\\',
                        "the directory does not end with its backslash");
        }

        std::string withoutCr = expected[count];
        const size_t cr = withoutCr.rfind('\r');
        if (cr != std::string::npos) withoutCr.erase(cr, 1);
        const bool removed = RemoveLastCr(line, bytes);
        fuzz::Check(removed == (cr != std::string::npos), "RemoveLastCr did not find the last CR");
        const size_t left = removed ? bytes - 1 : bytes;
        fuzz::Check(std::memcmp(line, withoutCr.data(), left) == 0 && line[left] == '\0',
                    "RemoveLastCr took more than the last CR");
        ++count;
    }
    fuzz::Check(count == expected.size(), "fewer lines than the text holds");
    fuzz::Check(!lines.Next(&line, &bytes), "a line after the end");
    return 0;
}
