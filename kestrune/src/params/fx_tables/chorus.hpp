// The Chorus's parameters, one row each in stored order (columns: fx_table.hpp).
#pragma once

// clang-format off
#define KESTRUNE_FX_CHORUS_TABLE \
    KFX_ON(chorus, on, 0, "Chorus On", chorus_mix) \
    KFX_MOD_FLOAT(chorus, rate, 1, FxChorusRate, 9, "fx_chorus_rate", chorus_rate, 0.6f, Required, chorus_rate, 0, "Rate", "Chorus Rate", skewed_float, kLfoRateMinHz, kLfoRateMaxHz, kInvSqrt8Skew, " Hz") \
    KFX_SYNC(chorus, sync, 2, "Chorus Sync") \
    KFX_MOD_FLOAT(chorus, depth, 3, FxChorusDepth, 10, "fx_chorus_depth", chorus_depth, 4.0f, Required, chorus_depth, 1, "Depth", "Chorus Depth", unit_float, 0.0f, 15.0f, " ms") \
    KFX_FLOAT(chorus, delay, 4, chorus_delay, 12.0f, Required, chorus_delay, 2, "Time", "Chorus Delay", unit_float, 1.0f, 25.0f, " ms") \
    KFX_MOD_FLOAT(chorus, mix, 5, FxChorusMix, 11, "fx_chorus_mix", chorus_mix, 0.0f, Required, chorus_mix, 3, "Mix", "Chorus Mix", unit_float, 0.0f, 1.0f) \
    KFX_INT(chorus, voices, 6, chorus_voices, 2, "Chorus Voices", 1, 4) \
    KFX_FLOAT(chorus, spread, 7, chorus_spread, 1.0f, Optional, chorus_spread, 4, "Spread", "Chorus Spread", unit_float, 0.0f, 1.0f) \
    KFX_ENUM(chorus, shape, 8, chorus_shape, FxLfoShape::Sine, "Chorus Shape", kFxLfoShapeTexts, kFxLfoShapePresetNames) \
    KFX_FLOAT(chorus, phase, 9, chorus_phase, 90.0f, Optional, chorus_phase, 5, "Phase", "Chorus Phase", unit_float, 0.0f, 180.0f, "°") \
    KFX_FLOAT(chorus, tone, 10, chorus_tone, 20000.0f, Optional, chorus_tone, 6, "Tone", "Chorus Tone", freq_param_with_off, 1000.0f, 20000.0f, 20000.0f) \
    KFX_FLOAT(chorus, drift, 11, chorus_drift, 0.0f, Optional, chorus_drift, 7, "Drift", "Chorus Drift", unit_float, 0.0f, 1.0f)
// clang-format on
