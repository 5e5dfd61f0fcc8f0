// Locale-free number texts of the preset format: the shortest positional float text, and the
// integer and float readers with their error messages. Nothing here looks at the C locale.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kestrune/src/presets/text_result.hpp"

namespace kestrune::presets {

// "nan", "inf", "-inf", "0" for either zero, else the shortest decimal that reads back as x,
// without exponent or trailing zeros (0.0000001, 20000, 340282350000000000000000000000000000000).
std::string format_preset_float(float x);

// Optional "+" or "-", then decimal digits, fitting 32 bits. Errors: "cannot parse integer from
// empty string", "invalid digit found in string", "number too large to fit in target type",
// "number too small to fit in target type".
TextResult<std::int32_t> parse_int_text(std::string_view text);

// Optional sign, then digits with an optional point (digits on at least one side) and an
// optional exponent, or inf / infinity / nan in any case. Nearest float; beyond the float range
// an infinity, below it a zero. Errors: "cannot parse float from empty string",
// "invalid float literal".
TextResult<float> parse_float_text(std::string_view text);

}  // namespace kestrune::presets
