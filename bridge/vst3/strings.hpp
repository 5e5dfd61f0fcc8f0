// Text conversions between our UTF-8 strings and the fixed-size UTF-16 and ASCII fields of
// the VST3 structures. Every copy truncates to the field and always terminates it.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "pluginterfaces/base/ftypes.h"

namespace bridge::vst3 {

// UTF-8 into a zero-terminated UTF-16 field of `capacity` units; malformed bytes become U+FFFD.
// Never splits a surrogate pair at the end of the field.
inline void copy_utf16(std::string_view text, Steinberg::char16* out, std::size_t capacity) noexcept {
    if (out == nullptr || capacity == 0) return;
    std::size_t n = 0;
    auto put = [&](char32_t c) -> bool {
        if (c >= 0x10000) {
            if (n + 2 >= capacity) return false;
            c -= 0x10000;
            out[n++] = static_cast<Steinberg::char16>(0xD800 + (c >> 10));
            out[n++] = static_cast<Steinberg::char16>(0xDC00 + (c & 0x3FF));
        } else {
            if (n + 1 >= capacity) return false;
            out[n++] = static_cast<Steinberg::char16>(c);
        }
        return true;
    };
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        char32_t c = 0xFFFD;
        std::size_t len = 1;
        if (b < 0x80) {
            c = b;
        } else if ((b >> 5) == 0x6 || (b >> 4) == 0xE || (b >> 3) == 0x1E) {
            len = (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : 4;
            c = b & (0x3F >> len);
            bool ok = i + len <= text.size();
            for (std::size_t k = 1; ok && k < len; ++k) {
                const auto cb = static_cast<unsigned char>(text[i + k]);
                ok = (cb >> 6) == 0x2;
                c = (c << 6) | (cb & 0x3F);
            }
            if (!ok || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
                c = 0xFFFD;
                len = 1;
            }
        }
        if (!put(c)) break;
        i += len;
    }
    out[n] = 0;
}

// A zero-terminated UTF-16 string (at most `capacity` units read) as UTF-8.
inline std::string to_utf8(const Steinberg::char16* text, std::size_t capacity) {
    std::string out;
    if (text == nullptr) return out;
    for (std::size_t i = 0; i < capacity && text[i] != 0; ++i) {
        char32_t c = static_cast<char16_t>(text[i]);
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < capacity) {
            const char32_t lo = static_cast<char16_t>(text[i + 1]);
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
                ++i;
            } else {
                c = 0xFFFD;
            }
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Into a zero-terminated 8-bit field of `capacity` bytes.
inline void copy_ascii(std::string_view text, Steinberg::char8* out, std::size_t capacity) noexcept {
    if (out == nullptr || capacity == 0) return;
    const std::size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
    std::memcpy(out, text.data(), n);
    std::memset(out + n, 0, capacity - n);
}

}  // namespace bridge::vst3
