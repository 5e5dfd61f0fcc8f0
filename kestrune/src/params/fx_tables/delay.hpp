// The Delay's parameters, one row each in stored order (columns: fx_table.hpp). The time has no
// smoother: the delay line glides on its own, so a host change must arrive at once.
#pragma once

// clang-format off
#define KESTRUNE_FX_DELAY_TABLE \
    KFX_ON(delay, on, 0, "Delay On", delay_mix) \
    KFX_MOD_FLOAT(delay, time, 3, FxDelayTime, 16, "fx_delay_time", delay_time, 0.3f, Required, delay_time, 0, "Time", "Delay Time", unsmoothed_float, FloatRange::skewed(kDelayTimeMinS, kDelayTimeMaxS, 0.5f), " s", three_decimals_text) \
    KFX_MOD_FLOAT(delay, fb, 4, FxDelayFeedback, 17, "fx_delay_feedback", delay_feedback, 0.35f, Required, delay_feedback, 1, "Feedback", "Delay Feedback", unit_float, 0.0f, 0.95f) \
    KFX_MOD_FLOAT(delay, mix, 7, FxDelayMix, 18, "fx_delay_mix", delay_mix, 0.0f, Required, delay_mix, 4, "Mix", "Delay Mix", unit_float, 0.0f, 1.0f) \
    KFX_ENUM(delay, type, 1, delay_type, DelayType::Digital, "Delay Type", kDelayTypeTexts, kDelayTypePresetNames) \
    KFX_SYNC(delay, sync, 2, "Delay Sync") \
    KFX_FLOAT(delay, lcut, 5, delay_low_cut, 20.0f, Optional, delay_low_cut, 2, "Low cut", "Delay Low Cut", freq_param, 20.0f, 2000.0f) \
    KFX_FLOAT(delay, hcut, 6, delay_high_cut, 20000.0f, Optional, delay_high_cut, 3, "High cut", "Delay High Cut", freq_param, 500.0f, 20000.0f)
// clang-format on
