// Runs one host block through the plug-in while the front-end feeds it the block's events.
// The event queue holds a fixed number of events; when it is full, the block is split: the
// samples before the next event are rendered with what is queued, the queue is emptied, and
// the block goes on from that event. So no event is ever dropped, and each is still handled
// at its own sample, however many a host packs into one block. A front-end also splits the
// block before a parameter change, so that the change, too, takes effect at its sample; it
// stages the change (PluginInstance::stage_param_value), and the instance stores each
// parameter's last staged value before it renders the next part.
//
// The block starts by storing a state loaded since the last one (PluginInstance::begin_block).
//
// Audio thread: nothing here allocates, waits or logs.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "bridge/core/events.hpp"
#include "bridge/core/plugin.hpp"
#include "bridge/core/plugin_instance.hpp"

namespace bridge::core {

class BlockRunner {
public:
    // `queue` is emptied first. `output` may have no frames (a block that only carries events).
    // Starts the instance's block.
    BlockRunner(PluginInstance& instance, EventQueue& queue, const AudioOutput& output,
                std::optional<double> tempo) noexcept;
    BlockRunner(const BlockRunner&) = delete;
    BlockRunner& operator=(const BlockRunner&) = delete;

    // Events in time order, timed within the whole block. One timed before a split already
    // made is handled at that split, as early as it still can be.
    void push(const Event& event) noexcept;
    // Before a parameter change timed at `at` (block time): renders up to there, so that the
    // change takes effect at its own sample. A change less than kMinParamSplitFrames after the
    // current part's start takes effect at that start instead, which bounds how small the parts
    // get when a host sends a change every few samples.
    void split_for_param(std::uint32_t at) noexcept {
        if (at >= start_ + kMinParamSplitFrames) run_until(at);
    }
    // Renders the rest of the block. Error when any part of it failed.
    ProcessStatus finish() noexcept;

    static constexpr std::uint32_t kMinParamSplitFrames = 32;

private:
    // Renders from the current start up to `end` (block time) and hands over every queued event.
    void run_until(std::uint32_t end) noexcept;

    // The plug-in writes two channels; further ones are left as the host gave them.
    static constexpr std::uint32_t kMaxChannels = 8;

    PluginInstance& instance_;
    EventQueue& queue_;
    const AudioOutput& output_;
    std::optional<double> tempo_;
    std::uint32_t start_ = 0;
    ProcessStatus status_ = ProcessStatus::Normal;
    std::array<float*, kMaxChannels> channels_{};
};

}  // namespace bridge::core
