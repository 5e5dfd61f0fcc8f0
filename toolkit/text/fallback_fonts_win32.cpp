#include <windows.h>

#include "toolkit/text/fallback_fonts.hpp"

namespace quorle::toolkit {

namespace {

// Fonts of a standard Windows 10/11 installation, general text first, then symbols (arrows,
// braille, dingbats), emoji and the scripts Segoe UI lacks. Windows matches file names without
// regard to case.
constexpr const wchar_t* kFallbackFonts[] = {
    L"segoeui.ttf",   // Segoe UI: Latin, Greek, Cyrillic, Arabic, Hebrew, Armenian, Georgian
    L"seguisym.ttf",  // Segoe UI Symbol: arrows, math, braille, dingbats, technical symbols
    L"seguiemj.ttf",  // Segoe UI Emoji
    L"arial.ttf",    L"tahoma.ttf",
    L"Nirmala.ttf",   // Indic scripts
    L"LeelawUI.ttf",  // Thai, Lao, Khmer
    L"msyh.ttc",      // Microsoft YaHei: Chinese (simplified) and the CJK symbols
    L"YuGothR.ttc",   // Yu Gothic: Japanese
    L"malgun.ttf",    // Malgun Gothic: Korean
    L"msjh.ttc",      // Microsoft JhengHei: Chinese (traditional)
    L"ebrima.ttf",    // Ebrima: N'Ko, Tifinagh, Vai and other African scripts
    L"seguihis.ttf",  // Segoe UI Historic
};

std::string utf8(const std::wstring& wide) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? std::size_t(n) : 0, '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::vector<std::string> installed_fallback_fonts() {
    std::vector<std::string> files;
    wchar_t windows[MAX_PATH];
    const UINT n = GetWindowsDirectoryW(windows, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return files;
    const std::wstring folder = std::wstring(windows, n) + L"\\Fonts\\";
    for (const wchar_t* name : kFallbackFonts) {
        const std::wstring path = folder + name;
        if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) files.push_back(utf8(path));
    }
    return files;
}

}  // namespace

std::vector<std::string> fallback_font_files(char32_t) {
    // The list is read once: fonts installed while the editor runs are seen on the next load.
    static const std::vector<std::string> files = installed_fallback_fonts();
    return files;
}

}  // namespace quorle::toolkit
