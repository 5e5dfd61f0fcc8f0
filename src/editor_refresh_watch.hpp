// What the editor shows from the audio side, as it was last published, so that the audio thread
// raises the editor's refresh flags only for a block that changed something on screen. Held keys,
// the rotary speed shown and the modulation sources and destination offsets are part of the
// editor's view (a change rebuilds it); the output scope (while it holds sound, and until a
// window of silence has replaced the last sound) and the rotor phases are read by their displays
// as they draw (a change repaints them only). Parameter changes raise the view flag where they
// are applied (the bridge and the editor's gestures).
//
// Audio thread: plain state owned by the plug-in object, no allocation, no locks.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "kestrune/src/osc_buffer/osc_buffer.hpp"
#include "kestrune/src/params/matrix.hpp"
#include "src/fx_frame_builder.hpp"

namespace quorle {

// Output below this (linear, -60 dB) moves the scope's trace by less than a hundredth of a pixel
// at any scale the editor runs at: the organ's own noise floor counts as silence.
inline constexpr float kScopeSilence = 1.0e-3f;
// Quiet samples after which the scope shows only silence: the ring is overwritten and a full
// window has been shown from it.
inline constexpr std::uint32_t kScopeSettleSamples = kestrune::osc_buffer::kOscCells + kestrune::osc_buffer::kOscWindow;

inline constexpr std::size_t kWatchedRotary = 3;       // horn and drum phase, speed shown
inline constexpr std::size_t kWatchedRotorPhases = 2;  // the first cells: read as the display draws

struct EditorRefreshWatch {
    std::array<float, kWatchedRotorPhases> rotor_phases{};
    std::array<float, kWatchedRotary - kWatchedRotorPhases> rotary_shown{};
    std::array<float, kestrune::params::kModSourceCount> sources{};
    std::array<float, kModulationSums> offsets{};
    std::array<std::uint64_t, 2> held{};
    // Quiet samples since the last one above kScopeSilence (counting stops at the settle count).
    std::uint32_t quiet_samples = kScopeSettleSamples;
};

// One block as published.
struct PublishedBlock {
    std::uint32_t frames = 0;
    float scope_peak = 0;  // the largest |sample| the scope was given
    std::span<const float> rotary;
    std::span<const float> sources;
    std::span<const float> offsets;
    std::array<std::uint64_t, 2> held{};
};

// What a block changed on screen.
struct RefreshNeed {
    bool view = false;   // the editor's view must be rebuilt
    bool live = false;   // the scope must be repainted
    bool rotor = false;  // the rotor views must be repainted, where shown
};

// What the block changed in what the editor shows; the watch takes the block's values.
RefreshNeed editor_refresh_needed(EditorRefreshWatch& watch, const PublishedBlock& block) noexcept;

}  // namespace quorle
