/*
 * Places the voices evenly across the pan range and turns each position into a cosine/sine gain
 * pair, scaled so the squared gains of one to four voices sum to 2.
 */
#include "kestrune/src/effects/chorus/voice_pan.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kestrune::effects::chorus {

VoicePans voice_pan_gains(std::uint8_t voices, float spread) noexcept {
    VoicePans pans{};
    if (voices == 0) return pans;
    if (voices == 1) {
        const float g = std::sqrt(2.0f) * 0.70710677f;
        pans[0] = {g, g};
        return pans;
    }
    const float b = std::sqrt(2.0f / static_cast<float>(voices));
    const std::size_t count = std::min<std::size_t>(voices, kMaxChorusVoices);
    for (std::size_t k = 0; k < count; ++k) {
        // With two voices at spread 1, p is -1 then +1, the angles are 0 and pi/2, and the pairs
        // come out near {1, 0} and {0, 1}.
        const float p = voice_spread_position(voices, k, spread);
        const float angle = (1.0f + p) * std::numbers::pi_v<float> / 4.0f;
        pans[k] = {b * std::cos(angle), b * std::sin(angle)};
    }
    return pans;
}

float voice_spread_position(std::uint8_t voices, std::uint64_t index, float spread) noexcept {
    if (voices < 2) return 0.0f;
    return spread * (2.0f * static_cast<float>(index) / static_cast<float>(voices - 1) - 1.0f);
}

}  // namespace kestrune::effects::chorus
