// The EQ's parameters, one row each in stored order (columns: fx_table.hpp).
#pragma once

// clang-format off
#define KESTRUNE_FX_EQ_TABLE \
    KFX_ON(eq, on, 0, "EQ On", eq_mix) \
    KFX_FLOAT(eq, lcut, 1, eq_low_cut, 20.0f, Optional, eq_low_cut, 7, "Low cut", "EQ Low Cut", freq_param_with_off, 20.0f, 1000.0f, 20.0f) \
    KFX_FLOAT(eq, lfreq, 2, eq_low_freq, 120.0f, Optional, eq_low_freq, 2, "Low", "EQ Low Freq", freq_param, 30.0f, 500.0f) \
    KFX_MOD_FLOAT(eq, lgain, 3, FxEqLowGain, 22, "fx_eq_low_gain", eq_low_gain, 0.0f, Optional, eq_low_gain, 3, "Low gain", "EQ Low Gain", gain_db_param) \
    KFX_MOD_FLOAT(eq, mfreq, 4, FxEqMidFreq, 23, "fx_eq_mid_freq", eq_mid_freq, 1000.0f, Optional, eq_mid_freq, 0, "Mid freq", "EQ Mid Freq", freq_param, 100.0f, 10000.0f) \
    KFX_MOD_FLOAT(eq, mgain, 5, FxEqMidGain, 24, "fx_eq_mid_gain", eq_mid_gain, 0.0f, Optional, eq_mid_gain, 1, "Mid gain", "EQ Mid Gain", gain_db_param) \
    KFX_FLOAT(eq, mq, 6, eq_mid_q, 1.0f, Optional, eq_mid_q, 4, "Q", "EQ Mid Q", skewed_float, 0.3f, 8.0f, kInvSqrt8Skew) \
    KFX_FLOAT(eq, hfreq, 7, eq_high_freq, 6000.0f, Optional, eq_high_freq, 5, "High", "EQ High Freq", freq_param, 1000.0f, 16000.0f) \
    KFX_MOD_FLOAT(eq, hgain, 8, FxEqHighGain, 25, "fx_eq_high_gain", eq_high_gain, 0.0f, Optional, eq_high_gain, 6, "High gain", "EQ High Gain", gain_db_param) \
    KFX_FLOAT(eq, hcut, 9, eq_high_cut, 20000.0f, Optional, eq_high_cut, 8, "High cut", "EQ High Cut", freq_param_with_off, 1000.0f, 20000.0f, 20000.0f) \
    KFX_FLOAT(eq, mix, 10, eq_mix, 0.0f, Optional, eq_mix, 9, "Mix", "EQ Mix", unit_float, 0.0f, 1.0f)
// clang-format on
