// Hidden proxy parameters that carry MIDI channel messages to the plug-in. VST3 hosts deliver
// controllers, pitch bend and channel pressure only as parameter changes of the parameters
// that IMidiMapping names; process turns each change point back into a MIDI event.
//
// Proxy ids are base + (channel << 8) + controller number. The base is chosen once per
// instance, below bit 31 (hosts own the ids with bit 31 set) and clear of every parameter
// hash. Proxies are not saved in the state and not shown to CLAP hosts.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "bridge/core/events.hpp"
#include "bridge/core/param_map.hpp"

namespace bridge::vst3 {

class MidiProxies {
public:
    static constexpr int kChannels = 16;
    // Controller numbers in VST3 terms: 128 is channel pressure, 129 pitch bend.
    static constexpr std::array<std::int16_t, 7> kControllers{1, 11, 64, 120, 123, 129, 128};
    static constexpr std::size_t kCount = kChannels * kControllers.size();

    explicit MidiProxies(const bridge::core::ParamMap& params);

    std::uint32_t base() const noexcept { return base_; }
    std::uint32_t id_at(std::size_t index) const noexcept;
    std::optional<std::size_t> index_of_id(std::uint32_t id) const noexcept;
    std::optional<std::uint32_t> id_for(std::int32_t channel, std::int32_t controller) const noexcept;

    std::string title(std::size_t index) const;
    std::string text(std::size_t index, double normalized) const;
    float default_value(std::size_t index) const noexcept;

    // Last value the host sent (any thread).
    float value(std::size_t index) const noexcept { return values_[index].load(std::memory_order_relaxed); }
    void set_value(std::size_t index, double normalized) noexcept;

    // The event for one change point; value clamped into 0..1.
    bridge::core::Event event(std::size_t index, std::uint32_t timing, double normalized) const noexcept;

private:
    std::uint32_t base_ = 0;
    std::array<std::atomic<float>, kCount> values_;
};

}  // namespace bridge::vst3
