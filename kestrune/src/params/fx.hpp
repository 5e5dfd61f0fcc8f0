// The effects rack's host parameters: one group per effect kind, the eight chain-position
// parameters, the eight X/Y pad pairs and the rotor-phase channel; plus the builders and value
// texts the groups share. The effect enumerations are in fx_enums.hpp.
//
// Parameters hold atomics and cannot be moved: every set is built in place from its defaults
// and handed out behind a std::unique_ptr or as a member of the parameter tree.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/params/param.hpp"
#include "kestrune/src/osc_buffer/data_channel.hpp"
#include "kestrune/src/params/fx_enums.hpp"
#include "kestrune/src/params/fx_settings.hpp"
#include "kestrune/src/params/fx_tables/fx_table.hpp"

namespace kestrune::params {

using bridge::params::BoolParam;
using bridge::params::EnumParam;
using bridge::params::EnumVariant;
using bridge::params::FloatParam;
using bridge::params::IntParam;
using bridge::params::ParamList;

// The host parameter variants of an enumeration table.
std::vector<EnumVariant> enum_variants(std::span<const EnumText> texts);

// ---- Value texts and builders -------------------------------------------------------------

using ValueToText = std::function<std::string(float)>;
using TextToValue = std::function<std::optional<float>(std::string_view)>;

inline constexpr float kDefaultSmoothingMs = 20.0f;
inline constexpr float kRotorSmoothingMs = 200.0f;
inline constexpr float kFreqSkewFactor = 0.25f;
inline constexpr float kEqGainRangeDb = 18.0f;

std::string two_decimals_text(float value);
std::string three_decimals_text(float value);

// "150 Hz" below 1000 Hz (after rounding to the nearest Hz), else "2.0 kHz".
std::string frequency_text(float hz);
// A number with an optional Hz or kHz suffix in any case ("2k", "2 kHz", "150hz"), or a note
// name with optional cents after a comma ("A4", "A4, 50"). None for anything else.
std::optional<float> frequency_from_text(std::string_view text);
// A note name such as "C4", "c#3", "Bb-1" as a MIDI note number (A4 = 69).
std::optional<int> parse_note_name(std::string_view text);

// "Off" at or beyond the off end of the range (the bottom when off <= min, else the top).
ValueToText off_value_to_text(float off, float min, ValueToText inner);
// The word off in any case (white space around it ignored) gives `off`; else `inner`.
TextToValue off_text_to_value(float off, TextToValue inner);

// Pre-delay: seconds shown as whole milliseconds (the unit " ms" is the parameter's).
std::string seconds_to_ms_text(float seconds);
// "12", "12ms", "12 ms " -> 0.012 s.
std::optional<float> ms_text_to_value(std::string_view text);

// Linear -18..+18 dB, 20 ms linear smoothing, unit " dB", two decimals.
FloatParam gain_db_param(std::string name, float default_db);
// Skewed min..max (factor 0.25), 20 ms linear smoothing, frequency text and entry.
FloatParam freq_param(std::string name, float default_hz, float min_hz, float max_hz);
// freq_param that shows and accepts "Off" at the off value.
FloatParam freq_param_with_off(std::string name, float default_hz, float min_hz, float max_hz, float off_hz);

// ---- Effect groups ------------------------------------------------------------------------
// Each group's `list_parameters` gives its own members by inner id, in host order.

inline constexpr float kDelayTimeMinS = 0.02f;
inline constexpr float kDelayTimeMaxS = 2.0f;

// FilterParams, DistortionParams, ChorusParams, FlangerParams, DelayParams, ReverbParams,
// EqParams and RotaryParams: one member per row of the effect's table (fx_tables/), built from
// the settings' values.
#define KFX_ON(group, member, ...) BoolParam member;
#define KFX_FLOAT(group, member, ...) FloatParam member;
#define KFX_MOD_FLOAT(group, member, ...) FloatParam member;
#define KFX_FREE_FLOAT(group, member, ...) FloatParam member;
#define KFX_ENUM(group, member, ...) EnumParam member;
#define KFX_INT(group, member, ...) IntParam member;
#define KFX_BOOL(group, member, ...) BoolParam member;
#define KFX_SYNC(group, member, ...) EnumParam member;
#define KFX_GROUP_STRUCT(Kind, group, Type, TABLE) \
    struct Type {                                  \
        explicit Type(const FxSettings& s);        \
        TABLE                                      \
        ParamList list_parameters();               \
    };
KESTRUNE_FX_TABLES(KFX_GROUP_STRUCT)
#undef KFX_GROUP_STRUCT
#include "kestrune/src/params/fx_tables/fx_table_rows_end.hpp"

// The delay time in seconds that "Delay Sync" asks for at `bpm`, clamped into the "Delay
// Time" range; none when the sync choice is the free time. A tempo that is not a number
// counts as 1 BPM.
std::optional<float> synced_delay_time(const DelayParams& delay, float bpm);

// One chain position k (1..8): value v in 1..8 runs FxKind v-1 there. Hidden, not automatable.
struct FxSlotParams {
    FxSlotParams(int position, FxKind default_kind);
    IntParam kind;
    ParamList list_parameters();
};

// The X/Y pad choice of one effect kind: indices into that kind's pad target list.
struct FxPadParams {
    FxPadParams();
    IntParam x;
    IntParam y;
    ParamList list_parameters();
};

inline constexpr std::size_t kFxSlotCount = 8;
inline constexpr std::int32_t kFxSlotMax = 15;
inline constexpr std::size_t kRotorAngleCount = 2;  // horn, drum (turns)

// Id prefixes and group names of the effect groups, in member order.
#define KFX_GROUP_PREFIX(Kind, group, Type, TABLE) #group "_",
#define KFX_GROUP_NAME(Kind, group, Type, TABLE) #Kind,
inline constexpr std::array<std::string_view, kFxKindCount> kFxGroupPrefixes = {KESTRUNE_FX_TABLES(KFX_GROUP_PREFIX)};
inline constexpr std::array<std::string_view, kFxKindCount> kFxGroupNames = {KESTRUNE_FX_TABLES(KFX_GROUP_NAME)};
#undef KFX_GROUP_PREFIX
#undef KFX_GROUP_NAME
inline constexpr std::string_view kFxSlotGroup = "FX order";
inline constexpr std::string_view kFxPadGroup = "FX pad";

struct FxParams {
    FxParams(const FxSettings& settings, const std::array<FxKind, kFxSlotCount>& order);
    FxParams(const FxParams&) = delete;
    FxParams& operator=(const FxParams&) = delete;

#define KFX_GROUP_MEMBER(Kind, group, Type, TABLE) Type group;
    KESTRUNE_FX_TABLES(KFX_GROUP_MEMBER)
#undef KFX_GROUP_MEMBER
    std::array<FxSlotParams, kFxSlotCount> slots;
    std::array<FxPadParams, kFxKindCount> pads;  // index = FxKind
    // Written by the audio thread at every block start; not a parameter.
    std::shared_ptr<osc_buffer::DataChannel> rotor_angles;

    ParamList list_parameters();
};

std::unique_ptr<FxParams> fx_params_new(const FxSettings& settings, const std::array<FxKind, kFxSlotCount>& order);

}  // namespace kestrune::params
