// Locale-free number formatting and parsing shared by the parameter value texts.
// Everything goes through std::to_chars / std::from_chars: the host's locale never
// changes a decimal point.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace bridge::params {

// The value with `decimals` fixed decimals; a value that rounds to zero prints as a positive
// zero ("0.00", never "-0.00"). Non-finite values print as "nan", "inf" or "-inf".
std::string format_fixed(double value, int decimals);
// The shortest text that reads back as the same float.
std::string format_shortest(float value);

// A decimal number with optional sign, fraction and exponent, and nothing else.
// Leading "+" is accepted. Non-finite results ("nan", "inf", overflow) give none.
std::optional<double> parse_number(std::string_view text);
std::optional<std::int64_t> parse_integer(std::string_view text);

// ASCII white space trimming (what hosts put around typed values).
std::string_view trim(std::string_view text);
std::string_view trim_end(std::string_view text);
bool iequals(std::string_view a, std::string_view b);
bool iends_with(std::string_view text, std::string_view suffix);

}  // namespace bridge::params
