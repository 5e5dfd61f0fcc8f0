/*
 * Changes the case of UTF-8 text by decoding it to code points, mapping each through sorted tables
 * and encoding the result into a new string, since a mapping can change the length. Lower and
 * upper case share that path and differ in their tables. Only the capital sigma depends on its
 * neighbours, which the decoded text lets the code inspect in both directions.
 */
#include "pallidor/src/shell/unicode_case.hpp"

#include <algorithm>
#include <span>
#include <vector>

#include "kestrune/src/presets/unicode_text.hpp"
#include "pallidor/src/shell/unicode_case_table.hpp"

namespace quorle::pallidor::shell {

namespace {

using namespace unicode_case;

constexpr char32_t kCapitalSigma = 0x03A3;
constexpr char32_t kSmallSigma = 0x03C3;
constexpr char32_t kFinalSigma = 0x03C2;

// Decodes UTF-8 that utf8_repaired has made valid.
std::vector<char32_t> decode(std::string_view utf8) {
    // The repair must come first: the loop below reads continuation bytes without a bounds check.
    const std::string valid = kestrune::presets::utf8_repaired(utf8);
    std::vector<char32_t> out;
    // A code point takes at least one byte, so the byte count is enough room.
    out.reserve(valid.size());
    for (std::size_t i = 0; i < valid.size();) {
        const auto b0 = static_cast<unsigned char>(valid[i]);
        const std::size_t len = b0 < 0x80 ? 1 : b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : 2;
        char32_t c = len == 1 ? b0 : b0 & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
        // Each continuation byte adds six bits: 0xC3 0x9F gives 3, then 3 * 64 + 31 = 223, which
        // is U+00DF.
        for (std::size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(valid[i + k]) & 0x3F);
        out.push_back(c);
        i += len;
    }
    return out;
}

// The inverse of decode, choosing the shortest form: U+03C3 becomes 0xCF 0x83.
void encode(char32_t c, std::string& out) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

bool in_ranges(std::span<const CodeRange> ranges, char32_t c) {
    // Finds the first range that starts after `c`; the one before it is the only candidate. This
    // needs sorted ranges that do not overlap, and the begin() test keeps std::prev valid.
    const auto it =
        std::upper_bound(ranges.begin(), ranges.end(), c, [](char32_t v, const CodeRange& r) { return v < r.first; });
    return it != ranges.begin() && c <= std::prev(it)->last;
}

// Appends the full mapping of c (c itself when the tables hold none).
void append_mapped(std::span<const CaseEntry> single, std::span<const CaseEntryMulti> multi, char32_t c,
                   std::string& out) {
    // Binary search, so the tables must stay sorted by `from`. The single table is asked first and
    // would win if both held `c`.
    const auto s =
        std::lower_bound(single.begin(), single.end(), c, [](const CaseEntry& e, char32_t v) { return e.from < v; });
    if (s != single.end() && s->from == c) {
        encode(s->to, out);
        return;
    }
    const auto m =
        std::lower_bound(multi.begin(), multi.end(), c, [](const CaseEntryMulti& e, char32_t v) { return e.from < v; });
    if (m != multi.end() && m->from == c) {
        // Only `count` entries of `to` are meaningful; the rest must not be encoded.
        for (std::uint8_t k = 0; k < m->count; ++k) encode(m->to[k], out);
        return;
    }
    encode(c, out);
}

// Final_Sigma: a cased letter before it and none after it, case-ignorable characters skipped.
bool is_final_sigma(const std::vector<char32_t>& text, std::size_t i) {
    std::size_t j = i;
    bool cased_before = false;
    while (j > 0) {
        // The nearest character that is not case-ignorable decides; reaching the start of the text
        // leaves cased_before false.
        const char32_t c = text[--j];
        if (in_ranges(case_ignorable(), c)) continue;
        cased_before = in_ranges(cased_stop(), c);
        break;
    }
    if (!cased_before) return false;
    for (std::size_t k = i + 1; k < text.size(); ++k) {
        const char32_t c = text[k];
        if (in_ranges(case_ignorable(), c)) continue;
        return !in_ranges(cased_stop(), c);
    }
    // Only ignorable characters, or nothing, follow, so the sigma ends the word. In "ΣΟΣ" the
    // first sigma has no letter before it and becomes "σ", the last becomes "ς".
    return true;
}

}  // namespace

std::string to_lower_full(std::string_view utf8) {
    const std::vector<char32_t> text = decode(utf8);
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Handled before the tables, which map one code point at a time and cannot see its
        // neighbours.
        if (text[i] == kCapitalSigma) {
            encode(is_final_sigma(text, i) ? kFinalSigma : kSmallSigma, out);
        } else {
            append_mapped(lower_single(), lower_multi(), text[i], out);
        }
    }
    return out;
}

std::string to_upper_full(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    // No mapping here looks at context, so the code points are handled one by one.
    for (const char32_t c : decode(utf8)) append_mapped(upper_single(), upper_multi(), c, out);
    return out;
}

}  // namespace quorle::pallidor::shell
