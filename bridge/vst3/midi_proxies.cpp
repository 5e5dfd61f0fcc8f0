#include "bridge/vst3/midi_proxies.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "bridge/core/logger.hpp"

namespace bridge::vst3 {

namespace {

constexpr std::uint32_t kPreferredBase = 0x7F4D0000u;  // arbitrary, high in the plug-in's range
constexpr std::uint32_t kSpan = 0x1000u;               // 16 channels x 256 controller numbers
constexpr std::int16_t kPitchBend = 129;
constexpr std::int16_t kChannelPressure = 128;

int controller_slot(std::int32_t controller) noexcept {
    const auto& c = MidiProxies::kControllers;
    const auto it = std::find(c.begin(), c.end(), controller);
    return it == c.end() ? -1 : static_cast<int>(it - c.begin());
}

double clamp01(double v) noexcept { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; }

}  // namespace

MidiProxies::MidiProxies(const bridge::core::ParamMap& params) {
    // Step down from the preferred base until no parameter hash falls into the proxy span.
    std::uint32_t base = kPreferredBase;
    for (;;) {
        bool clash = false;
        for (std::size_t i = 0; i < params.size() && !clash; ++i) {
            const auto h = params.hash_at(i);
            clash = h >= base && h < base + kSpan;
        }
        if (!clash || base < kSpan) break;
        base -= kSpan;
    }
    base_ = base;
    if (base_ != kPreferredBase)
        bridge::core::log(bridge::core::LogLevel::Info, "bridge::vst3", "MIDI proxy ids moved to avoid a parameter id");
    for (std::size_t i = 0; i < kCount; ++i) values_[i].store(default_value(i), std::memory_order_relaxed);
}

std::uint32_t MidiProxies::id_at(std::size_t index) const noexcept {
    const auto channel = static_cast<std::uint32_t>(index / kControllers.size());
    const auto controller = static_cast<std::uint32_t>(kControllers[index % kControllers.size()]);
    return base_ + (channel << 8) + controller;
}

std::optional<std::size_t> MidiProxies::index_of_id(std::uint32_t id) const noexcept {
    if (id < base_ || id >= base_ + kSpan) return std::nullopt;
    const auto channel = (id - base_) >> 8;
    const int slot = controller_slot(static_cast<std::int32_t>((id - base_) & 0xFFu));
    if (slot < 0) return std::nullopt;
    return channel * kControllers.size() + static_cast<std::size_t>(slot);
}

std::optional<std::uint32_t> MidiProxies::id_for(std::int32_t channel, std::int32_t controller) const noexcept {
    if (channel < 0 || channel >= kChannels || controller_slot(controller) < 0) return std::nullopt;
    return base_ + (static_cast<std::uint32_t>(channel) << 8) + static_cast<std::uint32_t>(controller);
}

std::string MidiProxies::title(std::size_t index) const {
    const int channel = static_cast<int>(index / kControllers.size()) + 1;
    const auto controller = kControllers[index % kControllers.size()];
    char buf[64];
    if (controller == kPitchBend)
        std::snprintf(buf, sizeof buf, "MIDI Pitch Bend Ch %d", channel);
    else if (controller == kChannelPressure)
        std::snprintf(buf, sizeof buf, "MIDI Channel Pressure Ch %d", channel);
    else
        std::snprintf(buf, sizeof buf, "MIDI CC %d Ch %d", controller, channel);
    return buf;
}

std::string MidiProxies::text(std::size_t index, double normalized) const {
    const auto controller = kControllers[index % kControllers.size()];
    const double v = clamp01(normalized);
    char buf[32];
    if (controller == kPitchBend)
        std::snprintf(buf, sizeof buf, "%d", static_cast<int>(std::lround(v * 16383.0)) - 8192);
    else
        std::snprintf(buf, sizeof buf, "%d", static_cast<int>(std::lround(v * 127.0)));
    return buf;
}

float MidiProxies::default_value(std::size_t index) const noexcept {
    return kControllers[index % kControllers.size()] == kPitchBend ? 0.5f : 0.0f;
}

void MidiProxies::set_value(std::size_t index, double normalized) noexcept {
    if (index < kCount && std::isfinite(normalized))
        values_[index].store(static_cast<float>(clamp01(normalized)), std::memory_order_relaxed);
}

bridge::core::Event MidiProxies::event(std::size_t index, std::uint32_t timing, double normalized) const noexcept {
    using bridge::core::EventKind;
    bridge::core::Event e;
    e.timing = timing;
    e.channel = static_cast<std::int16_t>(index / kControllers.size());
    e.value = static_cast<float>(clamp01(normalized));
    const auto controller = kControllers[index % kControllers.size()];
    if (controller == kPitchBend) {
        e.kind = EventKind::MidiPitchBend;
    } else if (controller == kChannelPressure) {
        e.kind = EventKind::MidiChannelPressure;
    } else {
        e.kind = EventKind::MidiCC;
        e.cc = static_cast<std::uint8_t>(controller);
    }
    return e;
}

}  // namespace bridge::vst3
