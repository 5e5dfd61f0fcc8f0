/*
 * Maps the EQ settings to a fixed order of bands, from low cut to high cut, and gives kind None to
 * a band whose settings are not finite or do not pass its switch-on threshold.
 */
#include "kestrune/src/effects/eq/eq_bands.hpp"

#include <cmath>

#include "kestrune/src/effects/clamp.hpp"

namespace kestrune::effects::eq {

namespace {

EqBand shelf(EqBandKind kind, float freq, float gain) noexcept {
    EqBand b;
    b.freq = freq;
    // Tests the gain before it is clamped; exactly plus or minus kEqGainOffDb still counts as off.
    const bool on = std::isfinite(freq) && std::isfinite(gain) && std::fabs(gain) > kEqGainOffDb;
    b.kind = on ? kind : EqBandKind::None;
    b.gain_db = clamp_safe(gain, -kEqMaxGainDb, kEqMaxGainDb);
    return b;
}

}  // namespace

std::array<EqBand, kEqBandCount> eq_bands(const EqSettings& s) noexcept {
    std::array<EqBand, kEqBandCount> bands{};

    bands[0].freq = s.low_cut;
    bands[0].kind = (std::isfinite(s.low_cut) && s.low_cut > kEqCutOffLowHz) ? EqBandKind::LowCut : EqBandKind::None;

    bands[1] = shelf(EqBandKind::LowShelf, s.low_freq, s.low_gain);

    bands[2] = shelf(EqBandKind::Peak, s.mid_freq, s.mid_gain);
    // Must follow the shelf call, which overwrites the whole band and does not look at q.
    if (!std::isfinite(s.mid_q)) bands[2].kind = EqBandKind::None;
    bands[2].q = clamp_safe(s.mid_q, kEqMinQ, kEqMaxQ);

    bands[3] = shelf(EqBandKind::HighShelf, s.high_freq, s.high_gain);

    bands[4].freq = s.high_cut;
    bands[4].kind =
        (std::isfinite(s.high_cut) && s.high_cut < kEqCutOffHighHz) ? EqBandKind::HighCut : EqBandKind::None;
    return bands;
}

}  // namespace kestrune::effects::eq
