// Quorle's DLL as Windows describes it (Explorer's Details tab, installers): the version
// resource of Quorle.clap and of the bundle's copy, read with the calls Explorer uses.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>
#include "quorle_test_paths.hpp"

namespace quorle::test {
namespace {

// The paths are ASCII (the build folder reached through drive Z:).
std::wstring widen(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

std::vector<unsigned char> version_block(const std::string& path) {
    const std::wstring file = widen(path);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
    if (size == 0) return {};
    std::vector<unsigned char> block(size);
    if (!GetFileVersionInfoW(file.c_str(), 0, size, block.data())) return {};
    return block;
}

// The value of one StringFileInfo entry in the block's first translation; "<missing>" when absent.
std::string string_entry(std::vector<unsigned char>& block, const std::wstring& name) {
    struct Translation {
        WORD language, code_page;
    };
    Translation* translations = nullptr;
    UINT bytes = 0;
    if (!VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations), &bytes) ||
        bytes < sizeof(Translation))
        return "<missing>";
    auto hex4 = [](WORD w) {
        std::wstring out;
        for (int shift = 12; shift >= 0; shift -= 4) out += L"0123456789abcdef"[(w >> shift) & 0xF];
        return out;
    };
    const std::wstring key =
        L"\\StringFileInfo\\" + hex4(translations[0].language) + hex4(translations[0].code_page) + L"\\";
    wchar_t* value = nullptr;
    UINT chars = 0;
    if (!VerQueryValueW(block.data(), (key + name).c_str(), reinterpret_cast<void**>(&value), &chars) || !value)
        return "<missing>";
    std::string out;
    for (UINT i = 0; i < chars && value[i] != 0; ++i) out += static_cast<char>(value[i] < 128 ? value[i] : '?');
    return out;
}

TEST(DllVersionResource, NamesProductVendorAndVersion) {
    for (const std::string& path :
         {std::string(QUORLE_CLAP_PATH), std::string(QUORLE_VST3_BUNDLE_PATH) + "/Contents/x86_64-win/Quorle.vst3"}) {
        SCOPED_TRACE(path);
        auto block = version_block(path);
        ASSERT_FALSE(block.empty()) << "no version resource";

        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT bytes = 0;
        ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &bytes));
        ASSERT_GE(bytes, sizeof(VS_FIXEDFILEINFO));
        EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
        // 0.1.0.0: major and minor in the high double word, patch and build in the low one.
        constexpr DWORD kMajorMinor = (0u << 16) | 1u, kPatchBuild = (0u << 16) | 0u;
        EXPECT_EQ(fixed->dwFileVersionMS, kMajorMinor);
        EXPECT_EQ(fixed->dwFileVersionLS, kPatchBuild);
        EXPECT_EQ(fixed->dwProductVersionMS, kMajorMinor);
        EXPECT_EQ(fixed->dwProductVersionLS, kPatchBuild);
        EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));
        EXPECT_EQ(fixed->dwFileFlags & fixed->dwFileFlagsMask & (VS_FF_DEBUG | VS_FF_PRERELEASE), 0u);

        struct Entry {
            const wchar_t* name;
            const char* value;
        };
        const Entry entries[] = {
            {L"ProductName", "Quorle"},
            {L"CompanyName", "Brenholt"},
            {L"FileVersion", "0.1.0"},
            {L"ProductVersion", "0.1.0"},
            {L"FileDescription", "Quorle: Tonewheel organ with a rotary speaker and an effects rack"},
        };
        for (const auto& e : entries) {
            EXPECT_EQ(string_entry(block, e.name), e.value) << std::string(e.name, e.name + wcslen(e.name));
        }
    }
}

}  // namespace
}  // namespace quorle::test
