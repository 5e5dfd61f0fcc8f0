// The Reverb's parameters, one row each in stored order (columns: fx_table.hpp).
#pragma once

// clang-format off
#define KESTRUNE_FX_REVERB_TABLE \
    KFX_ON(reverb, on, 0, "Reverb On", reverb_mix) \
    KFX_MOD_FLOAT(reverb, size, 2, FxReverbSize, 19, "fx_reverb_size", reverb_size, 0.6f, Required, reverb_size, 0, "Size", "Reverb Size", unit_float, 0.0f, 1.0f) \
    KFX_MOD_FLOAT(reverb, damp, 3, FxReverbDamp, 20, "fx_reverb_damp", reverb_damp, 0.5f, Required, reverb_damp, 1, "Damping", "Reverb Damp", unit_float, 0.0f, 1.0f) \
    KFX_FLOAT(reverb, width, 4, reverb_width, 0.8f, Required, reverb_width, 2, "Width", "Reverb Width", unit_float, 0.0f, 1.0f) \
    KFX_MOD_FLOAT(reverb, mix, 5, FxReverbMix, 21, "fx_reverb_mix", reverb_mix, 0.1f, Required, reverb_mix, 4, "Mix", "Reverb Mix", unit_float, 0.0f, 1.0f) \
    KFX_ENUM(reverb, type, 1, reverb_type, ReverbType::Room, "Reverb Type", kReverbTypeTexts, kReverbTypePresetNames) \
    KFX_FREE_FLOAT(reverb, pre, 6, 0.0f, 3, "Pre-delay", "Reverb Pre-delay", ms_float, 0.0f, 0.25f)
// clang-format on
