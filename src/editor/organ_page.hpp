// The Organ page: the drawbars of the three divisions with their registrations, the
// percussion tabs, the character switches and key click, the output knobs, and the rotary
// speaker's controls beside its top view. Rebuilt from the live parameters on every view
// rebuild; it keeps nothing and only arranges controls, each bound to one host parameter.
// GUI thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "src/editor/editor_program.hpp"

namespace quorle::editor {

// The width of a manual's group of drawbars: nine 26 px bars 3 px apart.
inline constexpr float kManualGroupWidth = 9 * 26 + 8 * 3;

// "ddd ddd ddd": each of the nine values clamped to 0..8, grouped three by three.
std::string registration_text(std::span<const std::int32_t, 9> values);

// What the rotary card shows of the engine: the rotor phases (and whether they are live) and
// the speed the rotor runs at, from the rotary display channel.
struct RotaryLive {
    float horn_phase = 0.93f;
    float drum_phase = 0.0f;
    bool live = false;
    std::optional<std::uint32_t> speed;
};
RotaryLive rotary_live(const kestrune::osc_buffer::DataChannel* channel);

// Whether the lower manual has keys: the split strip's lower zone exists.
bool lower_manual_has_keys(std::int32_t split, std::int32_t lower_split);

}  // namespace quorle::editor
