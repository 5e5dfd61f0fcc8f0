#include "bridge/params/shortest_decimal.hpp"

#include <charconv>
#include <cmath>
#include <limits>

namespace bridge::params {

namespace {

// Powers of ten as the compiler rounds them (each within half an ulp), from 1e-60 to 1e60:
// every float and every step of nine digits below one lies inside.
constexpr int kLowestPower = -60;
constexpr double kPowers[] = {
    1e-60, 1e-59, 1e-58, 1e-57, 1e-56, 1e-55, 1e-54, 1e-53, 1e-52, 1e-51, 1e-50, 1e-49, 1e-48, 1e-47, 1e-46, 1e-45,
    1e-44, 1e-43, 1e-42, 1e-41, 1e-40, 1e-39, 1e-38, 1e-37, 1e-36, 1e-35, 1e-34, 1e-33, 1e-32, 1e-31, 1e-30, 1e-29,
    1e-28, 1e-27, 1e-26, 1e-25, 1e-24, 1e-23, 1e-22, 1e-21, 1e-20, 1e-19, 1e-18, 1e-17, 1e-16, 1e-15, 1e-14, 1e-13,
    1e-12, 1e-11, 1e-10, 1e-9,  1e-8,  1e-7,  1e-6,  1e-5,  1e-4,  1e-3,  1e-2,  1e-1,  1e0,   1e1,   1e2,   1e3,
    1e4,   1e5,   1e6,   1e7,   1e8,   1e9,   1e10,  1e11,  1e12,  1e13,  1e14,  1e15,  1e16,  1e17,  1e18,  1e19,
    1e20,  1e21,  1e22,  1e23,  1e24,  1e25,  1e26,  1e27,  1e28,  1e29,  1e30,  1e31,  1e32,  1e33,  1e34,  1e35,
    1e36,  1e37,  1e38,  1e39,  1e40,  1e41,  1e42,  1e43,  1e44,  1e45,  1e46,  1e47,  1e48,  1e49,  1e50,  1e51,
    1e52,  1e53,  1e54,  1e55,  1e56,  1e57,  1e58,  1e59,  1e60};
constexpr int kHighestPower = kLowestPower + static_cast<int>(sizeof kPowers / sizeof kPowers[0]) - 1;

double power_of_ten(int p) noexcept { return kPowers[p - kLowestPower]; }

// A decimal this close (in units of its last digit) to where two floats meet, or a computed
// value this close (relative) to a float's edge, might round either way: the arithmetic in
// doubles is off by far less, so anything farther is certain.
constexpr double kDigitGuard = 1e-5;
constexpr double kEdgeGuard = 1e-13;

// Where the reals that round to `f` end, below and above (exact in double).
double lower_edge(float f) noexcept {
    return (static_cast<double>(f) + static_cast<double>(std::nextafter(f, -std::numeric_limits<float>::infinity()))) /
           2.0;
}
double upper_edge(float f) noexcept {
    return (static_cast<double>(f) + static_cast<double>(std::nextafter(f, std::numeric_limits<float>::infinity()))) /
           2.0;
}

bool near_integer(double x) noexcept { return std::fabs(x - std::nearbyint(x)) < kDigitGuard; }

// fewest_digit_floats for positive lo < hi.
std::optional<FewestDigitFloats> fewest_positive(float lo, float hi) noexcept {
    const double low = lower_edge(lo);
    const double high = upper_edge(hi);
    // The decade of the run: every decimal in it has its first digit at the same place.
    int e = static_cast<int>(std::floor(std::log10(low)));
    if (e - 9 < kLowestPower || e + 1 > kHighestPower) return std::nullopt;
    while (power_of_ten(e + 1) <= low) ++e;
    while (power_of_ten(e) > low) --e;
    if (e - 9 < kLowestPower || e + 1 > kHighestPower || high >= power_of_ten(e + 1)) return std::nullopt;
    for (int k = 1; k <= 9; ++k) {
        // The decimals of k significant digits strictly inside (low, high): d x step.
        const double step = power_of_ten(e - k + 1);
        const double dl = low / step;
        const double dh = high / step;
        if (near_integer(dl) || near_integer(dh)) return std::nullopt;
        const double first = std::floor(dl) + 1.0;
        const double last = std::ceil(dh) - 1.0;
        if (first > last) continue;
        if (last - first + 1.0 > static_cast<double>(FewestDigitFloats::kCapacity)) return std::nullopt;
        FewestDigitFloats out;
        for (double d = first; d <= last; d += 1.0) {
            const double decimal = d * step;
            const float f = static_cast<float>(decimal);
            const double guard = decimal * kEdgeGuard;
            if (!(decimal - lower_edge(f) > guard && upper_edge(f) - decimal > guard)) return std::nullopt;
            if (f < lo || f > hi) return std::nullopt;
            if (out.count == 0 || out.values[out.count - 1] != f) out.values[out.count++] = f;
        }
        return out;
    }
    return std::nullopt;
}

}  // namespace

int significant_digits(float v) noexcept {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    int digits = 0;
    for (const char* c = buf; c != r.ptr && *c != 'e'; ++c) digits += *c >= '0' && *c <= '9';
    return digits;
}

std::optional<FewestDigitFloats> fewest_digit_floats(float lo, float hi) noexcept {
    if (!(lo < hi) || !std::isfinite(lo) || !std::isfinite(hi)) return std::nullopt;
    if (lo > 0.0f) return fewest_positive(lo, hi);
    if (hi >= 0.0f) return std::nullopt;  // a run across zero (or ending there)
    // Negative: the same digits as the positive run, in the other order.
    auto positive = fewest_positive(-hi, -lo);
    if (!positive) return std::nullopt;
    FewestDigitFloats out;
    out.count = positive->count;
    for (std::size_t i = 0; i < out.count; ++i) out.values[i] = -positive->values[out.count - 1 - i];
    return out;
}

}  // namespace bridge::params
