#include "src/editor_refresh_watch.hpp"

#include <algorithm>
#include <cstring>

namespace quorle {

namespace {

// Takes `from` into `into` (up to its length, the rest 0); true when a cell changed. Compared
// bit for bit, so a NaN that stays NaN is no change.
template <std::size_t N>
bool take_changed(std::array<float, N>& into, std::span<const float> from) noexcept {
    std::array<float, N> next{};
    std::copy_n(from.begin(), std::min(N, from.size()), next.begin());
    if (std::memcmp(next.data(), into.data(), sizeof next) == 0) return false;
    into = next;
    return true;
}

}  // namespace

RefreshNeed editor_refresh_needed(EditorRefreshWatch& w, const PublishedBlock& b) noexcept {
    RefreshNeed need;
    // Each comparison runs: every value is taken, whatever changed before it.
    const std::span<const float> phases = b.rotary.first(std::min(b.rotary.size(), kWatchedRotorPhases));
    need.rotor |= take_changed(w.rotor_phases, phases);
    need.view |= take_changed(w.rotary_shown, b.rotary.subspan(phases.size()));
    need.view |= take_changed(w.sources, b.sources);
    need.view |= take_changed(w.offsets, b.offsets);
    if (b.held != w.held) {
        w.held = b.held;
        need.view = true;
    }
    // Not (peak <= silence): a NaN in the output counts as sound.
    if (!(b.scope_peak <= kScopeSilence)) {
        w.quiet_samples = 0;
        need.live = true;
    } else if (w.quiet_samples < kScopeSettleSamples) {
        // The scope still shows the sound that ended; this block moves it towards silence.
        w.quiet_samples = std::min<std::uint32_t>(kScopeSettleSamples, w.quiet_samples + b.frames);
        need.live = true;
    }
    return need;
}

}  // namespace quorle
