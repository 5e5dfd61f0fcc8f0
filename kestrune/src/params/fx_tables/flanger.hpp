// The Flanger's parameters, one row each in stored order (columns: fx_table.hpp).
#pragma once

// clang-format off
#define KESTRUNE_FX_FLANGER_TABLE \
    KFX_ON(flanger, on, 0, "Flanger On", flanger_mix) \
    KFX_MOD_FLOAT(flanger, rate, 1, FxFlangerRate, 12, "fx_flanger_rate", flanger_rate, 0.25f, Optional, flanger_rate, 2, "Rate", "Flanger Rate", skewed_float, kLfoRateMinHz, kLfoRateMaxHz, kInvSqrt8Skew, " Hz") \
    KFX_SYNC(flanger, sync, 2, "Flanger Sync") \
    KFX_MOD_FLOAT(flanger, depth, 3, FxFlangerDepth, 13, "fx_flanger_depth", flanger_depth, 2.0f, Optional, flanger_depth, 3, "Depth", "Flanger Depth", unit_float, 0.1f, 7.0f, " ms") \
    KFX_FLOAT(flanger, delay, 4, flanger_delay, 3.0f, Optional, flanger_delay, 0, "Time", "Flanger Delay", unit_float, 1.0f, 15.0f, " ms") \
    KFX_MOD_FLOAT(flanger, fb, 5, FxFlangerFeedback, 14, "fx_flanger_feedback", flanger_feedback, 0.5f, Optional, flanger_feedback, 1, "Feedback", "Flanger Feedback", unit_float, -0.95f, 0.95f) \
    KFX_MOD_FLOAT(flanger, mix, 6, FxFlangerMix, 15, "fx_flanger_mix", flanger_mix, 0.0f, Optional, flanger_mix, 4, "Mix", "Flanger Mix", unit_float, 0.0f, 1.0f) \
    KFX_ENUM(flanger, shape, 7, flanger_shape, FxLfoShape::Sine, "Flanger Shape", kFxLfoShapeTexts, kFxLfoShapePresetNames) \
    KFX_FLOAT(flanger, phase, 8, flanger_phase, 180.0f, Optional, flanger_phase, 5, "Phase", "Flanger Phase", unit_float, 0.0f, 180.0f, "°") \
    KFX_FLOAT(flanger, damp, 9, flanger_damp, 20000.0f, Optional, flanger_damp, 6, "Damp", "Flanger Damp", freq_param, 500.0f, 20000.0f)
// clang-format on
