#include "kestrune/src/presets/preset_text.hpp"

#include <array>
#include <span>

#include "kestrune/src/presets/unicode_text.hpp"

namespace kestrune::presets {

namespace {

using params::DelayType;
using params::DistShape;
using params::EnumText;
using params::FilterMode;
using params::FxLfoShape;
using params::FxSettings;
using params::ReverbType;
using params::RotarySpeed;

// The names the preset text writes; the parameters' display names are accepted too (they
// differ only for the delay type: "Ping-Pong" and "BBD").
constexpr std::array<std::string_view, 3> kDistShapeNames = {"Soft", "Hard", "Fold"};
constexpr std::array<std::string_view, 2> kLfoShapeNames = {"Sine", "Triangle"};
constexpr std::array<std::string_view, 4> kDelayTypeNames = {"Digital", "PingPong", "Tape", "Bbd"};
constexpr std::array<std::string_view, 3> kReverbTypeNames = {"Room", "Hall", "Plate"};
constexpr std::array<std::string_view, 4> kFilterModeNames = {"Lowpass", "Highpass", "Bandpass", "Notch"};
constexpr std::array<std::string_view, 3> kRotarySpeedNames = {"Stop", "Slow", "Fast"};

constexpr std::string_view kDrawbarStems[] = {"upper", "lower", "pedal"};

void line(std::string& out, std::string_view key, std::string_view value) {
    out.append(key);
    out.append(" = ");
    out.append(value);
    out.push_back('\n');
}

template <std::size_t N>
void enum_line(std::string& out, std::string_view key, std::uint8_t index, const std::array<std::string_view, N>& names) {
    line(out, key, names[index < N ? index : 0]);
}

std::string key_of(std::string_view stem, std::size_t position) { return std::string(stem) + std::to_string(position); }

template <typename T>
TextResult<T> fail_with(std::string message) {
    return TextResult<T>::fail(std::move(message));
}

template <typename Enum, std::size_t N>
TextResult<Enum> read_enum(const PresetMap& map, std::string_view key, const std::array<std::string_view, N>& names,
                           std::span<const EnumText> param_names) {
    auto v = preset_value(map, key);
    if (!v) return fail_with<Enum>(std::move(v.error));
    for (std::size_t i = 0; i < N; ++i) {
        if (*v.value == names[i] || (i < param_names.size() && *v.value == param_names[i].name)) {
            return TextResult<Enum>::ok(static_cast<Enum>(i));
        }
    }
    return fail_with<Enum>("unknown " + std::string(key) + ": " + *v.value);
}

bool has_key(const PresetMap& map, std::string_view key) { return map.find(std::string(key)) != map.end(); }

}  // namespace

// ---- Writing ------------------------------------------------------------------------------

void write_preset_line(std::string& out, std::string_view key, std::int32_t value) { line(out, key, std::to_string(value)); }

void write_preset_line(std::string& out, std::string_view key, bool value) { line(out, key, value ? "true" : "false"); }

void write_preset_line(std::string& out, std::string_view key, float value) { line(out, key, format_preset_float(value)); }

void write_preset_line(std::string& out, std::string_view key, FxLfoShape value) {
    enum_line(out, key, static_cast<std::uint8_t>(value), kLfoShapeNames);
}

void write_fx_section(std::string& out, const FxSettings& s) {
    write_preset_line(out, "dist_drive", s.dist_drive);
    write_preset_line(out, "dist_tone", s.dist_tone);
    write_preset_line(out, "dist_mix", s.dist_mix);
    enum_line(out, "dist_shape", s.dist_shape, kDistShapeNames);
    write_preset_line(out, "dist_bias", s.dist_bias);
    write_preset_line(out, "dist_low_cut", s.dist_low_cut);
    write_preset_line(out, "dist_presence", s.dist_presence);
    write_preset_line(out, "dist_xover", s.dist_xover);
    write_preset_line(out, "dist_keep", s.dist_keep);
    write_preset_line(out, "chorus_rate", s.chorus_rate);
    write_preset_line(out, "chorus_depth", s.chorus_depth);
    write_preset_line(out, "chorus_delay", s.chorus_delay);
    write_preset_line(out, "chorus_mix", s.chorus_mix);
    write_preset_line(out, "chorus_voices", static_cast<std::int32_t>(s.chorus_voices));
    write_preset_line(out, "chorus_spread", s.chorus_spread);
    write_preset_line(out, "chorus_shape", static_cast<FxLfoShape>(s.chorus_shape));
    write_preset_line(out, "chorus_phase", s.chorus_phase);
    write_preset_line(out, "chorus_tone", s.chorus_tone);
    write_preset_line(out, "chorus_drift", s.chorus_drift);
    write_preset_line(out, "delay_time", s.delay_time);
    write_preset_line(out, "delay_feedback", s.delay_feedback);
    write_preset_line(out, "delay_mix", s.delay_mix);
    enum_line(out, "delay_type", s.delay_type, kDelayTypeNames);
    write_preset_line(out, "delay_low_cut", s.delay_low_cut);
    write_preset_line(out, "delay_high_cut", s.delay_high_cut);
    write_preset_line(out, "reverb_size", s.reverb_size);
    write_preset_line(out, "reverb_damp", s.reverb_damp);
    write_preset_line(out, "reverb_width", s.reverb_width);
    write_preset_line(out, "reverb_mix", s.reverb_mix);
    enum_line(out, "reverb_type", s.reverb_type, kReverbTypeNames);
    write_preset_line(out, "flanger_rate", s.flanger_rate);
    write_preset_line(out, "flanger_depth", s.flanger_depth);
    write_preset_line(out, "flanger_delay", s.flanger_delay);
    write_preset_line(out, "flanger_feedback", s.flanger_feedback);
    write_preset_line(out, "flanger_mix", s.flanger_mix);
    write_preset_line(out, "flanger_shape", static_cast<FxLfoShape>(s.flanger_shape));
    write_preset_line(out, "flanger_phase", s.flanger_phase);
    write_preset_line(out, "flanger_damp", s.flanger_damp);
    enum_line(out, "fxfilter_mode", s.fxfilter_mode, kFilterModeNames);
    write_preset_line(out, "fxfilter_cutoff", s.fxfilter_cutoff);
    write_preset_line(out, "fxfilter_res", s.fxfilter_res);
    write_preset_line(out, "fxfilter_mix", s.fxfilter_mix);
    write_preset_line(out, "eq_low_cut", s.eq_low_cut);
    write_preset_line(out, "eq_low_freq", s.eq_low_freq);
    write_preset_line(out, "eq_low_gain", s.eq_low_gain);
    write_preset_line(out, "eq_mid_freq", s.eq_mid_freq);
    write_preset_line(out, "eq_mid_gain", s.eq_mid_gain);
    write_preset_line(out, "eq_mid_q", s.eq_mid_q);
    write_preset_line(out, "eq_high_freq", s.eq_high_freq);
    write_preset_line(out, "eq_high_gain", s.eq_high_gain);
    write_preset_line(out, "eq_high_cut", s.eq_high_cut);
    write_preset_line(out, "eq_mix", s.eq_mix);
    enum_line(out, "rotary_speed", s.rotary_speed, kRotarySpeedNames);
    write_preset_line(out, "rotary_brake", s.rotary_brake);
    write_preset_line(out, "rotary_distance", s.rotary_distance);
    write_preset_line(out, "rotary_spread", s.rotary_spread);
    write_preset_line(out, "rotary_balance", s.rotary_balance);
    write_preset_line(out, "rotary_mix", s.rotary_mix);
}

std::string write_preset_text(const PresetSettings& p) {
    std::string out;
    out.reserve(2048);
    out.append(kPresetHeader);
    out.push_back('\n');
    const std::span<const std::uint8_t> bars[] = {p.upper, p.lower, p.pedal};
    for (std::size_t s = 0; s < std::size(kDrawbarStems); ++s) {
        for (std::size_t k = 0; k < bars[s].size(); ++k) {
            write_preset_line(out, key_of(kDrawbarStems[s], k + 1), static_cast<std::int32_t>(bars[s][k]));
        }
    }
    write_preset_line(out, "perc_on", p.perc_on);
    write_preset_line(out, "perc_third", p.perc_third);
    write_preset_line(out, "perc_soft", p.perc_soft);
    write_preset_line(out, "perc_fast", p.perc_fast);
    write_preset_line(out, "click", p.click);
    write_preset_line(out, "vintage", p.vintage);
    write_preset_line(out, "key_comp", p.key_comp);
    write_preset_line(out, "gain_db", p.gain_db);
    write_fx_section(out, p.fx);
    return out;
}

// ---- Reading ------------------------------------------------------------------------------

TextResult<PresetMap> parse_preset_lines(std::string_view text) {
    PresetMap map;
    std::size_t number = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t lf = text.find('\n', pos);
        const std::size_t end = lf == std::string_view::npos ? text.size() : lf;
        std::string_view ln = text.substr(pos, end - pos);
        pos = lf == std::string_view::npos ? text.size() : lf + 1;
        if (lf != std::string_view::npos && !ln.empty() && ln.back() == '\r') ln.remove_suffix(1);
        ++number;
        if (number == 1) continue;  // the header, checked by the caller

        const std::size_t hash = ln.find('#');
        if (hash != std::string_view::npos) ln = ln.substr(0, hash);
        ln = trim_unicode(ln);
        if (ln.empty()) continue;
        const std::size_t eq = ln.find('=');
        if (eq == std::string_view::npos) {
            return TextResult<PresetMap>::fail("line " + std::to_string(number) + ": expected `key = value`");
        }
        map.insert_or_assign(std::string(trim_unicode(ln.substr(0, eq))), std::string(trim_unicode(ln.substr(eq + 1))));
    }
    return TextResult<PresetMap>::ok(std::move(map));
}

TextResult<std::string> preset_value(const PresetMap& map, std::string_view key) {
    const auto it = map.find(std::string(key));
    if (it == map.end()) return TextResult<std::string>::fail("missing key: " + std::string(key));
    return TextResult<std::string>::ok(it->second);
}

TextResult<std::int32_t> preset_int(const PresetMap& map, std::string_view key) {
    auto v = preset_value(map, key);
    if (!v) return fail_with<std::int32_t>(std::move(v.error));
    auto n = parse_int_text(*v.value);
    if (!n) return fail_with<std::int32_t>(std::string(key) + ": " + n.error);
    return n;
}

TextResult<bool> preset_bool(const PresetMap& map, std::string_view key) {
    auto v = preset_value(map, key);
    if (!v) return fail_with<bool>(std::move(v.error));
    if (*v.value == "true") return TextResult<bool>::ok(true);
    if (*v.value == "false") return TextResult<bool>::ok(false);
    return fail_with<bool>(std::string(key) + ": expected true/false, got " + *v.value);
}

TextResult<float> preset_float(const PresetMap& map, std::string_view key) {
    auto v = preset_value(map, key);
    if (!v) return fail_with<float>(std::move(v.error));
    // "nan" is read as written; preset loading turns it into the parameter's minimum.
    auto f = parse_float_text(*v.value);
    if (!f) return fail_with<float>(std::string(key) + ": " + f.error);
    return f;
}

TextResult<DistShape> preset_dist_shape(const PresetMap& map) {
    return read_enum<DistShape>(map, "dist_shape", kDistShapeNames, params::kDistShapeTexts);
}
TextResult<FxLfoShape> preset_lfo_shape(const PresetMap& map, std::string_view key) {
    return read_enum<FxLfoShape>(map, key, kLfoShapeNames, params::kFxLfoShapeTexts);
}
TextResult<DelayType> preset_delay_type(const PresetMap& map) {
    return read_enum<DelayType>(map, "delay_type", kDelayTypeNames, params::kDelayTypeTexts);
}
TextResult<ReverbType> preset_reverb_type(const PresetMap& map) {
    return read_enum<ReverbType>(map, "reverb_type", kReverbTypeNames, params::kReverbTypeTexts);
}
TextResult<FilterMode> preset_fxfilter_mode(const PresetMap& map) {
    return read_enum<FilterMode>(map, "fxfilter_mode", kFilterModeNames, params::kFilterModeTexts);
}
TextResult<RotarySpeed> preset_rotary_speed(const PresetMap& map) {
    return read_enum<RotarySpeed>(map, "rotary_speed", kRotarySpeedNames, params::kRotarySpeedTexts);
}

TextResult<std::vector<std::uint8_t>> read_drawbar_keys(const PresetMap& map, std::string_view stem, std::size_t count) {
    using R = TextResult<std::vector<std::uint8_t>>;
    std::vector<std::uint8_t> levels;
    levels.reserve(count);
    for (std::size_t k = 1; k <= count; ++k) {
        const std::string key = key_of(stem, k);
        auto v = preset_int(map, key);
        if (!v) return R::fail(std::move(v.error));
        if (*v.value < 0 || *v.value > 8) return R::fail(key + ": " + std::to_string(*v.value) + " is outside 0 to 8");
        levels.push_back(static_cast<std::uint8_t>(*v.value));
    }
    return R::ok(std::move(levels));
}

namespace {

// Reads one field into `out`, or keeps `error` as the first failure. Optional keys that are
// absent take `fallback`; present ones are read like required keys.
struct FxReader {
    const PresetMap& map;
    std::string error;

    bool failed() const noexcept { return !error.empty(); }

    template <typename T>
    bool take(TextResult<T> r, T& out) {
        if (!r) {
            error = std::move(r.error);
            return false;
        }
        out = *r.value;
        return true;
    }

    void required(std::string_view key, float& out) {
        if (!failed()) take(preset_float(map, key), out);
    }
    void optional(std::string_view key, float& out, float fallback) {
        if (failed()) return;
        if (!has_key(map, key)) {
            out = fallback;
            return;
        }
        take(preset_float(map, key), out);
    }
    template <typename Enum, typename ReadFn>
    void optional_enum(std::string_view key, std::uint8_t& out, Enum fallback, ReadFn read) {
        if (failed()) return;
        Enum value = fallback;
        if (has_key(map, key) && !take(read(), value)) return;
        out = static_cast<std::uint8_t>(value);
    }
};

}  // namespace

TextResult<FxSettings> read_fx_section(const PresetMap& map) {
    const FxSettings init = params::init_fx_settings();
    FxSettings s;
    FxReader r{map, {}};
    r.required("dist_drive", s.dist_drive);
    r.required("dist_tone", s.dist_tone);
    r.required("dist_mix", s.dist_mix);
    r.optional_enum("dist_shape", s.dist_shape, DistShape::Soft, [&] { return preset_dist_shape(map); });
    r.optional("dist_bias", s.dist_bias, init.dist_bias);
    r.optional("dist_low_cut", s.dist_low_cut, init.dist_low_cut);
    r.optional("dist_presence", s.dist_presence, init.dist_presence);
    r.optional("dist_xover", s.dist_xover, init.dist_xover);
    r.optional("dist_keep", s.dist_keep, init.dist_keep);
    r.required("chorus_rate", s.chorus_rate);
    r.required("chorus_depth", s.chorus_depth);
    r.required("chorus_delay", s.chorus_delay);
    r.required("chorus_mix", s.chorus_mix);
    if (!r.failed()) {
        s.chorus_voices = init.chorus_voices;
        if (has_key(map, "chorus_voices")) {
            std::int32_t voices = 0;
            // Any integer is taken, then held to 1..4 without complaint.
            if (r.take(preset_int(map, "chorus_voices"), voices)) {
                s.chorus_voices = static_cast<std::uint8_t>(voices < 1 ? 1 : voices > 4 ? 4 : voices);
            }
        }
    }
    r.optional("chorus_spread", s.chorus_spread, init.chorus_spread);
    r.optional_enum("chorus_shape", s.chorus_shape, FxLfoShape::Sine, [&] { return preset_lfo_shape(map, "chorus_shape"); });
    r.optional("chorus_phase", s.chorus_phase, init.chorus_phase);
    r.optional("chorus_tone", s.chorus_tone, init.chorus_tone);
    r.optional("chorus_drift", s.chorus_drift, init.chorus_drift);
    r.required("delay_time", s.delay_time);
    r.required("delay_feedback", s.delay_feedback);
    r.required("delay_mix", s.delay_mix);
    r.optional_enum("delay_type", s.delay_type, DelayType::Digital, [&] { return preset_delay_type(map); });
    r.optional("delay_low_cut", s.delay_low_cut, init.delay_low_cut);
    r.optional("delay_high_cut", s.delay_high_cut, init.delay_high_cut);
    r.required("reverb_size", s.reverb_size);
    r.required("reverb_damp", s.reverb_damp);
    r.required("reverb_width", s.reverb_width);
    r.required("reverb_mix", s.reverb_mix);
    r.optional_enum("reverb_type", s.reverb_type, ReverbType::Room, [&] { return preset_reverb_type(map); });
    r.optional("flanger_rate", s.flanger_rate, init.flanger_rate);
    r.optional("flanger_depth", s.flanger_depth, init.flanger_depth);
    r.optional("flanger_delay", s.flanger_delay, init.flanger_delay);
    r.optional("flanger_feedback", s.flanger_feedback, init.flanger_feedback);
    r.optional("flanger_mix", s.flanger_mix, init.flanger_mix);
    r.optional_enum("flanger_shape", s.flanger_shape, FxLfoShape::Sine, [&] { return preset_lfo_shape(map, "flanger_shape"); });
    r.optional("flanger_phase", s.flanger_phase, init.flanger_phase);
    r.optional("flanger_damp", s.flanger_damp, init.flanger_damp);
    r.optional_enum("fxfilter_mode", s.fxfilter_mode, FilterMode::Lowpass, [&] { return preset_fxfilter_mode(map); });
    r.optional("fxfilter_cutoff", s.fxfilter_cutoff, init.fxfilter_cutoff);
    r.optional("fxfilter_res", s.fxfilter_res, init.fxfilter_res);
    r.optional("fxfilter_mix", s.fxfilter_mix, init.fxfilter_mix);
    r.optional("eq_low_cut", s.eq_low_cut, init.eq_low_cut);
    r.optional("eq_low_freq", s.eq_low_freq, init.eq_low_freq);
    r.optional("eq_low_gain", s.eq_low_gain, init.eq_low_gain);
    r.optional("eq_mid_freq", s.eq_mid_freq, init.eq_mid_freq);
    r.optional("eq_mid_gain", s.eq_mid_gain, init.eq_mid_gain);
    r.optional("eq_mid_q", s.eq_mid_q, init.eq_mid_q);
    r.optional("eq_high_freq", s.eq_high_freq, init.eq_high_freq);
    r.optional("eq_high_gain", s.eq_high_gain, init.eq_high_gain);
    r.optional("eq_high_cut", s.eq_high_cut, init.eq_high_cut);
    r.optional("eq_mix", s.eq_mix, init.eq_mix);
    r.optional_enum("rotary_speed", s.rotary_speed, RotarySpeed::Slow, [&] { return preset_rotary_speed(map); });
    if (!r.failed()) {
        s.rotary_brake = init.rotary_brake;
        if (has_key(map, "rotary_brake")) r.take(preset_bool(map, "rotary_brake"), s.rotary_brake);
    }
    r.optional("rotary_distance", s.rotary_distance, init.rotary_distance);
    r.optional("rotary_spread", s.rotary_spread, init.rotary_spread);
    r.optional("rotary_balance", s.rotary_balance, init.rotary_balance);
    // Unlike the other defaults: a text without a rotary mix pastes with the rotary off, like
    // every other effect whose mix is absent.
    r.optional("rotary_mix", s.rotary_mix, 0.0f);
    if (r.failed()) return TextResult<FxSettings>::fail(std::move(r.error));
    return TextResult<FxSettings>::ok(s);
}

TextResult<PresetSettings> read_preset_text(std::string_view raw) {
    using R = TextResult<PresetSettings>;
    const std::string text = utf8_repaired(raw);

    const std::size_t lf = text.find('\n');
    std::string_view first = std::string_view(text).substr(0, lf == std::string::npos ? text.size() : lf);
    if (lf != std::string::npos && !first.empty() && first.back() == '\r') first.remove_suffix(1);
    first = trim_unicode(first);
    if (text.empty() || first.empty()) return R::fail("the clipboard is empty");
    if (first != kPresetHeader) return R::fail("the clipboard doesn't hold a Quorle sound");

    auto parsed = parse_preset_lines(text);
    if (!parsed) return R::fail(std::move(parsed.error));
    const PresetMap& map = *parsed.value;

    PresetSettings p;
    std::span<std::uint8_t> bars[] = {p.upper, p.lower, p.pedal};
    for (std::size_t s = 0; s < std::size(kDrawbarStems); ++s) {
        auto levels = read_drawbar_keys(map, kDrawbarStems[s], bars[s].size());
        if (!levels) return R::fail(std::move(levels.error));
        std::copy(levels.value->begin(), levels.value->end(), bars[s].begin());
    }
    struct BoolKey {
        std::string_view key;
        bool* field;
    };
    for (const BoolKey& b : {BoolKey{"perc_on", &p.perc_on}, BoolKey{"perc_third", &p.perc_third},
                             BoolKey{"perc_soft", &p.perc_soft}, BoolKey{"perc_fast", &p.perc_fast}}) {
        auto v = preset_bool(map, b.key);
        if (!v) return R::fail(std::move(v.error));
        *b.field = *v.value;
    }
    auto click = preset_float(map, "click");
    if (!click) return R::fail(std::move(click.error));
    p.click = *click.value;
    for (const BoolKey& b : {BoolKey{"vintage", &p.vintage}, BoolKey{"key_comp", &p.key_comp}}) {
        auto v = preset_bool(map, b.key);
        if (!v) return R::fail(std::move(v.error));
        *b.field = *v.value;
    }
    // The effect section is read before gain_db, although gain_db is written before it: the
    // first error reported follows this order.
    auto fx = read_fx_section(map);
    if (!fx) return R::fail(std::move(fx.error));
    p.fx = *fx.value;
    auto gain = preset_float(map, "gain_db");
    if (!gain) return R::fail(std::move(gain.error));
    p.gain_db = *gain.value;
    return R::ok(p);
}

}  // namespace kestrune::presets
