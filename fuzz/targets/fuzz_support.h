#pragma once

// What the fuzz targets share: the stand-in platform started once, a
// finding reported (it aborts, so that libFuzzer keeps the input), names
// made from fuzzed bytes, and a name's host form worked out on its own.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "code_pages.h"
#include "windows.h"

namespace fuzz {

inline void Start() {
    if (!platform::LoadCodePages()) std::abort();
}

// A wrong answer: says which and ends the run as a crash does.
[[noreturn]] inline void Finding(const char* what) {
    std::fprintf(stderr, "FINDING: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

inline void Check(bool holds, const char* what) {
    if (!holds) Finding(what);
}

// The code page of an input: its first byte's lowest bit.
inline void UseCodePageOf(uint8_t byte) {
    platform::UseCodePage(byte & 1 ? 932 : 1252);
}

// The characters that names from strangers are made of and that the code
// pages write otherwise: a control byte of a fuzzed name stands for one of
// them, so that a mutation reaches them in one step.
inline wchar_t Special(uint8_t code) {
    static const wchar_t kUnits[] = {0x00E9, 0x301C, 0xFF3C, 0xFF0F, 0xFF0E, 0x3000, 0xAC00, 0x4E00,
                                     0xD83D, 0xDE00, 0x00B9, 0xFF1E, 0x00A5, 0x2014, 0x2212, 0xFF5E,
                                     0x00C0, 0x0130, 0x0131, 0x017F, 0x212A, 0xFF21, 0x00DF, 0x03A3,
                                     0x2215, 0x2216, 0x00A2, 0x00AC, 0x2016, 0xFF1F, 0xFF0A};
    return kUnits[code % (sizeof kUnits / sizeof kUnits[0])];
}

// A wide name from narrow bytes: converted in the code page in use, then
// each control character replaced by a special one.
inline std::vector<wchar_t> NameFromBytes(const uint8_t* bytes, size_t count) {
    std::vector<wchar_t> units(count + 1);
    int n = count ? MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<const char*>(bytes), static_cast<int>(count),
                                        units.data(), static_cast<int>(count))
                  : 0;
    units.resize(static_cast<size_t>(n > 0 ? n : 0));
    for (wchar_t& unit : units) {
        if (unit >= 1 && unit < 0x20) unit = Special(static_cast<uint8_t>(unit));
    }
    return units;
}

// The host's form of a name, as a host hands it out and the plug-in reads
// it back: WideCharToMultiByte with flags, MultiByteToWideChar of the bytes.
inline std::u16string HostFormOracle(const std::u16string& name, DWORD flags) {
    const wchar_t* units = reinterpret_cast<const wchar_t*>(name.c_str());
    const int bytes = WideCharToMultiByte(CP_ACP, flags, units, -1, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_ACP, flags, units, -1, &narrow[0], bytes, nullptr, nullptr);
    const size_t length = narrow.find('\0');
    narrow.resize(length == std::string::npos ? narrow.size() : length);
    std::u16string wide(narrow.size() + 1, u'\0');
    const int n = narrow.empty()
                      ? 0
                      : MultiByteToWideChar(CP_ACP, 0, narrow.data(), static_cast<int>(narrow.size()),
                                            reinterpret_cast<wchar_t*>(&wide[0]), static_cast<int>(wide.size()));
    wide.resize(static_cast<size_t>(n));
    return wide;
}

}  // namespace fuzz
