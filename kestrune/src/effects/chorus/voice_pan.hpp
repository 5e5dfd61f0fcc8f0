// Where the chorus voices sit in the stereo field: equal-power pan gains and the pan position
// of one voice. Pure and stateless: the editor's chorus display calls `voice_spread_position`
// on its own thread.
#pragma once

#include <array>
#include <cstdint>

namespace kestrune::effects::chorus {

inline constexpr std::size_t kMaxChorusVoices = 4;

struct PanGain {
    float left = 0.0f;
    float right = 0.0f;
};

using VoicePans = std::array<PanGain, kMaxChorusVoices>;

// Equal-power gains of `voices` voices spread over +-`spread`: one voice gets 1.0 on both
// channels, n >= 2 voices sqrt(2 / n) scaled by cos/sin of their pan angle; unused pairs 0.
[[nodiscard]] VoicePans voice_pan_gains(std::uint8_t voices, float spread) noexcept;

// Pan position of voice `index`, from -spread (first) to +spread (last); 0 for fewer than 2 voices.
[[nodiscard]] float voice_spread_position(std::uint8_t voices, std::uint64_t index, float spread) noexcept;

}  // namespace kestrune::effects::chorus
