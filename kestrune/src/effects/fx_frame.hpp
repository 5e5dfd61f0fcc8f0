// FxFrame: every effect parameter's value for one sample, already smoothed, tempo-synced and
// modulated. Built on the audio thread's stack once per sample and passed by reference to each
// effect of that sample. Floats are plain values in the unit of the matching parameter; the
// bytes at the end are enumeration variant numbers and switches.
#pragma once

#include <cstdint>

#include "kestrune/src/params/fx_tables/fx_table.hpp"

namespace kestrune::effects {

struct FxFrame {
    // One float per smoothed row of the effect tables (fx_tables/), named by its frame column,
    // in the tables' stored order: the distortion's, chorus's, delay's, reverb's, flanger's,
    // filter's, EQ's and rotary's. Each is in the unit of its parameter (Hz, ms, s, dB,
    // degrees, metres, or the plain 0..1 / -1..1 value); a rate or delay time that follows the
    // tempo holds the synced value.
#define KFX_FLOAT(group, member, host, setting, init, text, frame, ...) float frame = 0.0f;
#define KFX_MOD_FLOAT(group, member, host, dest, dest_number, dest_id, setting, init, text, frame, ...) \
    float frame = 0.0f;
#include "kestrune/src/params/fx_tables/fx_table_rows_begin.hpp"
    KESTRUNE_FX_STORED_ROWS
#include "kestrune/src/params/fx_tables/fx_table_rows_end.hpp"

    std::uint8_t rotary_speed = 0;  // RotarySpeed: 0 Stop, 1 Slow, 2 Fast (after modulation)
    bool rotary_brake = false;      // after modulation
    std::uint8_t chorus_voices = 0;
    std::uint8_t filter_mode = 0;   // FilterMode
    std::uint8_t delay_type = 0;    // DelayType
    std::uint8_t dist_shape = 0;    // DistShape
    std::uint8_t reverb_type = 0;   // ReverbType
    bool chorus_triangle = false;   // "Chorus Shape" is Triangle
    bool flanger_triangle = false;  // "Flanger Shape" is Triangle
};

}  // namespace kestrune::effects
