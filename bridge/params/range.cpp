#include "bridge/params/range.hpp"

#include "bridge/params/shortest_decimal.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <limits>

namespace bridge::params {

namespace {
float clamp01(float n) noexcept {
    if (!(n >= 0.0f)) return 0.0f;  // also catches NaN
    return n > 1.0f ? 1.0f : n;
}

// How far (in floats) from the plain round trip a value that normalizes to the same
// normalized value is looked for. A steep skew spreads one normalized step over a few
// plain floats; a handful covers every range in use.
constexpr int kRoundTripSearchFloats = 16;
}  // namespace

float FloatRange::clamp(float plain) const noexcept {
    if (!(plain >= min)) return min;  // NaN goes to the minimum
    return plain > max ? max : plain;
}

float FloatRange::normalize(float plain) const noexcept {
    if (!(max > min)) return 0.0f;
    const float x = (clamp(plain) - min) / (max - min);
    if (kind == Kind::Linear) return clamp01(x);
    return clamp01(std::pow(x, factor));
}

float FloatRange::unnormalize(float normalized) const noexcept {
    const float n = clamp01(normalized);
    if (kind == Kind::Linear) return clamp(min + n * (max - min));
    return clamp(min + std::pow(n, 1.0f / factor) * (max - min));
}

float FloatRange::plain_of_normalized(float normalized) const noexcept {
    const float n = clamp01(normalized);
    const float rough = unnormalize(n);
    // normalize() never decreases with the plain value, so the floats that map to `n` form
    // one run; walk to it from the rough value, then along it. The candidates are gathered
    // first: a run of one float (most ranges, most values) needs no digit count.
    struct Candidate {
        float value;
        int distance;  // in floats from `rough`
    };
    std::array<Candidate, 2 * kRoundTripSearchFloats + 1> candidates;
    std::size_t count = 0;
    if (normalize(rough) == n) candidates[count++] = {rough, 0};
    for (const float toward : {max, min}) {
        float v = rough;
        for (int i = 1; i <= kRoundTripSearchFloats && v != toward; ++i) {
            v = std::nextafter(v, toward);
            const float back = normalize(v);
            if (back != n) {
                // Past the run on this side: stop. Before it: keep walking.
                if ((toward == max) == (back > n)) break;
                continue;
            }
            candidates[count++] = {v, i};
        }
    }
    if (count == 0) return rough;
    if (count == 1) return candidates[0].value;
    // The fewest digits; of equals the nearest, and of two as near the one above (met first).
    // The candidates are consecutive floats (normalize() never decreases); their fewest digits
    // are found at once, and each candidate is written out only when that cannot be sure.
    const auto offset = [&](const Candidate& c) { return c.value > rough ? c.distance : -c.distance; };
    float lo = candidates[0].value, hi = candidates[0].value;
    int lowest = offset(candidates[0]), highest = lowest;
    for (std::size_t c = 1; c < count; ++c) {
        const float v = candidates[c].value;
        const int at = offset(candidates[c]);
        lowest = std::min(lowest, at);
        highest = std::max(highest, at);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    const bool consecutive = static_cast<std::size_t>(highest - lowest + 1) == count;
    if (const auto fewest = consecutive ? fewest_digit_floats(lo, hi) : std::nullopt) {
        const auto* first = fewest->values.data();
        const auto* last = first + fewest->count;
        const Candidate* best = nullptr;
        for (std::size_t c = 0; c < count; ++c) {
            if (std::find(first, last, candidates[c].value) == last) continue;
            if (!best || candidates[c].distance < best->distance) best = &candidates[c];
        }
        if (best) return best->value;
    }
    float best = candidates[0].value;
    int best_digits = significant_digits(best);
    int best_distance = candidates[0].distance;
    for (std::size_t c = 1; c < count; ++c) {
        const int digits = significant_digits(candidates[c].value);
        if (digits < best_digits || (digits == best_digits && candidates[c].distance < best_distance)) {
            best = candidates[c].value;
            best_digits = digits;
            best_distance = candidates[c].distance;
        }
    }
    return best;
}

std::int32_t IntRange::clamp(std::int32_t plain) const noexcept {
    if (plain < min) return min;
    return plain > max ? max : plain;
}

float IntRange::normalize(std::int32_t plain) const noexcept {
    if (max <= min) return 0.0f;
    return static_cast<float>(clamp(plain) - min) / static_cast<float>(max - min);
}

std::int32_t IntRange::unnormalize(float normalized) const noexcept {
    const float n = clamp01(normalized);
    const auto steps = static_cast<double>(max) - static_cast<double>(min);
    return clamp(static_cast<std::int32_t>(std::lround(n * steps + min)));
}

}  // namespace bridge::params
