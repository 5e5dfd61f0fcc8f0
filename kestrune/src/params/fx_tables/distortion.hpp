// The Distortion's parameters, one row each in stored order (columns: fx_table.hpp).
#pragma once

// clang-format off
#define KESTRUNE_FX_DISTORTION_TABLE \
    KFX_ON(dist, on, 0, "Dist On", dist_mix) \
    KFX_MOD_FLOAT(dist, drive, 1, FxDistDrive, 6, "fx_dist_drive", dist_drive, 1.0f, Required, dist_drive, 0, "Drive", "Dist Drive", skewed_float, 1.0f, 20.0f, 0.5f) \
    KFX_MOD_FLOAT(dist, tone, 2, FxDistTone, 7, "fx_dist_tone", dist_tone, 0.5f, Required, dist_tone, 1, "Tone", "Dist Tone", unit_float, 0.0f, 1.0f) \
    KFX_MOD_FLOAT(dist, mix, 3, FxDistMix, 8, "fx_dist_mix", dist_mix, 0.0f, Required, dist_mix, 2, "Mix", "Dist Mix", unit_float, 0.0f, 1.0f) \
    KFX_ENUM(dist, shape, 4, dist_shape, DistShape::Soft, "Dist Shape", kDistShapeTexts, kDistShapePresetNames) \
    KFX_FLOAT(dist, bias, 5, dist_bias, 0.0f, Optional, dist_bias, 3, "Bias", "Dist Bias", unit_float, -1.0f, 1.0f) \
    KFX_FLOAT(dist, lcut, 6, dist_low_cut, 20.0f, Optional, dist_low_cut, 4, "Low cut", "Dist Low Cut", freq_param, 20.0f, 800.0f) \
    KFX_FLOAT(dist, pres, 7, dist_presence, 0.0f, Optional, dist_presence, 5, "Presence", "Dist Presence", unit_float, 0.0f, 12.0f, " dB") \
    KFX_FLOAT(dist, xover, 8, dist_xover, 150.0f, Optional, dist_xover, 6, "Crossover", "Dist Crossover", freq_param, 60.0f, 500.0f) \
    KFX_FLOAT(dist, keep, 9, dist_keep, 0.0f, Optional, dist_keep, 7, "Low keep", "Dist Keep", unit_float, 0.0f, 1.0f)
// clang-format on
