// The plain record of every stored effect value, exchanged by factory presets, the preset text
// and the parameter defaults. Fields are named by their preset-text keys and kept in the order
// the preset text writes them. Floats are plain values in the units of the matching parameter;
// enumeration fields are indices of the named enumeration.
//
// The default member values are the "Init" sound's settings.
#pragma once

#include <array>
#include <cstdint>

namespace kestrune::params {

// The eight effect kinds; also the index of every per-kind array.
enum class FxKind : std::uint8_t { Filter = 0, Distortion = 1, Chorus = 2, Flanger = 3, Delay = 4, Reverb = 5, EQ = 6, Rotary = 7 };

inline constexpr std::size_t kFxKindCount = 8;

inline constexpr std::array<FxKind, kFxKindCount> kAllFxKinds = {
    FxKind::Filter, FxKind::Distortion, FxKind::Chorus, FxKind::Flanger,
    FxKind::Delay,  FxKind::Reverb,     FxKind::EQ,     FxKind::Rotary,
};

// The chain order a new instance starts with.
inline constexpr std::array<FxKind, kFxKindCount> kDefaultFxOrder = {
    FxKind::Filter,  FxKind::Distortion, FxKind::EQ,     FxKind::Chorus,
    FxKind::Flanger, FxKind::Delay,      FxKind::Rotary, FxKind::Reverb,
};

const char* fx_kind_name(FxKind kind) noexcept;

struct FxSettings {
    float dist_drive = 1.0f;
    float dist_tone = 0.5f;
    float dist_mix = 0.0f;
    std::uint8_t dist_shape = 0;  // DistShape: Soft
    float dist_bias = 0.0f;
    float dist_low_cut = 20.0f;
    float dist_presence = 0.0f;
    float dist_xover = 150.0f;
    float dist_keep = 0.0f;
    float chorus_rate = 0.6f;
    float chorus_depth = 4.0f;
    float chorus_delay = 12.0f;
    float chorus_mix = 0.0f;
    std::uint8_t chorus_voices = 2;
    float chorus_spread = 1.0f;
    std::uint8_t chorus_shape = 0;  // FxLfoShape: Sine
    float chorus_phase = 90.0f;
    float chorus_tone = 20000.0f;
    float chorus_drift = 0.0f;
    float delay_time = 0.3f;
    float delay_feedback = 0.35f;
    float delay_mix = 0.0f;
    std::uint8_t delay_type = 0;  // DelayType: Digital
    float delay_low_cut = 20.0f;
    float delay_high_cut = 20000.0f;
    float reverb_size = 0.6f;
    float reverb_damp = 0.5f;
    float reverb_width = 0.8f;
    float reverb_mix = 0.1f;
    std::uint8_t reverb_type = 0;  // ReverbType: Room
    float flanger_rate = 0.25f;
    float flanger_depth = 2.0f;
    float flanger_delay = 3.0f;
    float flanger_feedback = 0.5f;
    float flanger_mix = 0.0f;
    std::uint8_t flanger_shape = 0;  // FxLfoShape: Sine
    float flanger_phase = 180.0f;
    float flanger_damp = 20000.0f;
    std::uint8_t fxfilter_mode = 0;  // FilterMode: Lowpass
    float fxfilter_cutoff = 2000.0f;
    float fxfilter_res = 0.2f;
    float fxfilter_mix = 0.0f;
    float eq_low_cut = 20.0f;
    float eq_low_freq = 120.0f;
    float eq_low_gain = 0.0f;
    float eq_mid_freq = 1000.0f;
    float eq_mid_gain = 0.0f;
    float eq_mid_q = 1.0f;
    float eq_high_freq = 6000.0f;
    float eq_high_gain = 0.0f;
    float eq_high_cut = 20000.0f;
    float eq_mix = 0.0f;
    std::uint8_t rotary_speed = 1;  // RotarySpeed: Slow
    bool rotary_brake = false;
    float rotary_distance = 0.6f;
    float rotary_spread = 120.0f;
    float rotary_balance = 0.0f;
    float rotary_mix = 1.0f;

    friend bool operator==(const FxSettings&, const FxSettings&) = default;
};

// The "Init" sound's effect settings.
constexpr FxSettings init_fx_settings() noexcept { return FxSettings{}; }

}  // namespace kestrune::params
