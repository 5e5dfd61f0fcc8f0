/*
 * Turns a PresetSettings record into preset text and back. Writing appends every line to one
 * string, with the organ settings ahead of the effect section. Reading repairs the UTF-8, checks
 * the header, collects the lines in a PresetMap and then asks for each setting by key, with a
 * TextResult carrying the first error out of each stage. The effect section is generated on both
 * sides from the same table rows: the KFX_ macros are defined just before KESTRUNE_FX_STORED_ROWS
 * is expanded, as line writers in one place and as FxReader calls in the other. A changed row
 * therefore alters the written and the accepted text together.
 */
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

using params::kDelayTypePresetNames;
using params::kDistShapePresetNames;
using params::kFilterModePresetNames;
using params::kFxLfoShapePresetNames;
using params::kReverbTypePresetNames;
using params::kRotarySpeedPresetNames;

// Paired by index with the local `bars` arrays of write_preset_text and read_preset_text, so the
// order must match there. The stems are part of the text format: renaming one makes existing texts
// fail with a missing key.
constexpr std::string_view kDrawbarStems[] = {"upper", "lower", "pedal"};

// Nothing is escaped, so keys and values must hold no "#" or line feed, which the reader takes as
// the start of a comment or the end of the line.
void line(std::string& out, std::string_view key, std::string_view value) {
    out.append(key);
    out.append(" = ");
    out.append(value);
    out.push_back('\n');
}

// An index past the table falls back to the first name, so the text still holds a name that
// read_enum accepts. Index 7 in a table of five names is written as names[0].
template <std::size_t N>
void enum_line(std::string& out, std::string_view key, std::uint8_t index,
               const std::array<std::string_view, N>& names) {
    line(out, key, names[index < N ? index : 0]);
}

// Positions count from 1 in the text: stem "upper" with position 3 gives "upper3".
std::string key_of(std::string_view stem, std::size_t position) { return std::string(stem) + std::to_string(position); }

// Moves a message into a result of another value type, as when a failed TextResult<std::string>
// has to leave a function that returns TextResult<bool>.
template <typename T>
TextResult<T> fail_with(std::string message) {
    return TextResult<T>::fail(std::move(message));
}

// The position of the matching name becomes the enum value, so both tables must list their names
// in the order of the enum's numbers, starting at 0.
template <typename Enum, std::size_t N>
TextResult<Enum> read_enum(const PresetMap& map, std::string_view key, const std::array<std::string_view, N>& names,
                           std::span<const EnumText> param_names) {
    auto v = preset_value(map, key);
    if (!v) return fail_with<Enum>(std::move(v.error));
    for (std::size_t i = 0; i < N; ++i) {
        // The parameter table may be shorter than the preset table, hence the bounds check before
        // it is indexed. The comparison is exact, and the lowest matching position wins.
        if (*v.value == names[i] || (i < param_names.size() && *v.value == param_names[i].name)) {
            return TextResult<Enum>::ok(static_cast<Enum>(i));
        }
    }
    return fail_with<Enum>("unknown " + std::string(key) + ": " + *v.value);
}

// Lets optional readers tell an absent key, which takes a default, from a present key with a bad
// value, which is still an error.
bool has_key(const PresetMap& map, std::string_view key) { return map.find(std::string(key)) != map.end(); }

}  // namespace

// ---- Writing ------------------------------------------------------------------------------

void write_preset_line(std::string& out, std::string_view key, std::int32_t value) {
    line(out, key, std::to_string(value));
}

// These two spellings are the only ones preset_bool accepts.
void write_preset_line(std::string& out, std::string_view key, bool value) { line(out, key, value ? "true" : "false"); }

// The text has to read back as the same float. Six fixed decimals would turn 0.0000001 into
// 0.000000.
void write_preset_line(std::string& out, std::string_view key, float value) {
    line(out, key, format_preset_float(value));
}

void write_preset_line(std::string& out, std::string_view key, FxLfoShape value) {
    enum_line(out, key, static_cast<std::uint8_t>(value), kFxLfoShapePresetNames);
}

// #setting turns the member name into the key, so renaming an FxSettings member also changes the
// preset format. For plain rows the member's type picks the write_preset_line overload, and the
// row order is the line order.
void write_fx_section(std::string& out, const FxSettings& s) {
#define KFX_FLOAT(group, member, host, setting, ...) write_preset_line(out, #setting, s.setting);
#define KFX_MOD_FLOAT(group, member, host, dest, dest_number, dest_id, setting, ...) \
    write_preset_line(out, #setting, s.setting);
// The member holds a bare table index rather than an enum, so the row's own name table is needed
// to write it as a word.
#define KFX_ENUM(group, member, host, setting, init, name, texts, preset_names) \
    enum_line(out, #setting, s.setting, params::preset_names);
#define KFX_INT(group, member, host, setting, ...) \
    write_preset_line(out, #setting, static_cast<std::int32_t>(s.setting));
#define KFX_BOOL(group, member, host, setting, ...) write_preset_line(out, #setting, s.setting);
#include "kestrune/src/params/fx_tables/fx_table_rows_begin.hpp"
    KESTRUNE_FX_STORED_ROWS
#include "kestrune/src/params/fx_tables/fx_table_rows_end.hpp"
}

std::string write_preset_text(const PresetSettings& p) {
    std::string out;
    out.reserve(2048);
    out.append(kPresetHeader);
    out.push_back('\n');
    // Views into `p`, not copies. The number of keys written for each stem is the size of its
    // array.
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
    // A line feed at the very end of the text starts no further line, because the loop stops once
    // pos reaches the size.
    while (pos < text.size()) {
        const std::size_t lf = text.find('\n', pos);
        const std::size_t end = lf == std::string_view::npos ? text.size() : lf;
        std::string_view ln = text.substr(pos, end - pos);
        // Moved on before the line is examined, so that each `continue` below still makes
        // progress.
        pos = lf == std::string_view::npos ? text.size() : lf + 1;
        if (lf != std::string_view::npos && !ln.empty() && ln.back() == '\r') ln.remove_suffix(1);
        ++number;
        if (number == 1) continue;  // the header, checked by the caller

        // The comment is cut before trimming and before the search for "=". Thus "click = 0.5  #
        // soft" becomes "click = 0.5", and a "#" can never be part of a value.
        const std::size_t hash = ln.find('#');
        if (hash != std::string_view::npos) ln = ln.substr(0, hash);
        ln = trim_unicode(ln);
        if (ln.empty()) continue;
        const std::size_t eq = ln.find('=');
        if (eq == std::string_view::npos) {
            return TextResult<PresetMap>::fail("line " + std::to_string(number) + ": expected `key = value`");
        }
        // Only the first "=" splits the line: "a = b = c" stores "b = c" under "a". Unknown keys
        // are stored too and are simply never asked for.
        map.insert_or_assign(std::string(trim_unicode(ln.substr(0, eq))), std::string(trim_unicode(ln.substr(eq + 1))));
    }
    return TextResult<PresetMap>::ok(std::move(map));
}

// The key is copied into a std::string because PresetMap has no lookup by string_view. The result
// owns its text, so callers may move from it without changing the map.
TextResult<std::string> preset_value(const PresetMap& map, std::string_view key) {
    const auto it = map.find(std::string(key));
    if (it == map.end()) return TextResult<std::string>::fail("missing key: " + std::string(key));
    return TextResult<std::string>::ok(it->second);
}

// A missing-key message already names the key and is passed on as it is. Messages from
// parse_int_text do not, so the key is put in front, as in "upper3: invalid digit found in
// string".
TextResult<std::int32_t> preset_int(const PresetMap& map, std::string_view key) {
    auto v = preset_value(map, key);
    if (!v) return fail_with<std::int32_t>(std::move(v.error));
    auto n = parse_int_text(*v.value);
    if (!n) return fail_with<std::int32_t>(std::string(key) + ": " + n.error);
    return n;
}

// Case matters and numbers are refused: "True" and "1" both give the error below.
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

// This reader and the five after it only bind an enum to its key and its two name tables; the
// matching and the messages come from read_enum.
TextResult<DistShape> preset_dist_shape(const PresetMap& map) {
    return read_enum<DistShape>(map, "dist_shape", kDistShapePresetNames, params::kDistShapeTexts);
}
TextResult<FxLfoShape> preset_lfo_shape(const PresetMap& map, std::string_view key) {
    return read_enum<FxLfoShape>(map, key, kFxLfoShapePresetNames, params::kFxLfoShapeTexts);
}
TextResult<DelayType> preset_delay_type(const PresetMap& map) {
    return read_enum<DelayType>(map, "delay_type", kDelayTypePresetNames, params::kDelayTypeTexts);
}
TextResult<ReverbType> preset_reverb_type(const PresetMap& map) {
    return read_enum<ReverbType>(map, "reverb_type", kReverbTypePresetNames, params::kReverbTypeTexts);
}
TextResult<FilterMode> preset_fxfilter_mode(const PresetMap& map) {
    return read_enum<FilterMode>(map, "fxfilter_mode", kFilterModePresetNames, params::kFilterModeTexts);
}
TextResult<RotarySpeed> preset_rotary_speed(const PresetMap& map) {
    return read_enum<RotarySpeed>(map, "rotary_speed", kRotarySpeedPresetNames, params::kRotarySpeedTexts);
}

// Gives either exactly `count` levels or an error, which is what lets read_preset_text copy the
// result into a fixed array without checking its size.
TextResult<std::vector<std::uint8_t>> read_drawbar_keys(const PresetMap& map, std::string_view stem,
                                                        std::size_t count) {
    using R = TextResult<std::vector<std::uint8_t>>;
    std::vector<std::uint8_t> levels;
    levels.reserve(count);
    for (std::size_t k = 1; k <= count; ++k) {
        const std::string key = key_of(stem, k);
        auto v = preset_int(map, key);
        if (!v) return R::fail(std::move(v.error));
        // Checked on the 32-bit value, before narrowing: 256 cast to a byte would become 0 and
        // pass as a valid level.
        if (*v.value < 0 || *v.value > 8) return R::fail(key + ": " + std::to_string(*v.value) + " is outside 0 to 8");
        levels.push_back(static_cast<std::uint8_t>(*v.value));
    }
    return R::ok(std::move(levels));
}

namespace {

// Reads one field into `out`, or keeps `error` as the first failure. Optional keys that are
// absent take `fallback`; present ones are read like required keys.
struct FxReader {
    // Held by reference, so the map must outlive the reader.
    const PresetMap& map;
    // Serves as the message and as the failure flag at once, so a failed read must always bring a
    // message that is not empty.
    std::string error;

    bool failed() const noexcept { return !error.empty(); }

    // Writes `out` only on success. The return value lets a caller skip work that depends on the
    // value read.
    template <typename T>
    bool take(TextResult<T> r, T& out) {
        if (!r) {
            error = std::move(r.error);
            return false;
        }
        out = *r.value;
        return true;
    }

    // Does nothing after an earlier failure. The generated list of field calls can therefore run
    // to its end without a check after each one, and the first message survives.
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
    // An absent float takes the Init value, fails the text, or leaves the effect off, by its row.
    void float_field(std::string_view key, float& out, float init, params::FxTextRule rule) {
        switch (rule) {
            case params::FxTextRule::Required:
                required(key, out);
                return;
            case params::FxTextRule::Optional:
                optional(key, out, init);
                return;
            case params::FxTextRule::AbsentOff:
                // Zero replaces the row's Init value here, so a text without this key does not
                // gain an effect it never mentioned.
                optional(key, out, 0.0f);
                return;
        }
    }
    template <std::size_t N>
    void enum_field(std::string_view key, std::uint8_t& out, std::uint8_t init,
                    const std::array<std::string_view, N>& names, std::span<const EnumText> param_names) {
        if (failed()) return;
        // Read into a local first, so a name that is not recognised leaves `out` as it was.
        std::uint8_t value = init;
        if (has_key(map, key) && !take(read_enum<std::uint8_t>(map, key, names, param_names), value)) return;
        out = value;
    }
    // Any integer is taken, then held to min..max without complaint.
    void int_field(std::string_view key, std::uint8_t& out, std::uint8_t init, std::int32_t min, std::int32_t max) {
        if (failed()) return;
        // The default goes in first, so an absent key needs no further work and a malformed number
        // leaves the default behind along with the error.
        out = init;
        if (!has_key(map, key)) return;
        std::int32_t v = 0;
        // Held to the range before the cast: with a range of 1 to 8, 300 becomes 8, whereas
        // narrowing first would have made it 44.
        if (take(preset_int(map, key), v)) out = static_cast<std::uint8_t>(v < min ? min : v > max ? max : v);
    }
    void bool_field(std::string_view key, bool& out, bool init) {
        if (failed()) return;
        out = init;
        if (has_key(map, key)) take(preset_bool(map, key), out);
    }
};

}  // namespace

// Each row becomes one FxReader call under the key that write_fx_section writes. The row order
// decides which error is reported when several fields are bad.
TextResult<FxSettings> read_fx_section(const PresetMap& map) {
    FxSettings s;
    FxReader r{map, {}};
#define KFX_FLOAT(group, member, host, setting, init, text, ...) \
    r.float_field(#setting, s.setting, init, params::FxTextRule::text);
#define KFX_MOD_FLOAT(group, member, host, dest, dest_number, dest_id, setting, init, text, ...) \
    r.float_field(#setting, s.setting, init, params::FxTextRule::text);
// The init and table names in the rows are unqualified, so params:: is added here. The reader gets
// both tables, since either spelling of a value is accepted.
#define KFX_ENUM(group, member, host, setting, init, name, texts, preset_names) \
    r.enum_field(#setting, s.setting, static_cast<std::uint8_t>(params::init), params::preset_names, params::texts);
#define KFX_INT(group, member, host, setting, init, name, min, max) r.int_field(#setting, s.setting, init, min, max);
#define KFX_BOOL(group, member, host, setting, init, name) r.bool_field(#setting, s.setting, init);
#include "kestrune/src/params/fx_tables/fx_table_rows_begin.hpp"
    KESTRUNE_FX_STORED_ROWS
#include "kestrune/src/params/fx_tables/fx_table_rows_end.hpp"
    if (r.failed()) return TextResult<FxSettings>::fail(std::move(r.error));
    return TextResult<FxSettings>::ok(s);
}

// The record is filled in a local and returned only once every read has succeeded, so a caller
// never receives a half-read preset.
TextResult<PresetSettings> read_preset_text(std::string_view raw) {
    using R = TextResult<PresetSettings>;
    // Repair comes first because trim_unicode expects valid UTF-8. `text` must stay alive while
    // `first` is in use, as that is a view into it.
    const std::string text = utf8_repaired(raw);

    const std::size_t lf = text.find('\n');
    std::string_view first = std::string_view(text).substr(0, lf == std::string::npos ? text.size() : lf);
    if (lf != std::string::npos && !first.empty() && first.back() == '\r') first.remove_suffix(1);
    first = trim_unicode(first);
    // A first line of nothing but white space gives this message too, even if later lines hold
    // text.
    if (text.empty() || first.empty()) return R::fail("the clipboard is empty");
    // The version is part of the comparison, so a header ending in "v2" is refused before any key
    // is read.
    if (first != kPresetHeader) return R::fail("the clipboard doesn't hold a Quorle sound");

    auto parsed = parse_preset_lines(text);
    if (!parsed) return R::fail(std::move(parsed.error));
    // Refers into `parsed`, which lives until the function returns.
    const PresetMap& map = *parsed.value;

    PresetSettings p;
    // Mutable views into `p`, in the order of kDrawbarStems, so the copy below fills the record
    // directly.
    std::span<std::uint8_t> bars[] = {p.upper, p.lower, p.pedal};
    for (std::size_t s = 0; s < std::size(kDrawbarStems); ++s) {
        auto levels = read_drawbar_keys(map, kDrawbarStems[s], bars[s].size());
        if (!levels) return R::fail(std::move(levels.error));
        std::copy(levels.value->begin(), levels.value->end(), bars[s].begin());
    }
    // Ties a key to the address of its field in `p`, so a run of switches can share one
    // read-and-check loop. The order of the entries is the order in which errors surface.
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
    // Read between the two groups of switches to keep the order of the written lines, and with it
    // the order of errors.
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
