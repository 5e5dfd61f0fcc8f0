// The output capture for the editor's oscilloscope: a ring of the most recent samples and a
// display window that starts at a rising edge once 1024 samples have been written from it.
// One writer (the audio thread, once per sample), one reader (the editor). Every cell and
// index is a relaxed atomic; a reader may see a window whose newest cells are already
// overwritten, and that tearing is accepted.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace kestrune::osc_buffer {

inline constexpr std::uint32_t kOscCells = 2048;
inline constexpr std::uint32_t kOscWindow = 1024;
inline constexpr std::uint32_t kNoTrigger = 0xFFFFFFFFu;

struct OscBuffer {
    std::array<std::atomic<float>, kOscCells> cells{};
    std::atomic<std::uint32_t> write_index{0};
    std::atomic<std::uint32_t> display_start{0};
    std::atomic<std::uint32_t> pending_trigger{kNoTrigger};
    std::atomic<float> last_sample{0.0f};

    OscBuffer() {
        for (auto& c : cells) c.store(0.0f, std::memory_order_relaxed);
    }
    OscBuffer(const OscBuffer&) = delete;
    OscBuffer& operator=(const OscBuffer&) = delete;
};

using OscBufferHandle = std::shared_ptr<OscBuffer>;

// Audio thread: stores one sample and advances the ring.
void osc_buffer_push(OscBuffer& buffer, float sample) noexcept;
// Audio thread: n samples, exactly as n calls of osc_buffer_push would store them.
void osc_buffer_push_run(OscBuffer& buffer, const float* samples, std::size_t n) noexcept;
// Editor: the 1024 samples of the current window, oldest first.
std::array<float, kOscWindow> osc_buffer_snapshot(const OscBuffer& buffer) noexcept;

}  // namespace kestrune::osc_buffer
