#include "kestrune/src/osc_buffer/osc_buffer.hpp"

namespace kestrune::osc_buffer {

namespace {
constexpr auto kRelaxed = std::memory_order_relaxed;
constexpr std::uint32_t kMask = kOscCells - 1;
constexpr float kTriggerLevel = 0.01f;
}  // namespace

void osc_buffer_push(OscBuffer& b, float x) noexcept {
    const std::uint32_t w = b.write_index.load(kRelaxed);
    std::uint32_t trigger = b.pending_trigger.load(kRelaxed);
    if (trigger == kNoTrigger && b.last_sample.load(kRelaxed) <= 0.0f && x > kTriggerLevel) {
        trigger = w;
        b.pending_trigger.store(trigger, kRelaxed);
    }
    b.last_sample.store(x, kRelaxed);
    b.cells[w].store(x, kRelaxed);
    if (trigger != kNoTrigger && ((w + 1 - trigger) & kOscWindow) != 0) {
        // A full window has been written from the edge on: show it.
        b.display_start.store(trigger, kRelaxed);
        b.pending_trigger.store(kNoTrigger, kRelaxed);
    } else if (b.display_start.load(kRelaxed) == ((w + 2) & kMask)) {
        // The writer is about to overwrite the shown window: show the newest samples instead.
        b.display_start.store((w - (kOscWindow - 1)) & kMask, kRelaxed);
    }
    b.write_index.store((w + 1) & kMask, kRelaxed);
}

std::array<float, kOscWindow> osc_buffer_snapshot(const OscBuffer& b) noexcept {
    std::array<float, kOscWindow> out{};
    const std::uint32_t s = b.display_start.load(kRelaxed);
    for (std::uint32_t k = 0; k < kOscWindow; ++k) out[k] = b.cells[(s + k) & kMask].load(kRelaxed);
    return out;
}

}  // namespace kestrune::osc_buffer
