// The modulation matrix's host parameters (two slots, each routing one source to one effect
// parameter), the source / via / destination tables, and the application of a normalized
// modulation offset to a float destination. Also the output "Gain" parameter builder.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "bridge/params/param.hpp"
#include "kestrune/src/params/fx.hpp"
#include "kestrune/src/params/mod_destinations.hpp"

namespace kestrune::params {

enum class ModSource : std::uint8_t {
    Env1 = 0,
    Env2 = 1,
    Lfo1 = 2,
    Lfo2 = 3,
    Velocity = 4,
    KeyTrack = 5,
    ModWheel = 6,
    PitchBend = 7,
    Aftertouch = 8,
    Random = 9,
    Breath = 10,
    Pedal = 11,
    PedalLatch = 12,
};
inline constexpr std::size_t kModSourceCount = 13;

// 0 is no via source; i = 1..13 is ModSource i-1.
enum class ModVia : std::uint8_t {
    None = 0,
    Env1,
    Env2,
    Lfo1,
    Lfo2,
    Velocity,
    KeyTrack,
    ModWheel,
    PitchBend,
    Aftertouch,
    Random,
    Breath,
    Pedal,
    PedalLatch,
};
inline constexpr std::size_t kModViaCount = 14;

struct ModSourceInfo {
    std::string_view name;  // hosts and editor alike
    std::string_view id;
    bool bipolar;
};

inline constexpr std::array<ModSourceInfo, kModSourceCount> kModSources = {{
    {"Env 1", "env1", false},
    {"Env 2", "env2", false},
    {"LFO 1", "lfo1", true},
    {"LFO 2", "lfo2", true},
    {"Velocity", "vel", false},
    {"Key track", "key", true},
    {"Mod wheel", "mw", false},
    {"Pitch bend", "bend", true},
    {"Aftertouch", "at", false},
    {"Random", "rnd", true},
    {"Breath", "breath", false},
    {"Pedal", "ped", false},
    {"Pedal latch", "ped_l", false},
}};

// Editor texts ("" for an index outside the table).
std::string_view mod_source_name(ModSource source) noexcept;
std::string_view mod_destination_name(ModDestination destination) noexcept;
bool mod_source_is_bipolar(ModSource source) noexcept;

// Host parameter variants.
std::vector<EnumVariant> mod_source_variants();
std::vector<EnumVariant> mod_via_variants();  // "—" / "none", then the sources
std::vector<EnumVariant> mod_destination_variants();

// One modulation slot n (1-based).
struct ModSlotParams {
    ModSlotParams(int n, ModSource source, ModDestination destination, float amount);
    EnumParam src;
    EnumParam dst;
    FloatParam amt;  // depth in normalized units of the destination
    EnumParam via;
    BoolParam flip;
    BoolParam byp;
    ParamList list_parameters();
};

ModSlotParams mod_slot_params_new(int n, ModSource source, ModDestination destination, float amount);

struct ModSlotDefaults {
    ModSource source;
    ModDestination destination;
    float amount;
};

inline constexpr std::size_t kModSlotCount = 2;
inline constexpr std::string_view kModSlotGroup = "Mod slot";

// Mod wheel and the latched sustain pedal both switch the rotor speed.
inline constexpr std::array<ModSlotDefaults, kModSlotCount> kDefaultModSlots = {{
    {ModSource::ModWheel, ModDestination::FxRotarySpeed, 1.0f},
    {ModSource::PedalLatch, ModDestination::FxRotarySpeed, 1.0f},
}};

struct ModMatrixParams {
    explicit ModMatrixParams(const std::array<ModSlotDefaults, kModSlotCount>& defaults = kDefaultModSlots);
    ModMatrixParams(const ModMatrixParams&) = delete;
    ModMatrixParams& operator=(const ModMatrixParams&) = delete;

    std::array<ModSlotParams, kModSlotCount> slots;  // slot 1 first
    ParamList list_parameters();
};

// The FxParams float parameter of float destination `index` (0..kFloatDestinationCount-1), or
// nullptr.
const FloatParam* mod_destination_param(const FxParams& fx, std::uint8_t index) noexcept;

// The float destination index that moves `param`, or none when no destination does.
std::optional<std::uint8_t> float_destination_of(const FxParams& fx, const FloatParam& param) noexcept;

// `value` moved by `offset` along the destination parameter's own normalized curve, never
// leaving its range. An index beyond the float destinations or a non-finite offset leaves the value as it is.
float modulated_plain_value(const FxParams& fx, std::uint8_t index, float value, float offset) noexcept;

// The output "Gain": a linear factor on a skewed range from -60 dB to `max_db` whose middle is
// halfway in dB; shown and typed in dB; logarithmic 50 ms smoothing.
FloatParam output_gain_param(float default_db, float max_db);
std::string gain_to_db_text(float gain);
std::optional<float> db_text_to_gain(std::string_view text);

}  // namespace kestrune::params
