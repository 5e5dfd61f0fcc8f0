#include "kestrune/src/osc_buffer/osc_buffer.hpp"

namespace kestrune::osc_buffer {

namespace {
constexpr auto kRelaxed = std::memory_order_relaxed;
constexpr std::uint32_t kMask = kOscCells - 1;
constexpr float kTriggerLevel = 0.01f;
}  // namespace

void osc_buffer_push(OscBuffer& b, float x) noexcept { osc_buffer_push_run(b, &x, 1); }

void osc_buffer_push_run(OscBuffer& b, const float* samples, std::size_t n) noexcept {
    // Only the writer reads the write index, the pending trigger and the last sample: they stay
    // in registers for the run. The display start, which only the writer moves, is stored as
    // soon as a sample moves it.
    std::uint32_t w = b.write_index.load(kRelaxed);
    std::uint32_t trigger = b.pending_trigger.load(kRelaxed);
    float last = b.last_sample.load(kRelaxed);
    std::uint32_t display = b.display_start.load(kRelaxed);
    for (std::size_t i = 0; i < n; ++i) {
        const float x = samples[i];
        if (trigger == kNoTrigger && last <= 0.0f && x > kTriggerLevel) trigger = w;
        last = x;
        b.cells[w].store(x, kRelaxed);
        if (trigger != kNoTrigger && ((w + 1 - trigger) & kOscWindow) != 0) {
            // A full window has been written from the edge on: show it.
            display = trigger;
            b.display_start.store(display, kRelaxed);
            trigger = kNoTrigger;
        } else if (display == ((w + 2) & kMask)) {
            // The writer is about to overwrite the shown window: show the newest samples instead.
            display = (w - (kOscWindow - 1)) & kMask;
            b.display_start.store(display, kRelaxed);
        }
        w = (w + 1) & kMask;
    }
    b.pending_trigger.store(trigger, kRelaxed);
    b.last_sample.store(last, kRelaxed);
    b.write_index.store(w, kRelaxed);
}

std::array<float, kOscWindow> osc_buffer_snapshot(const OscBuffer& b) noexcept {
    std::array<float, kOscWindow> out{};
    const std::uint32_t s = b.display_start.load(kRelaxed);
    for (std::uint32_t k = 0; k < kOscWindow; ++k) out[k] = b.cells[(s + k) & kMask].load(kRelaxed);
    return out;
}

}  // namespace kestrune::osc_buffer
