/*
 * Turns a band's kind, frequency, gain and quality into filter coefficients normalized to a0 = 1.
 * design_band tries a matched design first and drops to design_biquad when that yields nothing or
 * a non-finite coefficient. The matched designs solve for squared magnitudes and then take square
 * roots, so a negative term means that no real filter exists. Both routes limit the frequency
 * through design_freq, and nothing is kept between calls.
 */
#include "kestrune/src/effects/eq/biquad_design.hpp"

#include <cmath>

#include "kestrune/src/effects/clamp.hpp"

namespace kestrune::effects::eq {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kSqrt2 = 1.41421356237309504880;

bool rate_usable(float fs) noexcept { return std::isfinite(fs) && fs > 0.0f; }

// For a finite frequency this keeps w above 0 and below pi, so the divisions by powers of sin(w /
// 2) stay defined. At 48000 Hz the upper bound is 23520 Hz, or w = 0.98 pi.
double design_freq(float freq, double fs) noexcept {
    return clamp_safe(static_cast<double>(freq), kDesignMinFreqHz, kDesignMaxFreqRatio * fs);
}

bool all_finite(const BiquadCoeffs& c) noexcept {
    return std::isfinite(c.b0) && std::isfinite(c.b1) && std::isfinite(c.b2) && std::isfinite(c.a1) &&
           std::isfinite(c.a2);
}

std::optional<BiquadCoeffs> matched_high_cut(double w) noexcept {
    // The poles are those of the analog filter with quality 1 / sqrt(2), mapped by the
    // exponential; a2 below 1 keeps them inside the unit circle.
    const double a1 = -2.0 * std::exp(-w / kSqrt2) * std::cos(w / kSqrt2);
    const double a2 = std::exp(-kSqrt2 * w);
    const double sw = std::sin(w / 2.0);
    const double s = sw * sw;
    const double r0 = 1.0 + a1 + a2;
    const double q2 = 0.5;
    const double m = 1.0 - a1 + a2;
    // This is (b0 - b1)^2, the squared numerator at Nyquist, solved so that the squared gain at w
    // equals q2 = 0.5, about -3 dB.
    const double b1_sq = (q2 * (m * m * s + r0 * r0 * (1.0 - s) - 16.0 * a2 * s * (1.0 - s)) - r0 * r0 * (1.0 - s)) / s;
    // The negated comparison rejects a NaN as well as a negative value, before the square root.
    if (!(b1_sq >= 0.0)) return std::nullopt;
    BiquadCoeffs c;
    // b0 + b1 = r0 gives a gain of 1 at 0 Hz, and b0 - b1 = sqrt(b1_sq) sets the gain at Nyquist.
    c.b0 = (std::sqrt(b1_sq) + r0) / 2.0;
    c.b1 = r0 - c.b0;
    c.b2 = 0.0;
    c.a1 = a1;
    c.a2 = a2;
    return c;
}

// Fixes the gain at 1 for 0 Hz and at G for w, with a level slope at w so that the peak or dip
// sits there. A0, A1 and A2 describe the squared denominator and B1 and B2 the squared numerator,
// both weighted by p0, p1 and p2; the numerator's 0 Hz term is A0 itself.
std::optional<BiquadCoeffs> matched_peak(double w, float gain_db, float q) noexcept {
    const double G = std::pow(10.0, static_cast<double>(gain_db) / 20.0);
    const double qq = max_safe(static_cast<double>(q), 0.1);
    const double z = 1.0 / (2.0 * qq * std::sqrt(G));
    // Up to z = 1 the poles are a complex pair and need cos; beyond it they are real and need
    // cosh. Both forms give 1 at z = 1. A dip of -12 dB with q = 0.5 has G of about 0.251 and z of
    // about 2, so it takes the cosh branch.
    const double c = z <= 1.0 ? std::cos(std::sqrt(1.0 - z * z) * w) : std::cosh(std::sqrt(z * z - 1.0) * w);
    const double a1 = -2.0 * std::exp(-z * w) * c;
    const double a2 = std::exp(-2.0 * z * w);
    const double sw = std::sin(w / 2.0);
    const double p1 = sw * sw;
    const double p0 = 1.0 - p1;
    const double p2 = 4.0 * p0 * p1;
    const double A0 = (1.0 + a1 + a2) * (1.0 + a1 + a2);
    const double A1 = (1.0 - a1 + a2) * (1.0 - a1 + a2);
    const double A2 = -4.0 * a2;
    // R1 is the squared numerator wanted at w, and R2 is its slope with respect to p1; the next
    // two steps solve this pair for B2 and B1.
    const double R1 = (A0 * p0 + A1 * p1 + A2 * p2) * G * G;
    const double R2 = (A1 - A0 + 4.0 * (p0 - p1) * A2) * G * G;
    const double B2 = (R1 - R2 * p1 - A0) / (4.0 * p1 * p1);
    const double B1 = R2 + A0 + 4.0 * (p1 - p0) * B2;
    if (!(B1 >= 0.0)) return std::nullopt;
    // W is b0 + b2, the mean of the numerator's values at 0 Hz and Nyquist.
    const double W = (std::sqrt(A0) + std::sqrt(B1)) / 2.0;
    if (!(W * W + B2 >= 0.0)) return std::nullopt;
    BiquadCoeffs out;
    // The larger root of b0^2 - W b0 - B2 / 4 = 0; b2 below then equals W - b0, so the sum W is
    // kept.
    out.b0 = (W + std::sqrt(W * W + B2)) / 2.0;
    out.b1 = (std::sqrt(A0) - std::sqrt(B1)) / 2.0;
    out.b2 = -B2 / (4.0 * out.b0);
    out.a1 = a1;
    out.a2 = a2;
    return out;
}

}  // namespace

BiquadCoeffs design_biquad(const EqBand& band, float sample_rate) noexcept {
    if (!rate_usable(sample_rate)) return BiquadCoeffs{};
    const double fs = sample_rate;
    const double f = design_freq(band.freq, fs);
    const double w = 2.0 * kPi * f / fs;
    const double sn = std::sin(w);
    const double cs = std::cos(w);
    BiquadCoeffs c;
    switch (band.kind) {
        case EqBandKind::LowCut:
        case EqBandKind::HighCut: {
            // sin(w) / (2 Q) with Q = 1 / sqrt(2); the cuts and shelves have this fixed quality
            // and do not read band.q.
            const double alpha = sn / kSqrt2;
            const double a0 = 1.0 + alpha;
            c.a1 = -2.0 * cs / a0;
            c.a2 = (1.0 - alpha) / a0;
            // The two cuts share their poles. The low cut's numerator sums to 0 at 0 Hz, the high
            // cut's at Nyquist.
            if (band.kind == EqBandKind::LowCut) {
                c.b0 = (1.0 + cs) / 2.0 / a0;
                c.b1 = -(1.0 + cs) / a0;
            } else {
                c.b0 = (1.0 - cs) / 2.0 / a0;
                c.b1 = (1.0 - cs) / a0;
            }
            c.b2 = c.b0;
            return c;
        }
        case EqBandKind::LowShelf:
        case EqBandKind::HighShelf: {
            // Dividing by 40 makes A the square root of the linear gain, since the shelf's plateau
            // is A^2: +12 dB gives A of about 2 and a plateau of about 4.
            const double A = std::pow(10.0, static_cast<double>(band.gain_db) / 40.0);
            const double alpha = sn / kSqrt2;
            const double beta = 2.0 * std::sqrt(A) * alpha;
            if (band.kind == EqBandKind::LowShelf) {
                const double a0 = (A + 1.0) + (A - 1.0) * cs + beta;
                c.b0 = A * ((A + 1.0) - (A - 1.0) * cs + beta) / a0;
                c.b1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * cs) / a0;
                c.b2 = A * ((A + 1.0) - (A - 1.0) * cs - beta) / a0;
                c.a1 = -2.0 * ((A - 1.0) + (A + 1.0) * cs) / a0;
                c.a2 = ((A + 1.0) + (A - 1.0) * cs - beta) / a0;
            } else {
                const double a0 = (A + 1.0) - (A - 1.0) * cs + beta;
                c.b0 = A * ((A + 1.0) + (A - 1.0) * cs + beta) / a0;
                c.b1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * cs) / a0;
                c.b2 = A * ((A + 1.0) + (A - 1.0) * cs - beta) / a0;
                c.a1 = 2.0 * ((A - 1.0) - (A + 1.0) * cs) / a0;
                c.a2 = ((A + 1.0) - (A - 1.0) * cs - beta) / a0;
            }
            return c;
        }
        case EqBandKind::Peak: {
            const double A = std::pow(10.0, static_cast<double>(band.gain_db) / 40.0);
            const double alpha = sn / (2.0 * max_safe(static_cast<double>(band.q), 0.1));
            const double a0 = 1.0 + alpha / A;
            // At the centre frequency the gain is (1 + alpha A) / (1 + alpha / A) x a0 / a0 in
            // effect A^2, which is gain_db again.
            c.b0 = (1.0 + alpha * A) / a0;
            c.b1 = -2.0 * cs / a0;
            c.a1 = c.b1;
            c.b2 = (1.0 - alpha * A) / a0;
            c.a2 = (1.0 - alpha / A) / a0;
            return c;
        }
        case EqBandKind::None:
            break;
    }
    return BiquadCoeffs{};
}

std::optional<BiquadCoeffs> matched_shelf(float freq_hz, float gain_db, float sample_rate, bool high) noexcept {
    if (!rate_usable(sample_rate)) return std::nullopt;
    const double fs = sample_rate;
    const double G = std::pow(10.0, static_cast<double>(gain_db) / 20.0);
    // Near 0 dB the target is flat, so Dp and Ep would both approach 0 and D would become 0 / 0;
    // the identity filter is returned instead.
    if (std::fabs(1.0 - G) < 1e-6) return BiquadCoeffs{};
    // A low shelf is computed as a high shelf of the inverse gain and raised by G at the end.
    const double g = high ? G : 1.0 / G;
    const double x = design_freq(freq_hz, fs) / (fs / 2.0);
    // Two sample points below Nyquist, as fractions of it: x = 0.1 gives p of about 0.239 and q of
    // about 0.101.
    const double p = x / std::sqrt(1.543 * x * x + 0.16);
    const double q = x / std::sqrt(3.806 * x * x + 0.947);
    const double x4 = x * x * x * x;
    // Squared gain of the target at y, where 1 is Nyquist: it runs from 1 at y = 0 towards g^2,
    // and is g at the corner y = x, half the gain in dB.
    auto H = [&](double y) {
        const double y4 = y * y * y * y;
        return (g * y4 + x4) / (y4 / g + x4);
    };
    const double H0 = H(1.0);
    const double Hp = H(p);
    const double Hq = H(q);
    const double spr = std::sin(kPi * p / 2.0);
    const double sqr = std::sin(kPi * q / 2.0);
    const double sp = spr * spr;
    const double sq = sqr * sqr;
    const double Dp = (1.0 - sp) * (Hp - 1.0);
    const double Dq = (1.0 - sq) * (Hq - 1.0);
    const double Ep = (H0 - Hp) * sp * sp;
    const double Eq = (H0 - Hq) * sq * sq;
    const double C = (Eq * Dp - Ep * Dq) / (-(Eq * sp * Dp + Ep * sq * Dq));
    const double D = Dp * (1.0 + sp * C) / Ep;
    // Both values go under square roots below; the negated tests also stop a NaN.
    if (!(D >= 0.0) || !(H0 * D >= 0.0)) return std::nullopt;
    const double F0 = (1.0 + std::sqrt(H0 * D)) / 2.0;
    const double F1 = (1.0 + std::sqrt(D)) / 2.0;
    const double E0 = (C - H0 * D) / 4.0;
    const double E1 = (C - D) / 4.0;
    if (!(F0 * F0 + E0 >= 0.0) || !(F1 * F1 + E1 >= 0.0)) return std::nullopt;
    const double N0 = (F0 + std::sqrt(F0 * F0 + E0)) / 2.0;
    const double N1 = (F1 + std::sqrt(F1 * F1 + E1)) / 2.0;
    // Before scaling the gain at 0 Hz is N1, so this makes it 1 for a high shelf and G for a low
    // one.
    const double scale = high ? 1.0 / N1 : G / N1;
    BiquadCoeffs c;
    c.b0 = N0 * scale;
    c.b1 = (1.0 - F0) * scale;
    c.b2 = -E0 / (4.0 * N0) * scale;
    c.a1 = (1.0 - F1) / N1;
    c.a2 = -E1 / (4.0 * N1 * N1);
    return c;
}

BiquadCoeffs design_band(const EqBand& band, float sample_rate) noexcept {
    if (!rate_usable(sample_rate)) return BiquadCoeffs{};
    const double fs = sample_rate;
    const double w = 2.0 * kPi * design_freq(band.freq, fs) / fs;
    std::optional<BiquadCoeffs> matched;
    switch (band.kind) {
        case EqBandKind::HighCut:
            matched = matched_high_cut(w);
            break;
        case EqBandKind::Peak:
            matched = matched_peak(w, band.gain_db, band.q);
            break;
        case EqBandKind::LowShelf:
            // The shelves take the raw frequency because matched_shelf applies design_freq itself.
            matched = matched_shelf(band.freq, band.gain_db, sample_rate, false);
            break;
        case EqBandKind::HighShelf:
            matched = matched_shelf(band.freq, band.gain_db, sample_rate, true);
            break;
        case EqBandKind::LowCut:
        case EqBandKind::None:
            break;
    }
    // The sign tests inside the designs do not exclude an infinity, so the coefficients are
    // checked here.
    if (matched && all_finite(*matched)) return *matched;
    return design_biquad(band, sample_rate);
}

}  // namespace kestrune::effects::eq
