// The Filter's parameters, one row each in stored order (columns: fx_table.hpp).
#pragma once

// clang-format off
#define KESTRUNE_FX_FILTER_TABLE \
    KFX_ON(filter, on, 0, "Filter On", fxfilter_mix) \
    KFX_ENUM(filter, mode, 1, fxfilter_mode, FilterMode::Lowpass, "Filter Mode", kFilterModeTexts, kFilterModePresetNames) \
    KFX_MOD_FLOAT(filter, cutoff, 2, FxFilterCutoff, 3, "fx_filter_cutoff", fxfilter_cutoff, 2000.0f, Optional, filter_cutoff, 0, "Cutoff", "Filter Cutoff", freq_param, 20.0f, 20000.0f) \
    KFX_MOD_FLOAT(filter, res, 3, FxFilterResonance, 4, "fx_filter_resonance", fxfilter_res, 0.2f, Optional, filter_res, 1, "Resonance", "Filter Resonance", unit_float, 0.0f, 1.0f) \
    KFX_MOD_FLOAT(filter, mix, 4, FxFilterMix, 5, "fx_filter_mix", fxfilter_mix, 0.0f, Optional, filter_mix, 2, "Mix", "Filter Mix", unit_float, 0.0f, 1.0f)
// clang-format on
