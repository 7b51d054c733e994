// The stand-in platform against the real one: the conversions and
// comparisons that the platform dump program made under Wine at random, each
// redone by the stand-ins, must come out the same. A stand-in that differs
// would let the fuzz targets pass on behaviour that Windows never has.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "code_pages.h"
#include "windows.h"

namespace {

// Reads the sample file's numbers, least significant byte first: the bytes 34 12 give 0x1234. Once
// the file has run out, ok stays false, so a caller can read a whole sample and check once.
struct Reader {
    FILE* file;
    bool ok = true;
    uint32_t Word(int bytes) {
        uint32_t value = 0;
        for (int i = 0; i < bytes; ++i) {
            const int c = std::fgetc(file);
            if (c == EOF) ok = false;
            value |= static_cast<uint32_t>(c & 0xFF) << (8 * i);
        }
        return value;
    }
};

}  // namespace

// Exits with 2 when the tables or samples can't be opened, 1 when an answer differs or there was
// nothing to compare, and 0 otherwise. The folder comes from the first argument, then the
// environment, then the current directory.
int main(int argc, char** argv) {
    const char* folder = argc > 1 ? argv[1] : nullptr;
    if (!platform::LoadCodePages(folder)) return 2;
    std::string base = folder ? folder : "";
    if (base.empty()) {
        const char* env = std::getenv("QUILLO_FUZZ_TABLES");
        base = env ? env : ".";
    }
    FILE* file = std::fopen((base + "/samples.bin").c_str(), "rb");
    if (file == nullptr) {
        std::fprintf(stderr, "no samples.bin in %s\n", base.c_str());
        return 2;
    }
    // Each sample: its kind (1 bytes to units, 2 units to bytes, 3 ordinal
    // comparison), the code page, the flags, the input, and Wine's answer.
    Reader in{file};
    size_t samples = 0;
    size_t wrong = 0;
    for (;;) {
        // Read directly and not through Word, so that the file's end between two samples closes
        // the loop without marking the reader as failed.
        const int kind = std::fgetc(file);
        if (kind == EOF) break;
        const uint32_t codePage = in.Word(2);
        const uint32_t flags = in.Word(4);
        std::vector<uint16_t> a(in.Word(2));
        // Text in a code page is stored one byte per element, UTF-16 text two. A sample of kind 1
        // that turns 3 bytes into 2 units thus holds 3 bytes for a and 4 for b.
        for (uint16_t& unit : a) unit = static_cast<uint16_t>(in.Word(kind == 1 ? 1 : 2));
        std::vector<uint16_t> b(in.Word(2));
        for (uint16_t& unit : b) unit = static_cast<uint16_t>(in.Word(kind == 2 ? 1 : 2));
        const int32_t expected = static_cast<int32_t>(in.Word(4));
        // Checked before any comparison, because a number read past the end is filled with FF
        // bytes.
        if (!in.ok) break;
        ++samples;
        bool same = true;
        if (kind == 1) {
            std::string bytes(a.begin(), a.end());
            // One unit more than there are input bytes, which also keeps the buffer from being
            // empty for an empty input.
            std::vector<wchar_t> out(bytes.size() + 1);
            const int n = MultiByteToWideChar(codePage, flags, bytes.data(), static_cast<int>(bytes.size()), out.data(),
                                              static_cast<int>(out.size()));
            // The count has to match b's size before memcmp runs; that keeps the comparison within
            // what was written to out.
            same = n == expected && static_cast<size_t>(n) == b.size() &&
                   std::memcmp(out.data(), b.data(), b.size() * 2) == 0;
        } else if (kind == 2) {
            std::vector<wchar_t> units(a.begin(), a.end());
            std::vector<char> out(units.size() * 2 + 1);
            const int n = WideCharToMultiByte(codePage, flags, units.data(), static_cast<int>(units.size()), out.data(),
                                              static_cast<int>(out.size()), nullptr, nullptr);
            same = n == expected && static_cast<size_t>(n) == b.size();
            for (size_t i = 0; same && i < b.size(); ++i) same = static_cast<uint8_t>(out[i]) == b[i];
        } else {
            std::vector<wchar_t> x(a.begin(), a.end());
            std::vector<wchar_t> y(b.begin(), b.end());
            // The lengths passed below leave these zeros out of the comparison; they give data() a
            // unit to point at when an input is empty.
            x.push_back(0);
            y.push_back(0);
            // For this kind the flags field carries the ignore-case switch, and expected is one of
            // the CSTR_ results.
            same = CompareStringOrdinal(x.data(), static_cast<int>(a.size()), y.data(), static_cast<int>(b.size()),
                                        flags != 0) == expected;
        }
        if (!same) {
            // Only the first 20 differences are printed, but all of them are counted.
            if (wrong < 20) {
                std::fprintf(stderr, "sample %zu (kind %d, code page %u, flags %#x, input of %zu):", samples, kind,
                             codePage, flags, a.size());
                for (uint16_t unit : a) std::fprintf(stderr, " %04x", unit);
                std::fprintf(stderr, ": the stand-in differs from Wine\n");
            }
            ++wrong;
        }
    }
    std::fclose(file);
    std::printf("%zu samples, %zu differ\n", samples, wrong);
    // An empty sample file fails too, since it would prove nothing.
    return samples > 0 && wrong == 0 ? 0 : 1;
}
