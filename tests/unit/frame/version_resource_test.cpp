// What Windows shows in the plug-in file's properties: its version resource,
// read back from the built DLL as Explorer reads it.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace {

std::wstring PluginPath() {
    wchar_t self[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path(self, n);
    return path.substr(0, path.rfind(L'\\') + 1) + L"quillobrante.dll";
}

class VersionResource : public testing::Test {
protected:
    void SetUp() override {
        DWORD handle = 0;
        const DWORD size = GetFileVersionInfoSizeW(PluginPath().c_str(), &handle);
        ASSERT_GT(size, 0u) << "the DLL has no version resource";
        data_.resize(size);
        ASSERT_TRUE(GetFileVersionInfoW(PluginPath().c_str(), 0, size, data_.data()));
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
        {L"ProductVersion", L"Ver 0.001b"},
        {L"FileVersion", L"Ver 0.001b"},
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
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(data_.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));
}

// The release zip is named after the build's version: the file and product
// versions that Windows shows must be the same numbers.
TEST_F(VersionResource, CarriesTheReleaseVersion) {
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(data_.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    const DWORD high = MAKELONG(VERSION_MINOR, VERSION_MAJOR);
    const DWORD low = MAKELONG(0, VERSION_PATCH);
    EXPECT_EQ(fixed->dwFileVersionMS, high);
    EXPECT_EQ(fixed->dwFileVersionLS, low);
    EXPECT_EQ(fixed->dwProductVersionMS, high);
    EXPECT_EQ(fixed->dwProductVersionLS, low);
}

}  // namespace
