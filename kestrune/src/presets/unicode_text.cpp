/*
 * Repairs UTF-8 and trims Unicode white space. utf8_repaired walks forward with valid_sequence,
 * copying good sequences and replacing bad ones. trim_unicode instead trusts its input: it takes
 * lengths from lead bytes through sequence_length and decodes without validation, so unchecked
 * text should go through utf8_repaired first.
 */
#include "kestrune/src/presets/unicode_text.hpp"

#include <cstdint>

namespace kestrune::presets {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

bool is_continuation(unsigned char b) noexcept { return (b & 0xC0) == 0x80; }

// Length of the valid sequence starting at text[i], or 0 with `bad` set to the number of bytes
// that form the maximal invalid subpart (at least 1).
std::size_t valid_sequence(std::string_view text, std::size_t i, std::size_t& bad) noexcept {
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80) return 1;
    std::size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        if (b0 == 0xE0) lo = 0xA0;  // no overlong forms
        if (b0 == 0xED) hi = 0x9F;  // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    } else {
        bad = 1;
        return 0;
    }
    std::size_t n = 1;
    // Stops at the first byte that cannot continue the sequence and leaves it for the next call.
    // E2 82 41 gives bad = 2, so one replacement is written and the "A" is kept.
    for (; n < len; ++n) {
        if (i + n >= text.size()) break;
        const auto b = static_cast<unsigned char>(text[i + n]);
        if (n == 1 ? (b < lo || b > hi) : !is_continuation(b)) break;
    }
    if (n == len) return len;
    bad = n;
    return 0;
}

// Decodes valid UTF-8 starting at text[i] (the caller guarantees validity).
char32_t decode_at(std::string_view text, std::size_t i, std::size_t len) noexcept {
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (len == 1) return b0;
    // Keeps the payload bits of the lead byte, then adds six bits per continuation byte: E3 80 80
    // goes 0x3, 0xC0, 0x3000.
    char32_t c = b0 & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
    for (std::size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    return c;
}

// Meant for lead bytes only; a continuation byte would be reported as 2.
std::size_t sequence_length(unsigned char b0) noexcept {
    if (b0 < 0x80) return 1;
    if (b0 >= 0xF0) return 4;
    if (b0 >= 0xE0) return 3;
    return 2;
}

}  // namespace

std::string utf8_repaired(std::string_view text) {
    std::string out;
    // Exact for valid text. Repair can outgrow it, since one bad byte becomes three.
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t bad = 0;
        const std::size_t len = valid_sequence(text, i, bad);
        if (len > 0) {
            out.append(text.substr(i, len));
            i += len;
        } else {
            out.append(kReplacement);
            // At least 1, so the loop always advances.
            i += bad;
        }
    }
    return out;
}

bool is_unicode_white_space(char32_t c) noexcept {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim_unicode(std::string_view text) noexcept {
    while (!text.empty()) {
        const std::size_t len = sequence_length(static_cast<unsigned char>(text.front()));
        // The length check keeps decode_at from reading past the end.
        if (len > text.size() || !is_unicode_white_space(decode_at(text, 0, len))) break;
        text.remove_prefix(len);
    }
    while (!text.empty()) {
        std::size_t start = text.size() - 1;
        // Steps back over continuation bytes to the lead byte, at most three, as no sequence is
        // longer than four bytes.
        while (start > 0 && text.size() - start < 4 && is_continuation(static_cast<unsigned char>(text[start])))
            --start;
        const std::size_t len = text.size() - start;
        if (sequence_length(static_cast<unsigned char>(text[start])) != len) break;
        if (!is_unicode_white_space(decode_at(text, start, len))) break;
        text.remove_suffix(len);
    }
    return text;
}

}  // namespace kestrune::presets
