// The Rotary's parameters, one row each in stored order (columns: fx_table.hpp). Speed and
// brake are also the two switch destinations of the modulation matrix (matrix.hpp). A text
// without a rotary mix pastes with the rotary off, like every other effect whose mix is absent.
#pragma once

// clang-format off
#define KESTRUNE_FX_ROTARY_TABLE \
    KFX_ON(rotary, on, 0, "Rotary On", rotary_mix) \
    KFX_ENUM(rotary, speed, 1, rotary_speed, RotarySpeed::Slow, "Rotary Speed", kRotarySpeedTexts, kRotarySpeedPresetNames) \
    KFX_BOOL(rotary, brake, 2, rotary_brake, false, "Rotary Brake") \
    KFX_FLOAT(rotary, dist, 3, rotary_distance, 0.6f, Optional, rotary_distance, 1, "Distance", "Rotary Distance", rotor_float, 0.4f, 2.0f, " m") \
    KFX_FLOAT(rotary, spread, 4, rotary_spread, 120.0f, Optional, rotary_spread, 0, "Spread", "Rotary Spread", rotor_float, 0.0f, 180.0f, "°") \
    KFX_FLOAT(rotary, bal, 5, rotary_balance, 0.0f, Optional, rotary_balance, 2, "Balance", "Rotary Balance", unit_float, -1.0f, 1.0f) \
    KFX_FLOAT(rotary, mix, 6, rotary_mix, 1.0f, AbsentOff, rotary_mix, 3, "Mix", "Rotary Mix", unit_float, 0.0f, 1.0f)
// clang-format on
