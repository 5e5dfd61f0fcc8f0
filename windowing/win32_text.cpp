/*
 * Both conversions call the system twice: first with no buffer to measure the result, then to fill
 * a string of exactly that length. Empty input, input too long for the int lengths of these calls,
 * and a failed measurement all give an empty string.
 */
#include "windowing/win32_text.hpp"

#include <windows.h>

#include <climits>

namespace quorle::windowing {

std::wstring utf16_of_utf8(std::string_view utf8) {
    if (utf8.empty() || utf8.size() > static_cast<std::size_t>(INT_MAX)) return {};
    const int in = static_cast<int>(utf8.size());
    // No MB_ERR_INVALID_CHARS: malformed sequences are replaced, not refused.
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), in, nullptr, 0);
    if (n <= 0) return {};
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), in, out.data(), n);
    return out;
}

std::string utf8_of_utf16(std::wstring_view utf16) {
    // One UTF-16 unit makes at most three UTF-8 bytes (a surrogate pair makes four from two), so
    // this limit keeps the output length within an int.
    if (utf16.empty() || utf16.size() > static_cast<std::size_t>(INT_MAX / 3)) return {};
    // Unpaired surrogates become U+FFFD here, whatever the system's converter would make of them.
    std::wstring units(utf16);
    for (std::size_t i = 0; i < units.size(); ++i) {
        const bool high = units[i] >= 0xd800 && units[i] <= 0xdbff;
        const bool low = units[i] >= 0xdc00 && units[i] <= 0xdfff;
        if (high && i + 1 < units.size() && units[i + 1] >= 0xdc00 && units[i + 1] <= 0xdfff) {
            // Steps over the low half, which the next turn would otherwise take for unpaired: d83d
            // de00 stays whole, while d83d 0041 becomes fffd 0041.
            ++i;
        } else if (high || low) {
            units[i] = 0xfffd;
        }
    }
    const int in = static_cast<int>(units.size());
    const int n = WideCharToMultiByte(CP_UTF8, 0, units.data(), in, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, units.data(), in, out.data(), n, nullptr, nullptr);
    return out;
}

}  // namespace quorle::windowing
