// The X/Y pad targets of each effect: the float parameters a pad axis can drive, and the pair
// of targets the effect's pad currently drives. GUI thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "kestrune/src/params/fx.hpp"

namespace kestrune::params {

inline constexpr std::uint8_t kNotModDestination = 255;

struct FxPadTarget {
    std::string_view label;
    FloatParam* param = nullptr;
    std::uint8_t destination = kNotModDestination;  // float destination index 0..22, or 255
};

// Number of targets per FxKind (none is empty).
inline constexpr std::array<std::size_t, kFxKindCount> kFxPadTargetCounts = {3, 8, 8, 7, 5, 5, 10, 4};

constexpr std::size_t fx_pad_target_count(FxKind kind) noexcept {
    const auto k = static_cast<std::size_t>(kind);
    return k < kFxPadTargetCounts.size() ? kFxPadTargetCounts[k] : 0;
}

// The kind's targets in pad-picker order.
std::vector<FxPadTarget> fx_pad_targets(FxParams& fx, FxKind kind);

// (x, y) indices into the kind's targets: the pad pair's values clamped into the list, y moved
// to the next target when both name the same one.
std::pair<std::size_t, std::size_t> fx_pad_axes(const FxParams& fx, FxKind kind) noexcept;

}  // namespace kestrune::params
