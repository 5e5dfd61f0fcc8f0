// The parameter tree of one plug-in instance: the organ parameters, the effects rack and the
// modulation matrix. Built once by `params_new` and shared between the plug-in object and the
// editor; the host bridge sees it through the ParamSet interface.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "bridge/params/param.hpp"
#include "bridge/params/param_set.hpp"
#include "kestrune/src/params/fx.hpp"
#include "kestrune/src/params/matrix.hpp"
#include "kestrune/src/presets/factory_preset.hpp"

namespace quorle::params {

using bridge::params::BoolParam;
using bridge::params::EnumParam;
using bridge::params::FieldMap;
using bridge::params::FloatParam;
using bridge::params::IntParam;
using bridge::params::ParamList;
using kestrune::params::FxParams;
using kestrune::params::ModMatrixParams;

inline constexpr std::size_t kManualDrawbarCount = 9;
inline constexpr std::size_t kPedalDrawbarCount = 2;
inline constexpr std::int32_t kDrawbarMax = 8;

inline constexpr float kTuningMinHz = 415.0f;
inline constexpr float kTuningMaxHz = 466.0f;
inline constexpr float kTuningDefaultHz = 440.0f;
inline constexpr std::int32_t kSplitMinNote = 36;
inline constexpr std::int32_t kSplitMaxNote = 49;
inline constexpr std::int32_t kSplitDefaultNote = 48;
inline constexpr std::int32_t kLowerSplitMinNote = 36;  // also "off": no lower region
inline constexpr std::int32_t kLowerSplitMaxNote = 84;
inline constexpr std::int32_t kChannelMax = 16;  // 0 is off
inline constexpr std::int32_t kLowerChannelDefault = 2;
inline constexpr std::int32_t kPedalChannelDefault = 3;
inline constexpr float kClickSmoothingMs = 20.0f;
inline constexpr float kGainDefaultDb = 0.0f;
inline constexpr float kGainMaxDb = 12.0f;

// One drawbar each; the inner ids are "pos", "pedal" and "lower".
struct UpperDrawbar {
    UpperDrawbar(std::size_t index, std::uint8_t level);
    IntParam pos;
    ParamList list_parameters();
};
struct PedalDrawbar {
    PedalDrawbar(std::size_t index, std::uint8_t level);
    IntParam pedal;
    ParamList list_parameters();
};
struct LowerDrawbar {
    LowerDrawbar(std::size_t index, std::uint8_t level);
    IntParam lower;
    ParamList list_parameters();
};

class QuorleParams final : public bridge::params::ParamSet {
public:
    // Defaults from the "Init" sound, the default chain order and the default mod slots.
    QuorleParams();
    QuorleParams(const QuorleParams&) = delete;
    QuorleParams& operator=(const QuorleParams&) = delete;

    // Member order is host order.
    EnumParam preset;
    std::array<UpperDrawbar, kManualDrawbarCount> upper_drawbars;  // 16' .. 1'
    std::array<PedalDrawbar, kPedalDrawbarCount> pedal_drawbars;   // 16', 8'
    std::array<LowerDrawbar, kManualDrawbarCount> lower_drawbars;  // 16' .. 1'
    BoolParam perc_on;
    BoolParam perc_third;
    BoolParam perc_soft;
    BoolParam perc_fast;
    FloatParam click;
    BoolParam vintage;
    BoolParam keycomp;
    FloatParam tuning;
    IntParam split;
    IntParam lsplit;
    IntParam lower_ch;
    IntParam pedal_ch;
    FloatParam gain;
    FxParams fx;
    ModMatrixParams mod_matrix;
    BoolParam pedal_hold;

    ParamList list_parameters() override;
    // The tree keeps no persisted field: always empty.
    FieldMap save_fields() const override;
    // Changes nothing; reports every key it is handed at trace level.
    void load_fields(const FieldMap& fields) override;

private:
    explicit QuorleParams(const kestrune::presets::PresetSettings& init);
};

std::shared_ptr<QuorleParams> params_new();

// Range 0..16 ("Off", "Ch 1".."Ch 16"), not automatable.
IntParam channel_param(std::string name, std::int32_t default_channel);

std::string channel_to_text(std::int32_t value);
std::string lower_split_to_text(std::int32_t value);  // "Off" below 37
std::string split_to_text(std::int32_t value);
// "C4" for 60; octave = floor(note / 12) - 1.
std::string note_text(std::int32_t note);

}  // namespace quorle::params
