#include "bridge/core/block_runner.hpp"

#include <algorithm>

namespace bridge::core {

BlockRunner::BlockRunner(PluginInstance& instance, EventQueue& queue, const AudioOutput& output,
                         std::optional<double> tempo) noexcept
    : instance_(instance), queue_(queue), output_(output), tempo_(tempo) {
    queue_.clear();
    instance_.begin_block();
}

void BlockRunner::push(const Event& event) noexcept {
    const std::uint32_t at = std::max(event.timing, start_);
    if (queue_.size() >= EventQueue::kCapacity) {
        // Events the plug-in finds at or past a part's end are handled after its last sample,
        // so the ones queued for `at` itself still come before sample `at` is rendered.
        run_until(at);
    }
    Event e = event;
    e.timing = at - start_;
    queue_.push(e);
}

ProcessStatus BlockRunner::finish() noexcept {
    run_until(output_.frames);
    return status_;
}

void BlockRunner::run_until(std::uint32_t end) noexcept {
    end = std::clamp(end, start_, std::max(start_, output_.frames));
    AudioOutput part;
    part.frames = end - start_;
    if (output_.channels && output_.frames > 0) {
        part.channel_count = std::min(output_.channel_count, kMaxChannels);
        for (std::uint32_t c = 0; c < part.channel_count; ++c) channels_[c] = output_.channels[c] + start_;
        part.channels = channels_.data();
    }
    const ProcessStatus status = instance_.process(part, queue_, tempo_);
    if (status_ != ProcessStatus::Error) status_ = status;
    queue_.clear();
    start_ = end;
}

}  // namespace bridge::core
