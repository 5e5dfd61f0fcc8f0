/*
 * Builds the modulation matrix's host parameters from the source and destination tables, and links
 * float destinations to the effect parameters they move. The slot constructors take their variant
 * lists from those tables, so a stored choice is a table position. Both lookups between
 * destination index and parameter expand the effect table rows, and modulated_plain_value uses the
 * first to find the range it moves a value along. The output gain builder at the end stands apart
 * from the matrix and hands its two text converters to the parameter it creates.
 */
#include "kestrune/src/params/matrix.hpp"

#include <cmath>
#include <utility>

#include "bridge/params/value_text.hpp"

namespace kestrune::params {

using bridge::params::entry;
using bridge::params::FloatParamOptions;
using bridge::params::FloatRange;
using bridge::params::SmoothingStyle;
namespace text = bridge::params;

std::string_view mod_source_name(ModSource source) noexcept {
    const auto i = static_cast<std::size_t>(source);
    return i < kModSources.size() ? kModSources[i].name : std::string_view{};
}

bool mod_source_is_bipolar(ModSource source) noexcept {
    const auto i = static_cast<std::size_t>(source);
    return i < kModSources.size() && kModSources[i].bipolar;
}

std::string_view mod_destination_name(ModDestination destination) noexcept {
    const auto i = static_cast<std::size_t>(destination);
    return i < kModDestinations.size() ? kModDestinations[i].display : std::string_view{};
}

std::vector<EnumVariant> mod_source_variants() {
    std::vector<EnumVariant> out;
    // The order must match the ModSource enumerators, because ModSlotParams passes the cast
    // enumerator as the default variant index.
    for (const auto& s : kModSources) out.push_back({std::string(s.name), std::string(s.id)});
    return out;
}

std::vector<EnumVariant> mod_via_variants() {
    std::vector<EnumVariant> out{{"\u2014", "none"}};
    for (const auto& s : kModSources) out.push_back({std::string(s.name), std::string(s.id)});
    return out;
}

std::vector<EnumVariant> mod_destination_variants() {
    std::vector<EnumVariant> out;
    // Hosts get host_name here, while mod_destination_name gives the editor the display text.
    for (const auto& d : kModDestinations) out.push_back({std::string(d.host_name), std::string(d.id)});
    return out;
}

namespace {
std::string slot_name(int n, std::string_view what) { return "Mod " + std::to_string(n) + " " + std::string(what); }
}  // namespace

// The slot number goes only into the visible names; the ids in list_parameters are the same for
// both slots. The via default of 0 is the "none" entry.
ModSlotParams::ModSlotParams(int n, ModSource source, ModDestination destination, float amount)
    : src(slot_name(n, "Src"), static_cast<std::int32_t>(source), mod_source_variants()),
      dst(slot_name(n, "Dst"), static_cast<std::int32_t>(destination), mod_destination_variants()),
      amt(slot_name(n, "Amt"), amount, FloatRange::linear(-1.0f, 1.0f),
          FloatParamOptions{SmoothingStyle::Linear, kDefaultSmoothingMs, "", two_decimals_text, {}, {}}),
      via(slot_name(n, "Via"), 0, mod_via_variants()),
      flip(slot_name(n, "Flip"), false),
      byp(slot_name(n, "Bypass"), false) {}

ParamList ModSlotParams::list_parameters() {
    return {entry(src, "src"), entry(dst, "dst"),   entry(amt, "amt"),
            entry(via, "via"), entry(flip, "flip"), entry(byp, "byp")};
}

ModSlotParams mod_slot_params_new(int n, ModSource source, ModDestination destination, float amount) {
    return ModSlotParams(n, source, destination, amount);
}

// ModSlotParams has no default constructor, so raising kModSlotCount needs a further initializer
// here.
ModMatrixParams::ModMatrixParams(const std::array<ModSlotDefaults, kModSlotCount>& d)
    : slots{mod_slot_params_new(1, d[0].source, d[0].destination, d[0].amount),
            mod_slot_params_new(2, d[1].source, d[1].destination, d[1].amount)} {}

ParamList ModMatrixParams::list_parameters() {
    ParamList out;
    for (std::size_t k = 0; k < slots.size(); ++k) {
        bridge::params::append_array_element(out, kModSlotGroup, static_cast<int>(k) + 1, slots[k].list_parameters());
    }
    return out;
}

const FloatParam* mod_destination_param(const FxParams& fx, std::uint8_t index) noexcept {
    if (index >= kFloatDestinationCount) return nullptr;
    const FloatParam* params[kFloatDestinationCount] = {};
// Each modulated row stores its address at its own number less the first one: Chorus Rate (9)
// lands six cells after Filter Cutoff (3). A row number outside the float destinations would write
// past the array.
#define KFX_MOD_FLOAT(group, member, host, dest, dest_number, ...) \
    params[dest_number - kFirstFloatDestination] = &fx.group.member;
#include "kestrune/src/params/fx_tables/fx_table_rows_begin.hpp"
    KESTRUNE_FX_KIND_ROWS
#include "kestrune/src/params/fx_tables/fx_table_rows_end.hpp"
    return params[index];
}

std::optional<std::uint8_t> float_destination_of(const FxParams& fx, const FloatParam& param) noexcept {
// Parameters are matched by address, so `param` must be a member of this very `fx`; a copy or
// another instance's parameter finds nothing.
#define KFX_MOD_FLOAT(group, member, host, dest, ...) \
    if (&param == &fx.group.member) return float_destination(ModDestination::dest);
#include "kestrune/src/params/fx_tables/fx_table_rows_begin.hpp"
    KESTRUNE_FX_KIND_ROWS
#include "kestrune/src/params/fx_tables/fx_table_rows_end.hpp"
    return std::nullopt;
}

float modulated_plain_value(const FxParams& fx, std::uint8_t index, float value, float offset) noexcept {
    const FloatParam* p = mod_destination_param(fx, index);
    if (p == nullptr) return value;
    const FloatRange& range = p->range();
    // A NaN would otherwise spread through the sum. With offset 0 the value still makes the round
    // trip, so one outside the range comes back clamped, whereas an unknown index returns it
    // untouched.
    if (!std::isfinite(offset)) offset = 0.0f;
    // normalize and unnormalize both clamp, so the result stays inside the range.
    return range.unnormalize(range.normalize(value) + offset);
}

// ---- Output gain --------------------------------------------------------------------------

namespace {

constexpr float kGainMinDb = -60.0f;
constexpr float kGainMin = 0.001f;         // -60 dB
constexpr float kSilenceDb = -100.0f;      // at or below: a gain of 0
constexpr float kMinusInfGain = 0.00001f;  // below: shown as "-inf"
constexpr float kGainSmoothingMs = 50.0f;

// -60 dB gives 0.001 and 0 dB gives 1; NaN fails the comparison and gives 0.
float db_to_gain(float db) { return db > kSilenceDb ? std::pow(10.0f, db / 20.0f) : 0.0f; }

}  // namespace

std::string gain_to_db_text(float gain) {
    // The negated test also catches NaN, and keeps zero and negative gains away from the
    // logarithm. A gain of 0.5 reads "-6.02".
    if (!(gain >= kMinusInfGain)) return "-inf";
    return text::format_fixed(20.0 * std::log10(static_cast<double>(gain)), 2);
}

std::optional<float> db_text_to_gain(std::string_view t) {
    t = text::trim(t);
    std::size_t end = t.size();
    while (end > 0) {
        const char c = t[end - 1];
        // Strips unit letters in any order and case, so "-6 dBFS" and "-6 db" both leave "-6".
        if (c == ' ' || c == '\t' || c == 'd' || c == 'D' || c == 'b' || c == 'B' || c == 'f' || c == 'F' || c == 's' ||
            c == 'S') {
            --end;
        } else {
            break;
        }
    }
    t = t.substr(0, end);
    // "-inf" loses its final f to the trimming above.
    if (text::iequals(t, "-in")) return 0.0f;
    const auto db = text::parse_number(t);
    if (!db) return std::nullopt;
    const float gain = db_to_gain(static_cast<float>(*db));
    // A huge entry such as 1000 dB overflows float to infinity and is refused. The range's upper
    // limit is not checked here.
    if (!std::isfinite(gain)) return std::nullopt;
    return gain;
}

FloatParam output_gain_param(float default_db, float max_db) {
    const float max_gain = db_to_gain(max_db);
    const float mid_gain = db_to_gain((max_db + kGainMinDb) / 2.0f);
    // Solves p^factor = 0.5, where p is the linear position of the halfway-dB gain. For max_db = 6
    // the middle is -27 dB, a gain of about 0.0447, so p is about 0.0219 and the factor about
    // 0.181. max_db must lie above -60, or the divisor is no longer positive.
    const float factor = std::log(0.5f) / std::log((mid_gain - kGainMin) / (max_gain - kGainMin));
    FloatParamOptions o{SmoothingStyle::Logarithmic, kGainSmoothingMs, " dB", gain_to_db_text, db_text_to_gain, {}};
    return FloatParam("Gain", db_to_gain(default_db), FloatRange::skewed(kGainMin, max_gain, factor), std::move(o));
}

}  // namespace kestrune::params
