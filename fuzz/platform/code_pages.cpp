#include "code_pages.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "windows.h"

namespace platform {
namespace {

// One code page as the dump program wrote it: little-endian 16-bit words,
// first the unit of each byte converted alone, then whether each byte is a
// lead byte (which takes the next byte with it, whatever it is), then the
// unit of each lead and trail pair, then the bytes of each unit with best
// fit and without (one byte below 0x100, else the lead byte in the high
// half). A lead byte before a NUL or at the end converts alone, to the
// code page's default unit.
struct CodePageTable {
    unsigned number = 0;
    uint16_t single[256] = {};
    uint16_t lead[256] = {};
    std::vector<uint16_t> pair = std::vector<uint16_t>(65536);
    std::vector<uint16_t> bestFit = std::vector<uint16_t>(65536);
    std::vector<uint16_t> noBestFit = std::vector<uint16_t>(65536);
};

CodePageTable g_1252;
CodePageTable g_932;
std::vector<uint16_t> g_upper(65536);
const CodePageTable* g_current = &g_1252;

bool ReadWords(FILE* file, uint16_t* words, size_t count) {
    std::vector<uint8_t> bytes(count * 2);
    if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) return false;
    for (size_t i = 0; i < count; ++i) words[i] = static_cast<uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return true;
}

bool ReadFile(const std::string& path, CodePageTable* table) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    bool ok = ReadWords(file, table->single, 256);
    if (table) {
        ok = ok && ReadWords(file, table->lead, 256) && ReadWords(file, table->pair.data(), 65536) &&
             ReadWords(file, table->bestFit.data(), 65536) && ReadWords(file, table->noBestFit.data(), 65536);
    }
    std::fclose(file);
    return ok;
}

bool ReadUpper(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    const bool ok = ReadWords(file, g_upper.data(), 65536);
    std::fclose(file);
    return ok;
}

const CodePageTable* TableOf(UINT codePage) {
    if (codePage == CP_ACP) return g_current;
    if (codePage == 1252) return &g_1252;
    if (codePage == 932) return &g_932;
    return nullptr;
}

}  // namespace

bool LoadCodePages(const char* folder) {
    if (folder == nullptr) folder = std::getenv("QUILLO_FUZZ_TABLES");
#ifdef QUILLO_FUZZ_TABLES_DIR
    if (folder == nullptr) folder = QUILLO_FUZZ_TABLES_DIR;
#endif
    if (folder == nullptr) folder = ".";
    const std::string base(folder);
    g_1252.number = 1252;
    g_932.number = 932;
    if (!ReadFile(base + "/cp1252.bin", &g_1252) || !ReadFile(base + "/cp932.bin", &g_932) ||
        !ReadUpper(base + "/upper.bin")) {
        std::fprintf(stderr,
                     "The code-page tables are not in %s: the test fuzz_platform_tables writes them there under Wine "
                     "(make test TESTS=fuzz_platform_tables), or set QUILLO_FUZZ_TABLES to their folder.\n",
                     folder);
        return false;
    }
    return true;
}

void UseCodePage(unsigned codePage) {
    g_current = codePage == 932 ? &g_932 : &g_1252;
}

unsigned CodePage() {
    return g_current->number;
}

wchar_t UpperCase(wchar_t unit) {
    return static_cast<wchar_t>(g_upper[static_cast<uint16_t>(unit)]);
}

}  // namespace platform

using platform::TableOf;

extern "C" int MultiByteToWideChar(UINT codePage, DWORD, LPCCH text, int bytes, LPWSTR out, int units) {
    const platform::CodePageTable* table = TableOf(codePage);
    if (table == nullptr || text == nullptr || bytes == 0 || units < 0 || (out == nullptr && units != 0)) return 0;
    const size_t n = bytes < 0 ? std::strlen(text) + 1 : static_cast<size_t>(bytes);
    const uint8_t* in = reinterpret_cast<const uint8_t*>(text);
    int count = 0;
    for (size_t i = 0; i < n; ++count) {
        uint16_t unit;
        // A lead byte takes the next byte with it unless that is the last
        // byte's end or a NUL: then the lead alone gives the default unit
        // and the NUL is read as itself, as the platform does.
        if (table->lead[in[i]] && i + 1 < n && in[i + 1] != 0) {
            unit = table->pair[in[i] << 8 | in[i + 1]];
            i += 2;
        } else {
            unit = table->single[in[i]];
            ++i;
        }
        if (units != 0) {
            if (count >= units) return 0;
            out[count] = static_cast<wchar_t>(unit);
        }
    }
    return count;
}

extern "C" int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR text, int units, LPSTR out, int bytes, LPCCH,
                                   LPBOOL usedDefault) {
    const platform::CodePageTable* table = TableOf(codePage);
    if (table == nullptr || text == nullptr || units == 0 || bytes < 0 || (out == nullptr && bytes != 0)) return 0;
    size_t n = static_cast<size_t>(units);
    if (units < 0) {
        n = 0;
        while (text[n]) ++n;
        ++n;
    }
    if (usedDefault) *usedDefault = FALSE;
    const std::vector<uint16_t>& map = (flags & WC_NO_BEST_FIT_CHARS) ? table->noBestFit : table->bestFit;
    int count = 0;
    for (size_t i = 0; i < n; ++i) {
        const uint16_t value = map[static_cast<uint16_t>(text[i])];
        const int width = value < 0x100 ? 1 : 2;
        if (bytes != 0) {
            if (count + width > bytes) return 0;
            if (width == 2) {
                out[count] = static_cast<char>(value >> 8);
                out[count + 1] = static_cast<char>(value & 0xFF);
            } else {
                out[count] = static_cast<char>(value);
            }
        }
        count += width;
    }
    return count;
}

extern "C" int CompareStringOrdinal(LPCWSTR a, int aLength, LPCWSTR b, int bLength, BOOL ignoreCase) {
    if (a == nullptr || b == nullptr) return 0;
    if (aLength < 0) aLength = lstrlenW(a);
    if (bLength < 0) bLength = lstrlenW(b);
    const int n = aLength < bLength ? aLength : bLength;
    for (int i = 0; i < n; ++i) {
        int x = static_cast<uint16_t>(a[i]);
        int y = static_cast<uint16_t>(b[i]);
        if (ignoreCase) {
            x = static_cast<uint16_t>(platform::UpperCase(a[i]));
            y = static_cast<uint16_t>(platform::UpperCase(b[i]));
        }
        if (x != y) return x < y ? CSTR_LESS_THAN : CSTR_GREATER_THAN;
    }
    return aLength == bLength ? CSTR_EQUAL : (aLength < bLength ? CSTR_LESS_THAN : CSTR_GREATER_THAN);
}
