// The path rules (shellmenu/path_rules.cpp): a path cut at any separator
// gets the same answer as the whole path, and each component's answer is
// that of a device and climb rule written apart from the plug-in's.

#include <vector>

#include "fake_files.h"
#include "fuzz_support.h"
#include "path_rules.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::Start();
    return 0;
}

namespace {

bool IsSeparator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

// A component that leaves its folder or opens a device, judged apart.
bool LeavesOracle(const wchar_t* units, size_t length) {
    const std::u16string text(reinterpret_cast<const char16_t*>(units), length);
    return platform::WithoutEndingDotsAndSpacesOracle(text).empty() ||
           platform::IsDeviceNameOracle(text.data(), text.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    fuzz::UseCodePageOf(data[0]);
    // Bytes as the host's text, so that separators, dots and names come in
    // a step; the special characters through control bytes.
    const std::vector<wchar_t> path = fuzz::NameFromBytes(data + 1, size - 1);
    const wchar_t* p = path.data();
    const size_t n = path.size();

    const bool stays = StaysInItsFolders(p, n);
    bool staysOracle = true;
    size_t start = 0;
    for (size_t i = 0; i <= n; ++i) {
        if (i < n && !IsSeparator(p[i])) continue;
        if (i > start && LeavesOracle(p + start, i - start)) staysOracle = false;
        start = i + 1;
    }
    fuzz::Check(stays == staysOracle, "StaysInItsFolders differs from the device and climb rule");

    const size_t root = RootLength(p, n);
    const bool written = IsWrittenAsNames(p, n);
    const bool pattern = HasPattern(p, n);
    fuzz::Check(root == 0 || StartsAsADriveOrShare(p, n), "a root that does not start as a drive or share");
    for (size_t i = 0; i < n; ++i) {
        if (!IsSeparator(p[i])) continue;
        fuzz::Check(stays == (StaysInItsFolders(p, i) && StaysInItsFolders(p + i + 1, n - i - 1)),
                    "StaysInItsFolders of a path cut at a separator differs from the whole's");
        fuzz::Check(pattern == (HasPattern(p, i) || HasPattern(p + i + 1, n - i - 1)),
                    "HasPattern of a path cut at a separator differs from the whole's");
        // Names after the root, separated by backslashes only.
        if (p[i] == L'\\' && i + 1 >= root && RootLength(p + i + 1, n - i - 1) == 0) {
            const size_t rest = n - i - 1;
            fuzz::Check(written == (IsWrittenAsNames(p, i + 1) && IsWrittenAsNames(p + i + 1, rest)),
                        "IsWrittenAsNames of a path cut at a backslash differs from the whole's");
        }
    }
    for (size_t i = 0; i < n; ++i) {
        if (IsPatternCharacter(p[i])) fuzz::Check(!IsWrittenAsAName(p, n), "a name written with a pattern");
    }
    const size_t kept = WithoutEndingDotsAndSpaces(p, n);
    fuzz::Check(kept <= n && (kept == 0 || (p[kept - 1] != L'.' && p[kept - 1] != L' ')),
                "a name still ends with a dot or a space");
    return 0;
}
