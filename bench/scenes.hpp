// The scenes the benchmarks and the profile driver measure, in one place so that their numbers
// stay comparable: the factory "Init" registration for the organ alone, and the whole plug-in
// at 120 BPM with 8 keys pressed, either with the Init preset or with all eight effects on.
#pragma once

#include <cstdint>
#include <optional>

#include "bridge/core/events.hpp"
#include "bridge/core/plugin.hpp"
#include "kestrune/src/synthesis/quorle/organ_engine.hpp"

namespace quorle::bench {

// Upper 888000000, lower 838000000, pedal 8/0, third fast percussion, compression and Vintage on.
inline kestrune::synthesis::quorle::OrganControls init_controls() {
    kestrune::synthesis::quorle::OrganControls c;
    c.upper = {8, 8, 8, 0, 0, 0, 0, 0, 0};
    c.lower = {8, 3, 8, 0, 0, 0, 0, 0, 0};
    c.pedal = {8, 0};
    c.perc_third = true;
    c.perc_fast = true;
    c.key_comp = true;
    c.vintage = true;
    return c;
}

// A host transport fixed at 120 BPM that ignores latency reports.
class FixedContext final : public bridge::core::ProcessContext {
public:
    std::optional<double> tempo() const noexcept override { return 120.0; }
    void set_latency(std::uint32_t) noexcept override {}
};

// Every effect switched on at mix 0.5 (params: the plug-in's effect parameters).
template <typename FxParams>
void switch_all_effects_on(FxParams& fx) {
    for (auto* on : {&fx.filter.on, &fx.dist.on, &fx.chorus.on, &fx.flanger.on, &fx.delay.on, &fx.reverb.on, &fx.eq.on,
                     &fx.rotary.on}) {
        on->set_plain(true);
    }
    for (auto* mix : {&fx.filter.mix, &fx.dist.mix, &fx.chorus.mix, &fx.flanger.mix, &fx.delay.mix, &fx.reverb.mix,
                      &fx.eq.mix, &fx.rotary.mix}) {
        mix->set_plain(0.5f);
    }
}

// The 8 held keys, as note-ons at the start of the next block.
inline void press_chord(bridge::core::EventQueue& events) {
    for (int key : {48, 52, 55, 60, 64, 67, 72, 76}) {
        bridge::core::Event e;
        e.kind = bridge::core::EventKind::NoteOn;
        e.key = static_cast<std::int16_t>(key);
        e.channel = 0;
        e.value = 0.8f;
        events.push(e);
    }
}

}  // namespace quorle::bench
