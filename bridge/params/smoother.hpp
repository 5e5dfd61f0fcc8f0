// Per-parameter smoother. Audio thread only: the render asks for the next value once per
// sample. The target is picked up from the parameter's atomic value, so setters on other
// threads never touch this state. `reset` and `set_sample_rate` run while no block does: on
// the main thread while the plug-in is activated or inactive, and on the audio thread between
// blocks (a reset, a loaded state being stored).
#pragma once

#include <cstddef>
#include <cstdint>

namespace bridge::params {

enum class SmoothingStyle : std::uint8_t {
    None,         // the value jumps to the target
    Linear,       // equal steps: current + step
    Logarithmic,  // equal ratios: current x (target / start) ^ (1 / steps)
    Exponential,  // one-pole: current x factor + (1 - factor) x target
};

struct Smoother {
    SmoothingStyle style = SmoothingStyle::None;
    float time_ms = 0.0f;

    float sample_rate = 44100.0f;
    float current = 0.0f;
    float target = 0.0f;
    float step = 0.0f;  // increment, ratio or factor depending on the style
    std::int32_t steps_left = 0;

    void set_sample_rate(float rate) noexcept;
    // Jumps to `value` with nothing left to do.
    void reset(float value) noexcept;
    // Starts a new ramp from the current value to `value`.
    void set_target(float value) noexcept;
    // One step; the last step lands exactly on the target. Inline: the render asks every
    // smoothed parameter once per sample.
    float next() noexcept {
        if (steps_left <= 0) return target;
        if (--steps_left == 0) {
            current = target;
            return current;
        }
        switch (style) {
            case SmoothingStyle::Linear:
                current += step;
                break;
            case SmoothingStyle::Logarithmic:
                current *= step;
                break;
            case SmoothingStyle::Exponential:
                current = current * step + (1.0f - step) * target;
                break;
            case SmoothingStyle::None:
                current = target;
                break;
        }
        return current;
    }
    // `next` n times, each value handed to put(i, value); the steps before the last one go in
    // a loop of their style. Inline: the render steps moving smoothers along a run.
    template <typename Put>
    void run(std::size_t n, Put&& put) noexcept {
        const std::size_t before_last = steps_left > 1 ? static_cast<std::size_t>(steps_left - 1) : 0;
        const std::size_t m = n < before_last ? n : before_last;
        switch (style) {
            case SmoothingStyle::Linear:
                for (std::size_t i = 0; i < m; ++i) put(i, current += step);
                break;
            case SmoothingStyle::Logarithmic:
                for (std::size_t i = 0; i < m; ++i) put(i, current *= step);
                break;
            case SmoothingStyle::Exponential:
                for (std::size_t i = 0; i < m; ++i) put(i, current = current * step + (1.0f - step) * target);
                break;
            case SmoothingStyle::None:
                for (std::size_t i = 0; i < m; ++i) put(i, current = target);
                break;
        }
        steps_left -= static_cast<std::int32_t>(m);
        for (std::size_t i = m; i < n; ++i) put(i, next());
    }
    bool is_smoothing() const noexcept { return steps_left > 0; }
};

}  // namespace bridge::params
