/*
 * Adds up the EQ's gain at one frequency: the bands' powers would multiply in series, so their
 * decibels are summed.
 */
#include "kestrune/src/effects/eq/eq_response.hpp"

#include <algorithm>
#include <cmath>

namespace kestrune::effects::eq {

double biquad_power(const BiquadCoeffs& c, double phi) noexcept {
    // m equals sin^2 w. It vanishes at 0 Hz (phi 0) and Nyquist (phi 1), leaving lo^2 / alo^2 and
    // hi^2 / ahi^2 there.
    const double m = 4.0 * phi * (1.0 - phi);
    const double lo = c.b0 + c.b1 + c.b2, hi = c.b0 - c.b1 + c.b2;
    const double alo = 1.0 + c.a1 + c.a2, ahi = 1.0 - c.a1 + c.a2;
    const double num = hi * hi * phi + lo * lo * (1.0 - phi) - 4.0 * c.b0 * c.b2 * m;
    const double den = ahi * ahi * phi + alo * alo * (1.0 - phi) - 4.0 * c.a2 * m;
    const double p = num / den;
    // The floor keeps zero out of log10 and limits a band's cut to -240 dB.
    return p > 1e-24 ? p : 1e-24;  // NaN takes the floor too
}

float eq_response_db(const EqSettings& settings, float freq_hz, float sample_rate) noexcept {
    constexpr double kPi = 3.14159265358979323846;
    const double s = std::sin(kPi * static_cast<double>(freq_hz) / static_cast<double>(sample_rate));
    const double phi = s * s;
    double db = -0.0;
    for (const EqBand& band : eq_bands(settings)) {
        if (band.kind == EqBandKind::None) continue;
        db += 10.0 * std::log10(biquad_power(design_band(band, sample_rate), phi));
    }
    return static_cast<float>(db);
}

}  // namespace kestrune::effects::eq
