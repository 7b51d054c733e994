#pragma once

// The code pages and the case mapping of the stand-in platform, as tables
// written under Wine by the platform dump program (fuzz/wine/): the bytes of
// 1252 and 932 as UTF-16, every unit in each code page with and without best
// fit, and the upper case of every unit that an ordinal comparison without
// regard to case uses.

namespace platform {

// Reads the tables from folder (or from QUILLO_FUZZ_TABLES, or the build's
// folder of them, when folder is null); false, with a message on stderr,
// when they are not there.
bool LoadCodePages(const char* folder = nullptr);

// The code page that CP_ACP stands for: 1252 or 932.
void UseCodePage(unsigned codePage);
unsigned CodePage();

// The unit that CompareStringOrdinal compares a unit as, without regard to
// case.
wchar_t UpperCase(wchar_t unit);

}  // namespace platform
