#include "kestrune/src/params/fx.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "bridge/params/value_text.hpp"

namespace kestrune::params {

using bridge::params::entry;
using bridge::params::FloatParamOptions;
using bridge::params::FloatRange;
using bridge::params::IntParamOptions;
using bridge::params::IntRange;
using bridge::params::ParamEntry;
using bridge::params::ParamFlags;
using bridge::params::SmoothingStyle;
namespace text = bridge::params;

const char* fx_kind_name(FxKind kind) noexcept {
#define KFX_KIND_NAME(Kind, group, Type, TABLE) #Kind,
    static constexpr const char* kNames[] = {KESTRUNE_FX_TABLES(KFX_KIND_NAME)};
#undef KFX_KIND_NAME
    const auto i = static_cast<std::size_t>(kind);
    return i < std::size(kNames) ? kNames[i] : "";
}

std::vector<EnumVariant> enum_variants(std::span<const EnumText> texts) {
    std::vector<EnumVariant> out;
    out.reserve(texts.size());
    for (const auto& t : texts) out.push_back({std::string(t.name), std::string(t.id)});
    return out;
}

// ---- Value texts --------------------------------------------------------------------------

std::string two_decimals_text(float value) { return text::format_fixed(value, 2); }
std::string three_decimals_text(float value) { return text::format_fixed(value, 3); }

std::string frequency_text(float hz) {
    const double rounded = std::round(static_cast<double>(hz));
    if (rounded < 1000.0) return text::format_fixed(rounded, 0) + " Hz";
    return text::format_fixed(static_cast<double>(hz) / 1000.0, 1) + " kHz";
}

std::optional<int> parse_note_name(std::string_view t) {
    t = text::trim(t);
    if (t.empty()) return std::nullopt;
    static constexpr int kPitchClass[] = {9, 11, 0, 2, 4, 5, 7};  // A..G
    char letter = t.front();
    if (letter >= 'a' && letter <= 'g') letter = static_cast<char>(letter - 'a' + 'A');
    if (letter < 'A' || letter > 'G') return std::nullopt;
    int pitch = kPitchClass[letter - 'A'];
    t.remove_prefix(1);
    if (!t.empty() && t.front() == '#') {
        ++pitch;
        t.remove_prefix(1);
    } else if (!t.empty() && t.front() == 'b') {
        --pitch;
        t.remove_prefix(1);
    }
    const auto octave = text::parse_integer(t);
    if (!octave || *octave < -2 || *octave > 9) return std::nullopt;
    return static_cast<int>((*octave + 1) * 12) + pitch;
}

namespace {

constexpr double kA4Hz = 440.0;
constexpr int kA4Note = 69;

std::optional<float> note_frequency_from_text(std::string_view t) {
    std::string_view note_text = t;
    double cents = 0.0;
    if (const auto comma = t.find(','); comma != std::string_view::npos) {
        note_text = t.substr(0, comma);
        const auto c = text::parse_number(text::trim(t.substr(comma + 1)));
        if (!c) return std::nullopt;
        cents = *c;
    }
    const auto note = parse_note_name(note_text);
    if (!note) return std::nullopt;
    const double hz = kA4Hz * std::exp2((*note - kA4Note) / 12.0) * std::exp2(cents / 1200.0);
    if (!std::isfinite(hz)) return std::nullopt;
    return static_cast<float>(hz);
}

bool is_freq_suffix_char(char c) {
    switch (c) {
        case ' ':
        case '\t':
        case 'k':
        case 'K':
        case 'h':
        case 'H':
        case 'z':
        case 'Z':
            return true;
        default:
            return false;
    }
}

}  // namespace

std::optional<float> frequency_from_text(std::string_view t) {
    if (auto hz = note_frequency_from_text(t)) return hz;
    t = text::trim(t);
    std::size_t end = t.size();
    while (end > 0 && is_freq_suffix_char(t[end - 1])) --end;
    const std::string_view number = t.substr(0, end);
    std::string_view suffix = text::trim(t.substr(end));
    // "2k" and "2 kHz" both mean kilohertz.
    const bool kilo = !suffix.empty() && (suffix.front() == 'k' || suffix.front() == 'K');
    const auto v = text::parse_number(number);
    if (!v) return std::nullopt;
    const double hz = kilo ? *v * 1000.0 : *v;
    if (!std::isfinite(hz) || !std::isfinite(static_cast<float>(hz))) return std::nullopt;
    return static_cast<float>(hz);
}

ValueToText off_value_to_text(float off, float min, ValueToText inner) {
    return [off, min, inner = std::move(inner)](float x) -> std::string {
        const bool is_off = off <= min ? x <= off : x >= off;
        return is_off ? std::string("Off") : inner(x);
    };
}

TextToValue off_text_to_value(float off, TextToValue inner) {
    return [off, inner = std::move(inner)](std::string_view t) -> std::optional<float> {
        if (text::iequals(text::trim(t), "off")) return off;
        return inner(t);
    };
}

std::string seconds_to_ms_text(float seconds) { return text::format_fixed(static_cast<double>(seconds) * 1000.0, 0); }

std::optional<float> ms_text_to_value(std::string_view t) {
    t = text::trim_end(t);
    while (text::iends_with(t, "ms")) t = t.substr(0, t.size() - 2);
    const auto ms = text::parse_number(text::trim(t));
    if (!ms) return std::nullopt;
    const auto seconds = static_cast<float>(*ms / 1000.0);
    if (!std::isfinite(seconds)) return std::nullopt;
    return seconds;
}

// ---- Builders -----------------------------------------------------------------------------

namespace {

FloatParamOptions smoothed(float ms, std::string unit, ValueToText to_text = two_decimals_text) {
    FloatParamOptions o;
    o.smoothing = SmoothingStyle::Linear;
    o.smoothing_ms = ms;
    o.unit = std::move(unit);
    o.to_text = std::move(to_text);
    return o;
}

FloatParam unit_float(std::string name, float def, float min, float max, std::string unit = "") {
    return FloatParam(std::move(name), def, FloatRange::linear(min, max),
                      smoothed(kDefaultSmoothingMs, std::move(unit)));
}

FloatParam skewed_float(std::string name, float def, float min, float max, float factor, std::string unit = "") {
    return FloatParam(std::move(name), def, FloatRange::skewed(min, max, factor),
                      smoothed(kDefaultSmoothingMs, std::move(unit)));
}

// A host change arrives at once: for values whose DSP glides on its own.
FloatParam unsmoothed_float(std::string name, float def, FloatRange range, std::string unit, ValueToText to_text) {
    return FloatParam(std::move(name), def, range,
                      FloatParamOptions{SmoothingStyle::None, 0.0f, std::move(unit), std::move(to_text), {}, {}});
}

// Seconds shown and typed as milliseconds, unsmoothed.
FloatParam ms_float(std::string name, float def, float min_s, float max_s) {
    return FloatParam(std::move(name), def, FloatRange::linear(min_s, max_s),
                      FloatParamOptions{SmoothingStyle::None, 0.0f, " ms", seconds_to_ms_text, ms_text_to_value, {}});
}

// The rotors' geometry moves slowly, like the cabinet it stands for.
FloatParam rotor_float(std::string name, float def, float min, float max, std::string unit) {
    return FloatParam(std::move(name), def, FloatRange::linear(min, max), smoothed(kRotorSmoothingMs, std::move(unit)));
}

// An On switch is on exactly when the effect's mix is above 0 (NaN gives off).
bool on_from_mix(float mix) { return mix > 0.0f; }

std::int32_t index_of(std::uint8_t v) { return static_cast<std::int32_t>(v); }

constexpr float kLfoRateMinHz = 0.05f;
constexpr float kLfoRateMaxHz = 10.0f;
// 2^-1.5: most of the knob travel goes to the low end.
constexpr float kInvSqrt8Skew = 0.35355339f;

constexpr ParamFlags kHiddenFlags{true, true};

}  // namespace

FloatParam gain_db_param(std::string name, float default_db) {
    return unit_float(std::move(name), default_db, -kEqGainRangeDb, kEqGainRangeDb, " dB");
}

FloatParam freq_param(std::string name, float default_hz, float min_hz, float max_hz) {
    FloatParamOptions o = smoothed(kDefaultSmoothingMs, "", frequency_text);
    o.from_text = frequency_from_text;
    return FloatParam(std::move(name), default_hz, FloatRange::skewed(min_hz, max_hz, kFreqSkewFactor), std::move(o));
}

FloatParam freq_param_with_off(std::string name, float default_hz, float min_hz, float max_hz, float off_hz) {
    FloatParamOptions o = smoothed(kDefaultSmoothingMs, "", off_value_to_text(off_hz, min_hz, frequency_text));
    o.from_text = off_text_to_value(off_hz, frequency_from_text);
    return FloatParam(std::move(name), default_hz, FloatRange::skewed(min_hz, max_hz, kFreqSkewFactor), std::move(o));
}

// ---- Effect groups ------------------------------------------------------------------------

namespace {

// The group's entries sorted by their host position.
ParamList in_host_order(std::vector<std::pair<int, ParamEntry>> rows) {
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    ParamList out;
    out.reserve(rows.size());
    for (auto& r : rows) out.push_back(std::move(r.second));
    return out;
}

}  // namespace

// The constructors: every member from its row, in row order. The On row comes first in every
// table, so it alone has no comma before it.
#define KFX_ON(group, member, host, name, mix_setting) member(name, on_from_mix(s.mix_setting))
#define KFX_FLOAT(group, member, host, setting, init, text, frame, pad, label, name, build, ...) \
    , member(build(name, s.setting __VA_OPT__(, ) __VA_ARGS__))
#define KFX_MOD_FLOAT(group, member, host, dest, dest_number, dest_id, setting, init, text, frame, pad, label, name, \
                      build, ...)                                                                                    \
    , member(build(name, s.setting __VA_OPT__(, ) __VA_ARGS__))
#define KFX_FREE_FLOAT(group, member, host, init, pad, label, name, build, ...) \
    , member(build(name, init __VA_OPT__(, ) __VA_ARGS__))
#define KFX_ENUM(group, member, host, setting, init, name, texts, preset_names) \
    , member(name, index_of(s.setting), enum_variants(texts))
#define KFX_INT(group, member, host, setting, init, name, min, max) \
    , member(name, static_cast<std::int32_t>(s.setting), IntRange{min, max})
#define KFX_BOOL(group, member, host, setting, init, name) , member(name, s.setting)
#define KFX_SYNC(group, member, host, name) , member(name, 0, enum_variants(kSyncDivisionTexts))
#define KFX_GROUP_CONSTRUCTOR(Kind, group, Type, TABLE) \
    Type::Type(const FxSettings& s) : TABLE {}
KESTRUNE_FX_TABLES(KFX_GROUP_CONSTRUCTOR)
#undef KFX_GROUP_CONSTRUCTOR
#include "kestrune/src/params/fx_tables/fx_table_rows_end.hpp"

// The host lists: every member under its own name as id, at its host position.
#define KFX_ON(group, member, host, ...) {host, entry(member, #member)},
#define KFX_FLOAT(group, member, host, ...) {host, entry(member, #member)},
#define KFX_MOD_FLOAT(group, member, host, ...) {host, entry(member, #member)},
#define KFX_FREE_FLOAT(group, member, host, ...) {host, entry(member, #member)},
#define KFX_ENUM(group, member, host, ...) {host, entry(member, #member)},
#define KFX_INT(group, member, host, ...) {host, entry(member, #member)},
#define KFX_BOOL(group, member, host, ...) {host, entry(member, #member)},
#define KFX_SYNC(group, member, host, ...) {host, entry(member, #member)},
#define KFX_GROUP_LIST(Kind, group, Type, TABLE) \
    ParamList Type::list_parameters() { return in_host_order({TABLE}); }
KESTRUNE_FX_TABLES(KFX_GROUP_LIST)
#undef KFX_GROUP_LIST
#include "kestrune/src/params/fx_tables/fx_table_rows_end.hpp"

std::optional<float> synced_delay_time(const DelayParams& delay, float bpm) {
    // 60 x the beats of each note value: seconds per division at 1 BPM.
    static constexpr float kSecondsAtOneBpm[] = {960.0f, 480.0f, 240.0f, 120.0f, 60.0f, 40.0f,
                                                 45.0f,  30.0f,  20.0f,  15.0f,  10.0f, 7.5f};
    const std::int32_t s = delay.sync.modulated_plain_value();
    if (s < 1 || s > 12) return std::nullopt;
    const float tempo = std::isnan(bpm) ? 1.0f : std::max(bpm, 1.0f);
    const float t = kSecondsAtOneBpm[s - 1] / tempo;
    return std::clamp(t, kDelayTimeMinS, kDelayTimeMaxS);
}

FxSlotParams::FxSlotParams(int position, FxKind default_kind)
    : kind("FX Slot " + std::to_string(position), static_cast<std::int32_t>(default_kind) + 1, IntRange{0, kFxSlotMax},
           IntParamOptions{{}, {}, {}, kHiddenFlags}) {}

ParamList FxSlotParams::list_parameters() { return {entry(kind, "kind")}; }

FxPadParams::FxPadParams()
    : x("FX Pad X", 0, IntRange{0, kFxSlotMax}, IntParamOptions{{}, {}, {}, kHiddenFlags}),
      y("FX Pad Y", 1, IntRange{0, kFxSlotMax}, IntParamOptions{{}, {}, {}, kHiddenFlags}) {}

ParamList FxPadParams::list_parameters() { return {entry(x, "x"), entry(y, "y")}; }

// ---- The rack -----------------------------------------------------------------------------

namespace {

template <std::size_t... I>
std::array<FxSlotParams, kFxSlotCount> make_slots(const std::array<FxKind, kFxSlotCount>& order,
                                                  std::index_sequence<I...>) {
    return {FxSlotParams(static_cast<int>(I) + 1, order[I])...};
}

template <std::size_t... I>
std::array<FxPadParams, kFxKindCount> make_pads(std::index_sequence<I...>) {
    return {((void)I, FxPadParams())...};
}

}  // namespace

#define KFX_GROUP_INIT(Kind, group, Type, TABLE) group(settings),
FxParams::FxParams(const FxSettings& settings, const std::array<FxKind, kFxSlotCount>& order)
    : KESTRUNE_FX_TABLES(KFX_GROUP_INIT) slots(make_slots(order, std::make_index_sequence<kFxSlotCount>{})),
      pads(make_pads(std::make_index_sequence<kFxKindCount>{})),
      rotor_angles(osc_buffer::data_channel_new(kRotorAngleCount)) {}
#undef KFX_GROUP_INIT

ParamList FxParams::list_parameters() {
    ParamList out;
    using bridge::params::append_array_element;
    using bridge::params::append_group;
#define KFX_GROUP_PARAMS(Kind, group, Type, TABLE) group.list_parameters(),
    ParamList groups[] = {KESTRUNE_FX_TABLES(KFX_GROUP_PARAMS)};
#undef KFX_GROUP_PARAMS
    for (std::size_t i = 0; i < std::size(groups); ++i) {
        append_group(out, kFxGroupPrefixes[i], kFxGroupNames[i], std::move(groups[i]));
    }
    for (std::size_t k = 0; k < slots.size(); ++k) {
        append_array_element(out, kFxSlotGroup, static_cast<int>(k) + 1, slots[k].list_parameters());
    }
    for (std::size_t k = 0; k < pads.size(); ++k) {
        append_array_element(out, kFxPadGroup, static_cast<int>(k) + 1, pads[k].list_parameters());
    }
    return out;
}

std::unique_ptr<FxParams> fx_params_new(const FxSettings& settings, const std::array<FxKind, kFxSlotCount>& order) {
    return std::make_unique<FxParams>(settings, order);
}

}  // namespace kestrune::params
