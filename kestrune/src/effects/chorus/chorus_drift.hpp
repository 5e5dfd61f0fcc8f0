// ChorusDrift: a slow random wander of the chorus base delay: a new random target every
// `interval` samples (32-bit xorshift, deterministic seeds) through two cascaded one-poles.
// Audio thread only; allocates nothing.
#pragma once

#include <cstdint>

namespace kestrune::effects::chorus {

inline constexpr std::uint32_t kDriftSeedA = 0x9E3779B9u;  // 2654435769, even voices
inline constexpr std::uint32_t kDriftSeedB = 0x85EBCA6Bu;  // 2246822507, odd voices

struct ChorusDrift {
    std::uint32_t rng = kDriftSeedA;
    float target = 0.0f;  // -1..1
    float smooth1 = 0.0f;
    float smooth2 = 0.0f;  // the drift value, -1..1
    std::uint32_t counter = 0;
};

[[nodiscard]] constexpr ChorusDrift chorus_drift_new(std::uint32_t seed) noexcept {
    return ChorusDrift{seed, 0.0f, 0.0f, 0.0f, 0};
}

// Advances the generator by one sample; returns the smoothed drift value (-1..1).
inline float chorus_drift_step(ChorusDrift& d, std::uint32_t interval, float coeff) noexcept {
    if (++d.counter >= interval) {
        d.counter = 0;
        std::uint32_t r = d.rng;
        r ^= r << 13;
        r ^= r >> 17;
        r ^= r << 5;
        d.rng = r;
        d.target = static_cast<float>(static_cast<std::int32_t>(r)) * 0x1p-31f;
    }
    d.smooth1 += (d.target - d.smooth1) * coeff;
    d.smooth2 += (d.smooth1 - d.smooth2) * coeff;
    return d.smooth2;
}

}  // namespace kestrune::effects::chorus
