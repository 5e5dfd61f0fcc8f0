/*
 * Writes floats as plain decimal text and reads integers and floats back from text, without using
 * the locale. The formatter takes the shortest digits that give the same float again and lays them
 * out without an exponent. The parsers accept a text only as a whole, so a space or a trailing
 * character is an error, and they return either the value or a message in a TextResult. The float
 * parser checks the syntax itself and leaves only the conversion to std::from_chars.
 */
#include "kestrune/src/presets/number_text.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace kestrune::presets {

namespace {

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// Only `a` is folded to lower case, so `b` must already be lower case.
bool iequals_ascii(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (x != b[i]) return false;
    }
    return true;
}

// Returns 0 when `i` is at the end of the text, so callers need no check of their own.
std::size_t count_digits(std::string_view s, std::size_t i) noexcept {
    std::size_t n = 0;
    while (i + n < s.size() && is_digit(s[i + n])) ++n;
    return n;
}

}  // namespace

std::string format_preset_float(float x) {
    if (std::isnan(x)) return "nan";
    // Negative zero equals zero as well, so it is written as "0" and loses its sign.
    if (x == 0.0f) return "0";
    if (std::isinf(x)) return x > 0.0f ? "inf" : "-inf";
    // The shortest round-trip digits come from the scientific form; they are then laid out
    // positionally (the fixed form of to_chars may print every exact digit of large values).
    std::array<char, 64> buf{};
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), x, std::chars_format::scientific);
    const std::string_view sci(buf.data(), static_cast<std::size_t>(res.ptr - buf.data()));
    const std::size_t e_pos = sci.find('e');
    std::string digits;
    std::string out;
    std::size_t i = 0;
    if (sci[0] == '-') {
        out.push_back('-');
        i = 1;
    }
    // Drops the point and keeps the digits: 12.5 arrives as "1.25e+01" and becomes "125" with
    // exponent 1.
    for (; i < e_pos; ++i) {
        if (sci[i] != '.') digits.push_back(sci[i]);
    }
    int exp10 = 0;
    std::string_view exp_text = sci.substr(e_pos + 1);
    // from_chars does not accept a leading plus; left in, it would leave exp10 at 0.
    if (!exp_text.empty() && exp_text[0] == '+') exp_text.remove_prefix(1);
    std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exp10);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

    const int n = static_cast<int>(digits.size());
    // No digit falls after the point, so zeros fill up the whole number: 1500 has digits "15" and
    // exponent 3, which appends two zeros.
    if (exp10 >= n - 1) {
        out += digits;
        out.append(static_cast<std::size_t>(exp10 - (n - 1)), '0');
    } else if (exp10 >= 0) {
        // The point falls inside the digits: "125" with exponent 1 gives "12", a point and "5".
        out += digits.substr(0, static_cast<std::size_t>(exp10) + 1);
        out.push_back('.');
        out += digits.substr(static_cast<std::size_t>(exp10) + 1);
    } else {
        out += "0.";
        // For 0.05 the digit is "5" and the exponent -2, so one zero goes between the point and
        // the digit.
        out.append(static_cast<std::size_t>(-exp10 - 1), '0');
        out += digits;
    }
    return out;
}

TextResult<std::int32_t> parse_int_text(std::string_view text) {
    using R = TextResult<std::int32_t>;
    if (text.empty()) return R::fail("cannot parse integer from empty string");
    bool negative = false;
    if (text[0] == '+' || text[0] == '-') {
        negative = text[0] == '-';
        text.remove_prefix(1);
        if (text.empty()) return R::fail("invalid digit found in string");
    }
    // Digits are taken left to right: an overflow is reported before a later bad character.
    std::int64_t value = 0;
    for (const char c : text) {
        if (!is_digit(c)) return R::fail("invalid digit found in string");
        // Negative numbers are built downwards, so -2147483648 is reached without passing through
        // its positive counterpart, which does not fit. The range checks after each digit keep the
        // 64-bit value far from overflowing.
        value = value * 10 + (c - '0') * (negative ? -1 : 1);
        if (value > std::numeric_limits<std::int32_t>::max()) return R::fail("number too large to fit in target type");
        if (value < std::numeric_limits<std::int32_t>::min()) return R::fail("number too small to fit in target type");
    }
    return R::ok(static_cast<std::int32_t>(value));
}

TextResult<float> parse_float_text(std::string_view text) {
    using R = TextResult<float>;
    if (text.empty()) return R::fail("cannot parse float from empty string");
    const auto invalid = [] { return R::fail("invalid float literal"); };
    std::string_view s = text;
    bool negative = false;
    if (s[0] == '+' || s[0] == '-') {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    // The sign is taken off first and applied at the end, because from_chars refuses a plus. A
    // second sign, as in "+-1", fails the digit check.
    const float sign = negative ? -1.0f : 1.0f;
    if (iequals_ascii(s, "inf") || iequals_ascii(s, "infinity"))
        return R::ok(sign * std::numeric_limits<float>::infinity());
    if (iequals_ascii(s, "nan")) return R::ok(std::numeric_limits<float>::quiet_NaN());

    // The syntax is checked here; from_chars alone would also take "nan(...)" and the like.
    std::size_t i = 0;
    const std::size_t int_digits = count_digits(s, i);
    i += int_digits;
    std::size_t frac_digits = 0;
    if (i < s.size() && s[i] == '.') {
        ++i;
        frac_digits = count_digits(s, i);
        i += frac_digits;
    }
    // "5." and ".5" pass, a lone "." does not.
    if (int_digits + frac_digits == 0) return invalid();
    const std::size_t mantissa_end = i;
    std::int64_t exp10 = 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool exp_negative = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
            exp_negative = s[i] == '-';
            ++i;
        }
        const std::size_t exp_digits = count_digits(s, i);
        if (exp_digits == 0) return invalid();
        for (std::size_t k = 0; k < exp_digits; ++k) {
            // Later digits are still counted as read, but the value stops growing below 10^10.
            if (exp10 < 1'000'000'000) exp10 = exp10 * 10 + (s[i + k] - '0');  // saturates
        }
        if (exp_negative) exp10 = -exp10;
        i += exp_digits;
    }
    if (i != s.size()) return invalid();

    float value = 0.0f;
    const auto res = std::from_chars(s.data(), s.data() + s.size(), value);
    if (res.ec == std::errc{} && res.ptr == s.data() + s.size()) return R::ok(sign * value);
    if (res.ec != std::errc::result_out_of_range) return invalid();

    // Out of the float range: the decimal order of the first significant digit tells an
    // overflow (an infinity) from an underflow (a zero).
    std::int64_t order = 0;
    bool seen = false;
    // For "0.001" two zeros follow the point, so order becomes -2.
    for (std::size_t k = 0; k < mantissa_end && !seen; ++k) {
        if (s[k] == '.') continue;
        if (s[k] != '0')
            seen = true;
        else if (k > int_digits)
            --order;  // a zero after the point
    }
    // A mantissa of zeros stays zero however large the exponent is.
    if (!seen) return R::ok(sign * 0.0f);
    std::size_t leading_int_zeros = 0;
    while (leading_int_zeros < int_digits && s[leading_int_zeros] == '0') ++leading_int_zeros;
    // With a nonzero whole part, the order is its digit count without leading zeros: "0012" gives
    // 2.
    if (leading_int_zeros < int_digits) order = static_cast<std::int64_t>(int_digits - leading_int_zeros);
    // The value is already known to be out of range, so the sign of the sum is enough: "1e39"
    // gives 1 + 39, an infinity; "1e-60" gives 1 - 60, a zero.
    return R::ok(order + exp10 > 0 ? sign * std::numeric_limits<float>::infinity() : sign * 0.0f);
}

}  // namespace kestrune::presets
