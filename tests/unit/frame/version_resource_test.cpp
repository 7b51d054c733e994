// What Windows shows in the properties of the plug-in file and of the menu
// server: their version resources, read back from the built files as
// Explorer reads them.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "build_version.h"

namespace {

// A built file beside the test program.
std::wstring BuiltPath(const wchar_t* name) {
    wchar_t self[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path(self, n);
    return path.substr(0, path.rfind(L'\\') + 1) + name;
}

std::wstring Widened(const char* text) {
    return std::wstring(text, text + lstrlenA(text));
}

// At its release tag a build's version texts are the information record's;
// any other build names itself after them, as the release zip's name does.
std::wstring VersionText() {
    return BUILD_IS_RELEASE ? L"Ver 0.001b" : L"Ver 0.001b (" + Widened(BUILD_VERSION) + L")";
}

class VersionResource : public testing::Test {
protected:
    void SetUp() override { Read(L"quillobrante.dll"); }

    void Read(const wchar_t* name) {
        data_.clear();
        block_.clear();
        DWORD handle = 0;
        const DWORD size = GetFileVersionInfoSizeW(BuiltPath(name).c_str(), &handle);
        ASSERT_GT(size, 0u) << "no version resource";
        data_.resize(size);
        ASSERT_TRUE(GetFileVersionInfoW(BuiltPath(name).c_str(), 0, size, data_.data()));
        struct Translation {
            WORD language;
            WORD codePage;
        }* translation = nullptr;
        UINT length = 0;
        ASSERT_TRUE(VerQueryValueW(data_.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                                   &length));
        ASSERT_GE(length, sizeof(Translation));
        wchar_t block[64];
        wsprintfW(block, L"\\StringFileInfo\\%04x%04x\\", translation->language, translation->codePage);
        block_ = block;
    }

    VS_FIXEDFILEINFO* Fixed() {
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT length = 0;
        if (!VerQueryValueW(data_.data(), L"\\", reinterpret_cast<void**>(&fixed), &length)) return nullptr;
        return fixed;
    }

    std::wstring Value(const wchar_t* name) {
        wchar_t* value = nullptr;
        UINT length = 0;
        if (!VerQueryValueW(data_.data(), (block_ + name).c_str(), reinterpret_cast<void**>(&value), &length)) {
            return L"(missing)";
        }
        return value;
    }

    std::vector<unsigned char> data_;
    std::wstring block_;
};

TEST_F(VersionResource, NamesThePlugInAsItsInformationRecordDoes) {
    const struct {
        const wchar_t* name;
        std::wstring expected;
    } rows[] = {
        {L"ProductName", L"Quillobrante+"},
        {L"ProductVersion", VersionText()},
        {L"FileVersion", VersionText()},
        {L"FileDescription",
         L"\x6DFB\x4ED8\x30D5\x30A1\x30A4\x30EB\x306E\x53F3\x30AF\x30EA\x30C3\x30AF"
         L"\x30E1\x30CB\x30E5\x30FC\x62E1\x5F35"},
        {L"OriginalFilename", L"quillobrante.dll"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(Value(row.name), row.expected) << std::string(row.name, row.name + lstrlenW(row.name));
    }
}

TEST_F(VersionResource, IsADllForWindows) {
    VS_FIXEDFILEINFO* fixed = Fixed();
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));
}

// The release zip is named after the build's version: the file and product
// versions that Windows shows must be the same numbers, in the DLL and in the
// menu server, and a build that is not the release says so in both.
TEST_F(VersionResource, CarriesTheReleaseVersionAndWhichBuildThisIs) {
    const struct {
        const wchar_t* file;
        DWORD type;
        const wchar_t* original;
    } rows[] = {
        {L"quillobrante.dll", VFT_DLL, L"quillobrante.dll"},
        {L"quillobrante64.exe", VFT_APP, L"quillobrante64.exe"},
    };
    const DWORD high = MAKELONG(VERSION_MINOR, VERSION_MAJOR);
    const DWORD low = MAKELONG(0, VERSION_PATCH);
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.file, row.file + lstrlenW(row.file)));
        Read(row.file);
        VS_FIXEDFILEINFO* fixed = Fixed();
        ASSERT_NE(fixed, nullptr);
        EXPECT_EQ(fixed->dwFileType, row.type);
        EXPECT_EQ(fixed->dwFileVersionMS, high);
        EXPECT_EQ(fixed->dwFileVersionLS, low);
        EXPECT_EQ(fixed->dwProductVersionMS, high);
        EXPECT_EQ(fixed->dwProductVersionLS, low);
        EXPECT_EQ((fixed->dwFileFlags & VS_FF_PRERELEASE) != 0, !BUILD_IS_RELEASE);
        EXPECT_EQ(Value(L"FileVersion"), VersionText());
        EXPECT_EQ(Value(L"ProductVersion"), VersionText());
        EXPECT_EQ(Value(L"OriginalFilename"), row.original);
        EXPECT_EQ(Value(L"ProductName"), L"Quillobrante+");
    }
}

}  // namespace
