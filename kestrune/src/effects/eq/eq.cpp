#include "kestrune/src/effects/eq/eq.hpp"

#include <algorithm>
#include <cmath>

#include "kestrune/src/effects/clamp.hpp"

namespace kestrune::effects::eq {

namespace {

constexpr double kEqTinyState = 1e-30;

bool same_band(const EqBand& a, const EqBand& b) noexcept {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
        case EqBandKind::LowCut:
        case EqBandKind::HighCut: return a.freq == b.freq;
        case EqBandKind::LowShelf:
        case EqBandKind::HighShelf: return a.freq == b.freq && a.gain_db == b.gain_db;
        case EqBandKind::Peak: return a.freq == b.freq && a.gain_db == b.gain_db && a.q == b.q;
        case EqBandKind::None: return true;
    }
    return true;
}

bool same_settings(const EqSettings& a, const EqSettings& b) noexcept {
    return a.low_cut == b.low_cut && a.low_freq == b.low_freq && a.low_gain == b.low_gain &&
           a.mid_freq == b.mid_freq && a.mid_gain == b.mid_gain && a.mid_q == b.mid_q &&
           a.high_freq == b.high_freq && a.high_gain == b.high_gain && a.high_cut == b.high_cut;
}

EqSettings frame_settings(const FxFrame& f) noexcept {
    return EqSettings{f.eq_low_cut, f.eq_low_freq,  f.eq_low_gain,  f.eq_mid_freq, f.eq_mid_gain,
                      f.eq_mid_q,   f.eq_high_freq, f.eq_high_gain, f.eq_high_cut};
}

// One band on one channel; a non-finite result clears the states and passes u through.
double band_tick(const BiquadCoeffs& c, double& s1, double& s2, double u) noexcept {
    const double y = c.b0 * u + s1;
    const double n1 = c.b1 * u - c.a1 * y + s2;
    const double n2 = c.b2 * u - c.a2 * y;
    if (!std::isfinite(y) || !std::isfinite(n1) || !std::isfinite(n2)) {
        s1 = 0.0;
        s2 = 0.0;
        return u;
    }
    if (std::fabs(n1) < kEqTinyState && std::fabs(n2) < kEqTinyState) {
        s1 = 0.0;
        s2 = 0.0;
    } else {
        s1 = n1;
        s2 = n2;
    }
    return y;
}

double clean_input(float v) noexcept {
    return std::isfinite(v) ? clamp_safe(static_cast<double>(v), -kEqInputLimit, kEqInputLimit) : 0.0;
}

}  // namespace

EqState eq_state_new(float sample_rate) noexcept {
    EqState s;
    s.sample_rate = sample_rate;
    s.fade_step = 1.0 / max_safe(kEqFadeTimeS * static_cast<double>(sample_rate), 1.0);
    return s;
}

void eq_reset(EqState& s) noexcept {
    s.settings_valid = false;
    s.settings = EqSettings{};
    s.bands.fill(EqBandState{});
}

StereoSample process_eq(EqState& s, StereoSample in, const FxFrame& frame) noexcept {
    const double dry_l = clean_input(in.l);
    const double dry_r = clean_input(in.r);
    const double mix = std::isfinite(frame.eq_mix) ? clamp_safe(static_cast<double>(frame.eq_mix), 0.0, 1.0) : 0.0;

    const EqSettings now = frame_settings(frame);
    if (!s.settings_valid || !same_settings(now, s.settings)) {
        s.settings_valid = true;
        s.settings = now;
        const auto bands = eq_bands(now);
        for (std::size_t k = 0; k < kEqBandCount; ++k) {
            EqBandState& slot = s.bands[k];
            if (bands[k].kind == EqBandKind::None) {
                slot.fading_out = true;
                continue;
            }
            slot.fading_out = false;
            if (!same_band(bands[k], slot.key)) {
                slot.left = design_band(bands[k], s.sample_rate);
                slot.right = slot.left;
                slot.key = bands[k];
            }
        }
    }

    double ul = dry_l;
    double ur = dry_r;
    for (EqBandState& slot : s.bands) {
        if (slot.key.kind == EqBandKind::None) continue;
        if (slot.fading_out) {
            slot.fade = std::max(slot.fade - s.fade_step, 0.0);
            if (slot.fade <= 0.0) {
                slot = EqBandState{};
                continue;
            }
        } else {
            slot.fade = std::min(slot.fade + s.fade_step, 1.0);
        }
        const double yl = band_tick(slot.left, slot.left_s1, slot.left_s2, ul);
        const double yr = band_tick(slot.right, slot.right_s1, slot.right_s2, ur);
        ul += (yl - ul) * slot.fade;
        ur += (yr - ur) * slot.fade;
    }
    return StereoSample{static_cast<float>(dry_l + (ul - dry_l) * mix), static_cast<float>(dry_r + (ur - dry_r) * mix)};
}

}  // namespace kestrune::effects::eq
