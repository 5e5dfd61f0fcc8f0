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
using bridge::params::ParamFlags;
using bridge::params::SmoothingStyle;
namespace text = bridge::params;

const char* fx_kind_name(FxKind kind) noexcept {
    static constexpr const char* kNames[] = {"Filter", "Distortion", "Chorus", "Flanger",
                                             "Delay",  "Reverb",     "EQ",     "Rotary"};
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
        case ' ': case '\t': case 'k': case 'K': case 'h': case 'H': case 'z': case 'Z':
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
    return FloatParam(std::move(name), def, FloatRange::linear(min, max), smoothed(kDefaultSmoothingMs, std::move(unit)));
}

FloatParam skewed_float(std::string name, float def, float min, float max, float factor, std::string unit = "") {
    return FloatParam(std::move(name), def, FloatRange::skewed(min, max, factor),
                      smoothed(kDefaultSmoothingMs, std::move(unit)));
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

FilterParams::FilterParams(const FxSettings& s)
    : on("Filter On", on_from_mix(s.fxfilter_mix)),
      mode("Filter Mode", index_of(s.fxfilter_mode), enum_variants(kFilterModeTexts)),
      cutoff(freq_param("Filter Cutoff", s.fxfilter_cutoff, 20.0f, 20000.0f)),
      res(unit_float("Filter Resonance", s.fxfilter_res, 0.0f, 1.0f)),
      mix(unit_float("Filter Mix", s.fxfilter_mix, 0.0f, 1.0f)) {}

ParamList FilterParams::list_parameters() {
    return {entry(on, "on"), entry(mode, "mode"), entry(cutoff, "cutoff"), entry(res, "res"), entry(mix, "mix")};
}

DistortionParams::DistortionParams(const FxSettings& s)
    : on("Dist On", on_from_mix(s.dist_mix)),
      drive(skewed_float("Dist Drive", s.dist_drive, 1.0f, 20.0f, 0.5f)),
      tone(unit_float("Dist Tone", s.dist_tone, 0.0f, 1.0f)),
      mix(unit_float("Dist Mix", s.dist_mix, 0.0f, 1.0f)),
      shape("Dist Shape", index_of(s.dist_shape), enum_variants(kDistShapeTexts)),
      bias(unit_float("Dist Bias", s.dist_bias, -1.0f, 1.0f)),
      lcut(freq_param("Dist Low Cut", s.dist_low_cut, 20.0f, 800.0f)),
      pres(unit_float("Dist Presence", s.dist_presence, 0.0f, 12.0f, " dB")),
      xover(freq_param("Dist Crossover", s.dist_xover, 60.0f, 500.0f)),
      keep(unit_float("Dist Keep", s.dist_keep, 0.0f, 1.0f)) {}

ParamList DistortionParams::list_parameters() {
    return {entry(on, "on"),     entry(drive, "drive"), entry(tone, "tone"), entry(mix, "mix"),
            entry(shape, "shape"), entry(bias, "bias"),   entry(lcut, "lcut"), entry(pres, "pres"),
            entry(xover, "xover"), entry(keep, "keep")};
}

ChorusParams::ChorusParams(const FxSettings& s)
    : on("Chorus On", on_from_mix(s.chorus_mix)),
      rate(skewed_float("Chorus Rate", s.chorus_rate, kLfoRateMinHz, kLfoRateMaxHz, kInvSqrt8Skew, " Hz")),
      sync("Chorus Sync", 0, enum_variants(kSyncDivisionTexts)),
      depth(unit_float("Chorus Depth", s.chorus_depth, 0.0f, 15.0f, " ms")),
      delay(unit_float("Chorus Delay", s.chorus_delay, 1.0f, 25.0f, " ms")),
      mix(unit_float("Chorus Mix", s.chorus_mix, 0.0f, 1.0f)),
      voices("Chorus Voices", static_cast<std::int32_t>(s.chorus_voices), IntRange{1, 4}),
      spread(unit_float("Chorus Spread", s.chorus_spread, 0.0f, 1.0f)),
      shape("Chorus Shape", index_of(s.chorus_shape), enum_variants(kFxLfoShapeTexts)),
      phase(unit_float("Chorus Phase", s.chorus_phase, 0.0f, 180.0f, "°")),
      tone(freq_param_with_off("Chorus Tone", s.chorus_tone, 1000.0f, 20000.0f, 20000.0f)),
      drift(unit_float("Chorus Drift", s.chorus_drift, 0.0f, 1.0f)) {}

ParamList ChorusParams::list_parameters() {
    return {entry(on, "on"),       entry(rate, "rate"),   entry(sync, "sync"),     entry(depth, "depth"),
            entry(delay, "delay"), entry(mix, "mix"),     entry(voices, "voices"), entry(spread, "spread"),
            entry(shape, "shape"), entry(phase, "phase"), entry(tone, "tone"),     entry(drift, "drift")};
}

FlangerParams::FlangerParams(const FxSettings& s)
    : on("Flanger On", on_from_mix(s.flanger_mix)),
      rate(skewed_float("Flanger Rate", s.flanger_rate, kLfoRateMinHz, kLfoRateMaxHz, kInvSqrt8Skew, " Hz")),
      sync("Flanger Sync", 0, enum_variants(kSyncDivisionTexts)),
      depth(unit_float("Flanger Depth", s.flanger_depth, 0.1f, 7.0f, " ms")),
      delay(unit_float("Flanger Delay", s.flanger_delay, 1.0f, 15.0f, " ms")),
      fb(unit_float("Flanger Feedback", s.flanger_feedback, -0.95f, 0.95f)),
      mix(unit_float("Flanger Mix", s.flanger_mix, 0.0f, 1.0f)),
      shape("Flanger Shape", index_of(s.flanger_shape), enum_variants(kFxLfoShapeTexts)),
      phase(unit_float("Flanger Phase", s.flanger_phase, 0.0f, 180.0f, "°")),
      damp(freq_param("Flanger Damp", s.flanger_damp, 500.0f, 20000.0f)) {}

ParamList FlangerParams::list_parameters() {
    return {entry(on, "on"),       entry(rate, "rate"), entry(sync, "sync"),   entry(depth, "depth"),
            entry(delay, "delay"), entry(fb, "fb"),     entry(mix, "mix"),     entry(shape, "shape"),
            entry(phase, "phase"), entry(damp, "damp")};
}

DelayParams::DelayParams(const FxSettings& s)
    : on("Delay On", on_from_mix(s.delay_mix)),
      type("Delay Type", index_of(s.delay_type), enum_variants(kDelayTypeTexts)),
      sync("Delay Sync", 0, enum_variants(kSyncDivisionTexts)),
      // No smoother: the delay line glides on its own, a host change must arrive at once.
      time("Delay Time", s.delay_time, FloatRange::skewed(kDelayTimeMinS, kDelayTimeMaxS, 0.5f),
           FloatParamOptions{SmoothingStyle::None, 0.0f, " s", three_decimals_text, {}, {}}),
      fb(unit_float("Delay Feedback", s.delay_feedback, 0.0f, 0.95f)),
      lcut(freq_param("Delay Low Cut", s.delay_low_cut, 20.0f, 2000.0f)),
      hcut(freq_param("Delay High Cut", s.delay_high_cut, 500.0f, 20000.0f)),
      mix(unit_float("Delay Mix", s.delay_mix, 0.0f, 1.0f)) {}

ParamList DelayParams::list_parameters() {
    return {entry(on, "on"), entry(type, "type"), entry(sync, "sync"), entry(time, "time"),
            entry(fb, "fb"), entry(lcut, "lcut"), entry(hcut, "hcut"), entry(mix, "mix")};
}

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

ReverbParams::ReverbParams(const FxSettings& s)
    : on("Reverb On", on_from_mix(s.reverb_mix)),
      type("Reverb Type", index_of(s.reverb_type), enum_variants(kReverbTypeTexts)),
      size(unit_float("Reverb Size", s.reverb_size, 0.0f, 1.0f)),
      damp(unit_float("Reverb Damp", s.reverb_damp, 0.0f, 1.0f)),
      width(unit_float("Reverb Width", s.reverb_width, 0.0f, 1.0f)),
      mix(unit_float("Reverb Mix", s.reverb_mix, 0.0f, 1.0f)),
      pre("Reverb Pre-delay", 0.0f, FloatRange::linear(0.0f, 0.25f),
          FloatParamOptions{SmoothingStyle::None, 0.0f, " ms", seconds_to_ms_text, ms_text_to_value, {}}) {}

ParamList ReverbParams::list_parameters() {
    return {entry(on, "on"),       entry(type, "type"), entry(size, "size"), entry(damp, "damp"),
            entry(width, "width"), entry(mix, "mix"),   entry(pre, "pre")};
}

EqParams::EqParams(const FxSettings& s)
    : on("EQ On", on_from_mix(s.eq_mix)),
      lcut(freq_param_with_off("EQ Low Cut", s.eq_low_cut, 20.0f, 1000.0f, 20.0f)),
      lfreq(freq_param("EQ Low Freq", s.eq_low_freq, 30.0f, 500.0f)),
      lgain(gain_db_param("EQ Low Gain", s.eq_low_gain)),
      mfreq(freq_param("EQ Mid Freq", s.eq_mid_freq, 100.0f, 10000.0f)),
      mgain(gain_db_param("EQ Mid Gain", s.eq_mid_gain)),
      mq(skewed_float("EQ Mid Q", s.eq_mid_q, 0.3f, 8.0f, kInvSqrt8Skew)),
      hfreq(freq_param("EQ High Freq", s.eq_high_freq, 1000.0f, 16000.0f)),
      hgain(gain_db_param("EQ High Gain", s.eq_high_gain)),
      hcut(freq_param_with_off("EQ High Cut", s.eq_high_cut, 1000.0f, 20000.0f, 20000.0f)),
      mix(unit_float("EQ Mix", s.eq_mix, 0.0f, 1.0f)) {}

ParamList EqParams::list_parameters() {
    return {entry(on, "on"),       entry(lcut, "lcut"),   entry(lfreq, "lfreq"), entry(lgain, "lgain"),
            entry(mfreq, "mfreq"), entry(mgain, "mgain"), entry(mq, "mq"),       entry(hfreq, "hfreq"),
            entry(hgain, "hgain"), entry(hcut, "hcut"),   entry(mix, "mix")};
}

RotaryParams::RotaryParams(const FxSettings& s)
    : on("Rotary On", on_from_mix(s.rotary_mix)),
      speed("Rotary Speed", index_of(s.rotary_speed), enum_variants(kRotarySpeedTexts)),
      brake("Rotary Brake", s.rotary_brake),
      dist("Rotary Distance", s.rotary_distance, FloatRange::linear(0.4f, 2.0f), smoothed(kRotorSmoothingMs, " m")),
      spread("Rotary Spread", s.rotary_spread, FloatRange::linear(0.0f, 180.0f), smoothed(kRotorSmoothingMs, "°")),
      bal(unit_float("Rotary Balance", s.rotary_balance, -1.0f, 1.0f)),
      mix(unit_float("Rotary Mix", s.rotary_mix, 0.0f, 1.0f)) {}

ParamList RotaryParams::list_parameters() {
    return {entry(on, "on"),         entry(speed, "speed"), entry(brake, "brake"), entry(dist, "dist"),
            entry(spread, "spread"), entry(bal, "bal"),     entry(mix, "mix")};
}

FxSlotParams::FxSlotParams(int position, FxKind default_kind)
    : kind("FX Slot " + std::to_string(position), static_cast<std::int32_t>(default_kind) + 1,
           IntRange{0, kFxSlotMax}, IntParamOptions{{}, {}, {}, kHiddenFlags}) {}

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

FxParams::FxParams(const FxSettings& settings, const std::array<FxKind, kFxSlotCount>& order)
    : filter(settings),
      dist(settings),
      chorus(settings),
      flanger(settings),
      delay(settings),
      reverb(settings),
      eq(settings),
      rotary(settings),
      slots(make_slots(order, std::make_index_sequence<kFxSlotCount>{})),
      pads(make_pads(std::make_index_sequence<kFxKindCount>{})),
      rotor_angles(osc_buffer::data_channel_new(kRotorAngleCount)) {}

ParamList FxParams::list_parameters() {
    ParamList out;
    using bridge::params::append_array_element;
    using bridge::params::append_group;
    ParamList groups[] = {filter.list_parameters(), dist.list_parameters(),   chorus.list_parameters(),
                          flanger.list_parameters(), delay.list_parameters(), reverb.list_parameters(),
                          eq.list_parameters(),     rotary.list_parameters()};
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
