// Small signal helpers for the effect tests: sine generation and single-frequency measurement.
#pragma once

#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

namespace fx_test {

inline constexpr double kPi = 3.14159265358979323846;

inline std::vector<float> sine(double freq, double rate, std::size_t n, double amp = 1.0) {
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<float>(amp * std::sin(2.0 * kPi * freq * i / rate));
    return v;
}

// Amplitude of the component at `freq` in v[from, to) (Goertzel-style correlation).
inline double amplitude_at(const std::vector<float>& v, double freq, double rate, std::size_t from, std::size_t to) {
    std::complex<double> acc{0.0, 0.0};
    for (std::size_t i = from; i < to; ++i)
        acc += static_cast<double>(v[i]) * std::polar(1.0, -2.0 * kPi * freq * i / rate);
    return 2.0 * std::abs(acc) / static_cast<double>(to - from);
}

inline double db(double ratio) { return 20.0 * std::log10(ratio); }

// Deterministic white noise in -1..1 (xorshift32).
inline std::vector<float> noise(std::size_t n, unsigned seed = 0x12345678u) {
    std::vector<float> v(n);
    for (auto& x : v) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        x = static_cast<float>(seed) / 2147483648.0f - 1.0f;
    }
    return v;
}

}  // namespace fx_test
