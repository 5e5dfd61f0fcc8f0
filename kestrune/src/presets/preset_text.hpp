// The preset text: a whole sound as short, hand-editable UTF-8 lines ("key = value"), written
// from a PresetSettings record and read back into one. The reader stops at the first error and
// returns its message; it tolerates comments ("#" to the end of a line), blank lines, white
// space around keys and values, CR LF line ends, keys in any order, unknown keys and, for most
// effect keys, missing keys. GUI thread; pure text in, text out (the clipboard is the caller's).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kestrune/src/params/fx.hpp"
#include "kestrune/src/params/fx_settings.hpp"
#include "kestrune/src/presets/factory_preset.hpp"
#include "kestrune/src/presets/number_text.hpp"
#include "kestrune/src/presets/text_result.hpp"

namespace kestrune::presets {

inline constexpr std::string_view kPresetHeader = "quorle-preset v1";
inline constexpr std::size_t kPresetTextLineCount = 87;  // header, 28 organ lines, 58 effect lines

// ---- Writing ------------------------------------------------------------------------------

// The header line and 86 setting lines "key = value", each ended by a line feed.
std::string write_preset_text(const PresetSettings& settings);

// The 58 effect lines in FxSettings order. Enumeration indices outside their table are
// written as the table's first value.
void write_fx_section(std::string& out, const params::FxSettings& fx);

// One "key = value" line per value form.
void write_preset_line(std::string& out, std::string_view key, std::int32_t value);
void write_preset_line(std::string& out, std::string_view key, bool value);
void write_preset_line(std::string& out, std::string_view key, float value);
void write_preset_line(std::string& out, std::string_view key, params::FxLfoShape value);

// ---- Reading ------------------------------------------------------------------------------

using PresetMap = std::unordered_map<std::string, std::string>;

// The whole text (as taken from the clipboard) to a record, or the first error's message.
// Invalid UTF-8 sequences read as U+FFFD.
TextResult<PresetSettings> read_preset_text(std::string_view text);

// Every line after the header as key -> value (a later key replaces an earlier one), or
// "line {n}: expected `key = value`" for the first line that is not blank, not a comment and
// holds no "=".
TextResult<PresetMap> parse_preset_lines(std::string_view text);

// The value text of `key`, or "missing key: {key}".
TextResult<std::string> preset_value(const PresetMap& map, std::string_view key);
TextResult<std::int32_t> preset_int(const PresetMap& map, std::string_view key);
TextResult<bool> preset_bool(const PresetMap& map, std::string_view key);
TextResult<float> preset_float(const PresetMap& map, std::string_view key);

// Enumerations: the value's preset-text name or its parameter name, with letter case.
TextResult<params::DistShape> preset_dist_shape(const PresetMap& map);
TextResult<params::FxLfoShape> preset_lfo_shape(const PresetMap& map, std::string_view key);
TextResult<params::DelayType> preset_delay_type(const PresetMap& map);
TextResult<params::ReverbType> preset_reverb_type(const PresetMap& map);
TextResult<params::FilterMode> preset_fxfilter_mode(const PresetMap& map);
TextResult<params::RotarySpeed> preset_rotary_speed(const PresetMap& map);

// The keys stem1 .. stem{count} as levels 0..8; "{key}: {value} is outside 0 to 8" otherwise.
TextResult<std::vector<std::uint8_t>> read_drawbar_keys(const PresetMap& map, std::string_view stem, std::size_t count);

// The effect keys, one per stored row of the effect tables: required ones must be present, absent optional ones take their defaults
// (the "Init" values, except rotary_mix, which defaults to 0).
TextResult<params::FxSettings> read_fx_section(const PresetMap& map);

}  // namespace kestrune::presets
