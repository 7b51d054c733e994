// Writes what the fuzz targets' stand-in platform answers from, as the
// platform under the tests answers: for code pages 1252 and 932 the unit of
// every byte and lead-and-trail pair, the bytes of every unit with and
// without best fit; the upper case of every unit as the ordinal comparison
// without regard to case takes it; and random conversions and comparisons
// with the platform's answers, for the stand-ins' self-test.
// Usage: platform_dump.exe FOLDER (a Windows path; it must exist).

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Little-endian, low byte first: 0x8140 in 2 bytes goes out as 40 81. Bits above the given width
// are dropped, so a caller picks a width that holds its value.
void PutWord(std::vector<unsigned char>& out, unsigned value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// A short write still reaches fclose, since the close comes first in the return. Its result counts
// too, because buffered bytes may fail to reach the disk as late as that.
bool Write(const std::string& path, const std::vector<unsigned char>& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

// The table has no header, so a reader depends on this order of 16-bit words: 256 units of single
// bytes, 256 lead-byte flags, 65536 units of pairs, then 65536 words of bytes per flag setting.
// That makes 394240 bytes for either code page.
std::vector<unsigned char> CodePageTable(UINT cp) {
    std::vector<unsigned char> out;
    WCHAR units[4];
    bool lead[256] = {};
    for (int b = 0; b < 256; ++b) {
        const char byte = static_cast<char>(b);
        const int n = MultiByteToWideChar(cp, MB_PRECOMPOSED, &byte, 1, units, 4);
        // A 0 stands for whatever did not give exactly one unit, and also for byte 0 itself.
        PutWord(out, n == 1 ? units[0] : 0, 2);
    }
    for (int b = 0; b < 256; ++b) {
        lead[b] = IsDBCSLeadByteEx(cp, static_cast<BYTE>(b)) != 0;
        PutWord(out, lead[b], 2);
    }
    for (int l = 0; l < 256; ++l) {
        for (int t = 0; t < 256; ++t) {
            const char pair[2] = {static_cast<char>(l), static_cast<char>(t)};
            // The pair (l, t) sits at word 512 + 256 * l + t. Pairs without a lead byte still get
            // a 0, which keeps that position fixed.
            const int n = lead[l] ? MultiByteToWideChar(cp, MB_PRECOMPOSED, pair, 2, units, 4) : 0;
            PutWord(out, n == 1 ? units[0] : 0, 2);
        }
    }
    // Best fit comes first, then the block without it; the position alone tells them apart.
    for (DWORD flags : {DWORD{0}, DWORD{WC_NO_BEST_FIT_CHARS}}) {
        for (unsigned u = 0; u < 65536; ++u) {
            const WCHAR unit = static_cast<WCHAR>(u);
            unsigned char bytes[4] = {};
            const int n = WideCharToMultiByte(cp, flags, &unit, 1, reinterpret_cast<char*>(bytes), 4, nullptr, nullptr);
            // Two bytes are packed with the lead byte high, so 81 40 becomes 0x8140. The buffer
            // starts zeroed, so a call that writes nothing gives 0.
            PutWord(out, n == 2 ? (bytes[0] << 8 | bytes[1]) : bytes[0], 2);
        }
    }
    return out;
}

unsigned g_seed;
// Gives 0 to below - 1; below must not be 0, as it is a divisor. The shift drops the low bits,
// which repeat soonest in a generator that wraps at 2^32.
unsigned Random(unsigned below) {
    g_seed = g_seed * 1103515245u + 12345u;
    return (g_seed >> 8) % below;
}

// Seven draws in eight come from a chosen range, since an even draw over 65536 units would seldom
// hit the small ones. Case 5 gives surrogates, mostly without their partner.
WCHAR RandomUnit() {
    switch (Random(8)) {
        case 0:
            return static_cast<WCHAR>(0x20 + Random(0x5F));
        case 1:
            return static_cast<WCHAR>(0x80 + Random(0x180));
        case 2:
            return static_cast<WCHAR>(0x3000 + Random(0x100));
        case 3:
            return static_cast<WCHAR>(0xFF00 + Random(0xF0));
        case 4:
            return static_cast<WCHAR>(0x4E00 + Random(0x5200));
        case 5:
            return static_cast<WCHAR>(0xD800 + Random(0x800));
        case 6:
            return static_cast<WCHAR>(0x2000 + Random(0x300));
        default:
            return static_cast<WCHAR>(Random(65536));
    }
}

// One record: kind, code page, flags, the count and elements of a, the same for b, then the
// result. Counts are in elements and the widths are not stored, so a reader derives them from the
// kind. Kind 1 with 3 bytes and 2 units takes 15 + 3 + 4 = 22 bytes.
void Sample(std::vector<unsigned char>& out, int kind, UINT cp, DWORD flags, const std::vector<unsigned>& a, int aWidth,
            const std::vector<unsigned>& b, int bWidth, int result) {
    out.push_back(static_cast<unsigned char>(kind));
    PutWord(out, cp, 2);
    PutWord(out, flags, 4);
    PutWord(out, static_cast<unsigned>(a.size()), 2);
    for (unsigned v : a) PutWord(out, v, aWidth);
    PutWord(out, static_cast<unsigned>(b.size()), 2);
    for (unsigned v : b) PutWord(out, v, bWidth);
    PutWord(out, static_cast<unsigned>(result), 4);
}

// Kinds 1 and 2 alternate within each code page and kind 3 follows, so a count of 4000 gives 20000
// records.
std::vector<unsigned char> Samples(unsigned count) {
    std::vector<unsigned char> out;
    for (UINT cp : {1252u, 932u}) {
        for (unsigned i = 0; i < count; ++i) {
            // Bytes to units: lead bytes often, so that pairs and a lead at
            // the end come up.
            std::vector<unsigned> bytes(1 + Random(10));
            for (unsigned& byte : bytes) {
                const unsigned r = Random(10);
                // Half the draws fall in 0x81 to 0x9F or 0xE0 to 0xFC, the lead bytes of code page
                // 932.
                byte = r < 4   ? 0x81 + Random(0x1F)
                       : r < 5 ? 0xE0 + Random(0x1D)
                       : r < 8 ? 0x20 + Random(0x60)
                               : Random(256);
            }
            std::string narrow(bytes.begin(), bytes.end());
            WCHAR units[64];
            int n = MultiByteToWideChar(cp, MB_PRECOMPOSED, narrow.data(), static_cast<int>(narrow.size()), units, 64);
            Sample(out, 1, cp, MB_PRECOMPOSED, bytes, 1, std::vector<unsigned>(units, units + (n > 0 ? n : 0)), 2, n);

            // Units to bytes, with and without best fit.
            std::vector<unsigned> wide(1 + Random(8));
            std::vector<WCHAR> text;
            for (unsigned& unit : wide) {
                unit = RandomUnit();
                text.push_back(static_cast<WCHAR>(unit));
            }
            const DWORD flags = Random(2) ? WC_NO_BEST_FIT_CHARS : 0;
            unsigned char narrowOut[64];
            n = WideCharToMultiByte(cp, flags, text.data(), static_cast<int>(text.size()),
                                    reinterpret_cast<char*>(narrowOut), 64, nullptr, nullptr);
            Sample(out, 2, cp, flags, wide, 2, std::vector<unsigned>(narrowOut, narrowOut + (n > 0 ? n : 0)), 1, n);
        }
    }
    for (unsigned i = 0; i < count; ++i) {
        // Ordinal comparisons, most of a text and the same text in another
        // case.
        std::vector<unsigned> a(Random(6));
        std::vector<WCHAR> x;
        for (unsigned& unit : a) {
            unit = RandomUnit();
            x.push_back(static_cast<WCHAR>(unit));
        }
        std::vector<WCHAR> y = x;
        for (WCHAR& unit : y) {
            // With a zero high word, CharUpperW takes its argument as one character instead of a
            // pointer, and returns the character the same way.
            if (Random(2))
                unit = static_cast<WCHAR>(
                    reinterpret_cast<UINT_PTR>(CharUpperW(reinterpret_cast<LPWSTR>(static_cast<UINT_PTR>(unit)))));
            if (Random(3) == 0)
                unit = static_cast<WCHAR>(
                    reinterpret_cast<UINT_PTR>(CharLowerW(reinterpret_cast<LPWSTR>(static_cast<UINT_PTR>(unit)))));
        }
        // The emptiness test must precede the inner draw, which would otherwise divide by 0.
        if (Random(4) == 0 && !y.empty()) y[Random(static_cast<unsigned>(y.size()))] = RandomUnit();
        if (Random(8) == 0) y.push_back(RandomUnit());
        const BOOL ignoreCase = Random(4) != 0;
        // The texts end in a NUL, as the stand-ins' self-test passes them: an
        // empty vector's data() may be null, which the comparison refuses.
        const int xLength = static_cast<int>(x.size());
        const int yLength = static_cast<int>(y.size());
        x.push_back(0);
        y.push_back(0);
        const int result = CompareStringOrdinal(x.data(), xLength, y.data(), yLength, ignoreCase);
        // The NUL must go before y is recorded; x needs no such step, because a holds its units.
        y.pop_back();
        Sample(out, 3, 0, ignoreCase ? 1 : 0, a, 2, std::vector<unsigned>(y.begin(), y.end()), 2, result);
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: platform_dump FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    typedef WCHAR(WINAPI * Upcase)(WCHAR);
    const Upcase upcase = reinterpret_cast<Upcase>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlUpcaseUnicodeChar")));
    if (upcase == nullptr) {
        std::fprintf(stderr, "no RtlUpcaseUnicodeChar\n");
        return 1;
    }
    std::vector<unsigned char> upper;
    for (unsigned u = 0; u < 65536; ++u) PutWord(upper, upcase(static_cast<WCHAR>(u)), 2);
    // Must precede Samples, which draws from this seed.
    g_seed = GetTickCount();
    std::printf("samples seeded with %u\n", g_seed);
    // Stops at the first failure, leaving files already written in place.
    if (!Write(folder + "/cp1252.bin", CodePageTable(1252)) || !Write(folder + "/cp932.bin", CodePageTable(932)) ||
        !Write(folder + "/upper.bin", upper) || !Write(folder + "/samples.bin", Samples(4000))) {
        std::fprintf(stderr, "cannot write the tables into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
