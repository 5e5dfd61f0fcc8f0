// FxFrame: every effect parameter's value for one sample, already smoothed, tempo-synced and
// modulated. Built on the audio thread's stack once per sample and passed by reference to each
// effect of that sample. Floats are plain values in the unit of the matching parameter; the
// bytes at the end are enumeration variant numbers and switches.
#pragma once

#include <cstdint>

namespace kestrune::effects {

struct FxFrame {
    // Distortion: drive a factor; tone, mix, keep 0..1; bias -1..1; low cut, crossover Hz; presence dB.
    float dist_drive = 0.0f;
    float dist_tone = 0.0f;
    float dist_mix = 0.0f;
    float dist_bias = 0.0f;
    float dist_low_cut = 0.0f;
    float dist_presence = 0.0f;
    float dist_xover = 0.0f;
    float dist_keep = 0.0f;
    // Chorus: rate Hz (or the synced rate); depth, delay ms; mix, spread 0..1; phase degrees; tone Hz.
    float chorus_rate = 0.0f;
    float chorus_depth = 0.0f;
    float chorus_delay = 0.0f;
    float chorus_mix = 0.0f;
    float chorus_spread = 0.0f;
    float chorus_phase = 0.0f;
    float chorus_tone = 0.0f;
    float chorus_drift = 0.0f;
    // Delay: time s (or the synced time); cuts Hz.
    float delay_time = 0.0f;
    float delay_feedback = 0.0f;
    float delay_mix = 0.0f;
    float delay_low_cut = 0.0f;
    float delay_high_cut = 0.0f;
    // Reverb: all 0..1.
    float reverb_size = 0.0f;
    float reverb_damp = 0.0f;
    float reverb_width = 0.0f;
    float reverb_mix = 0.0f;
    // Flanger: rate Hz (or the synced rate); depth, delay ms; phase degrees; damp Hz.
    float flanger_rate = 0.0f;
    float flanger_depth = 0.0f;
    float flanger_delay = 0.0f;
    float flanger_feedback = 0.0f;
    float flanger_mix = 0.0f;
    float flanger_phase = 0.0f;
    float flanger_damp = 0.0f;
    // Filter: cutoff Hz; resonance as the parameter's plain value; mix 0..1.
    float filter_cutoff = 0.0f;
    float filter_res = 0.0f;
    float filter_mix = 0.0f;
    // EQ: cuts and frequencies Hz, gains dB, mix 0..1.
    float eq_low_cut = 0.0f;
    float eq_low_freq = 0.0f;
    float eq_low_gain = 0.0f;
    float eq_mid_freq = 0.0f;
    float eq_mid_gain = 0.0f;
    float eq_mid_q = 0.0f;
    float eq_high_freq = 0.0f;
    float eq_high_gain = 0.0f;
    float eq_high_cut = 0.0f;
    float eq_mix = 0.0f;
    // Rotary: distance m, spread degrees, balance -1..1, mix 0..1.
    float rotary_distance = 0.0f;
    float rotary_spread = 0.0f;
    float rotary_balance = 0.0f;
    float rotary_mix = 0.0f;

    std::uint8_t rotary_speed = 0;     // RotarySpeed: 0 Stop, 1 Slow, 2 Fast (after modulation)
    bool rotary_brake = false;         // after modulation
    std::uint8_t chorus_voices = 0;
    std::uint8_t filter_mode = 0;      // FilterMode
    std::uint8_t delay_type = 0;       // DelayType
    std::uint8_t dist_shape = 0;       // DistShape
    std::uint8_t reverb_type = 0;      // ReverbType
    bool chorus_triangle = false;      // "Chorus Shape" is Triangle
    bool flanger_triangle = false;     // "Flanger Shape" is Triangle
};

}  // namespace kestrune::effects
