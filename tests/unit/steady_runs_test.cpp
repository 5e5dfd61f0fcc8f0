// The process loop takes what stands still at the start of a run (the swell, the effect frame,
// the output gain, the organ's controls) once for the whole run. Stepping every value sample by
// sample must give the same bits, whatever moves between blocks or inside one: controllers,
// notes, smoothers that arrive in the middle of a run or are retargeted every block while slots
// modulate them, an EQ that is on with nothing to do.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kestrune/src/params/matrix.hpp"
#include "src/quorle_plugin.hpp"

namespace {

using bridge::core::AudioOutput;
using bridge::core::Event;
using bridge::core::EventKind;
using bridge::core::EventQueue;
using kestrune::params::ModDestination;
using kestrune::params::ModSource;
using quorle::params::QuorleParams;

// The scripts below act as late as block 10, and the retargeting scene in every block, so a
// smaller count would silently drop some of their changes.
constexpr int kSteadyRunBlocks = 16;

struct FixedTempo final : bridge::core::ProcessContext {
    std::optional<double> tempo() const noexcept override { return 120.0; }
    void set_latency(std::uint32_t) noexcept override {}
};

// The time is a frame offset within the block about to be processed, so it has to stay below the
// scene's block_frames.
Event note(EventKind kind, int key, std::uint32_t at) {
    Event e;
    e.kind = kind;
    e.key = static_cast<std::int16_t>(key);
    e.channel = 0;
    e.value = 0.8f;
    e.timing = at;
    return e;
}

// Controller values are fractions from 0 to 1 here, not the 0 to 127 of raw MIDI.
Event cc(int number, float value, std::uint32_t at) {
    Event e;
    e.kind = EventKind::MidiCC;
    e.channel = 0;
    e.cc = static_cast<std::uint8_t>(number);
    e.value = value;
    e.timing = at;
    return e;
}

void chord(EventQueue& events, std::uint32_t at) {
    for (int key : {48, 52, 55, 60, 64, 67}) events.push(note(EventKind::NoteOn, key, at));
}

// Writes all four fields, so the slot's behaviour does not hang on its defaults. The index n is
// not checked against the number of slots.
void slot(QuorleParams& p, std::size_t n, ModSource src, ModDestination dst, float amount) {
    auto& s = p.mod_matrix.slots[n];
    s.src.set_plain(static_cast<int>(src));
    s.dst.set_plain(static_cast<int>(dst));
    s.amt.set_plain(amount);
    s.byp.set_plain(false);
}

// Before block b: parameter changes (applied between blocks, as the host bridge does) and the
// block's events.
using Script = std::function<void(QuorleParams&, EventQueue&, int b)>;

// Each script runs through two separate renders, so it may depend only on the block number and
// must keep no state between calls.
struct Scene {
    std::string name;
    std::uint32_t block_frames;
    Script script;
};

// Both channels of every block, one after another.
std::vector<float> render(const Scene& scene, bool steady) {
    auto plugin = std::make_unique<quorle::QuorlePlugin>();
    plugin->initialize(48000.0f);
    plugin->reset();
    // This switch is the only thing that differs between the two renders of a scene. It is set
    // before the first block, so no sample is made under the other setting.
    plugin->set_steady_runs(steady);
    FixedTempo ctx;
    EventQueue events;
    std::vector<float> l(scene.block_frames), r(scene.block_frames), all;
    for (int b = 0; b < kSteadyRunBlocks; ++b) {
        // The script runs before process, so its parameter writes take effect from a block
        // boundary, while its events can land on any frame inside the block.
        scene.script(*plugin->params(), events, b);
        float* ch[2] = {l.data(), r.data()};
        AudioOutput out{ch, 2, scene.block_frames};
        plugin->process(out, events, ctx);
        // Emptied so that the next block's script starts with a queue holding only its own events.
        events.clear();
        // Left comes before right within each block, which is how to read a reported index: with
        // 256-frame blocks, sample 300 is frame 44 of the right channel in block 0.
        all.insert(all.end(), l.begin(), l.end());
        all.insert(all.end(), r.begin(), r.end());
    }
    return all;
}

TEST(SteadyRuns, GiveTheSameBitsAsSteppingEverySample) {
    const std::vector<Scene> scenes = {
        {"held chord, Init sound", 256,
         [](QuorleParams&, EventQueue& ev, int b) {
             // After this chord nothing is sent or changed, so this is the plainest case for long
             // steady runs.
             if (b == 0) chord(ev, 0);
         }},
        {"all effects on, odd block length", 97,
         [](QuorleParams& p, EventQueue& ev, int b) {
             if (b != 0) return;
             auto& fx = p.fx;
             for (auto* on : {&fx.filter.on, &fx.dist.on, &fx.chorus.on, &fx.flanger.on, &fx.delay.on, &fx.reverb.on,
                              &fx.eq.on, &fx.rotary.on}) {
                 on->set_plain(true);
             }
             for (auto* mix : {&fx.filter.mix, &fx.dist.mix, &fx.chorus.mix, &fx.flanger.mix, &fx.delay.mix,
                               &fx.reverb.mix, &fx.eq.mix, &fx.rotary.mix}) {
                 mix->set_plain(0.5f);
             }
             // Starting at frame 5 of a 97-frame block leaves 5 frames before the notes and 92
             // after them.
             chord(ev, 5);
         }},
        {"mod wheel in the middle of a block moves a slot's destination", 256,
         [](QuorleParams& p, EventQueue& ev, int b) {
             if (b == 0) {
                 p.fx.chorus.on.set_plain(true);
                 slot(p, 0, ModSource::ModWheel, ModDestination::FxChorusMix, 0.6f);
                 chord(ev, 0);
             }
             // The event splits block 3 into 77 frames at the old wheel value and 179 from the new
             // one on, so a value taken once for the whole block would be wrong here.
             if (b == 3) ev.push(cc(1, 0.7f, 77));
             if (b == 6) ev.push(cc(1, 0.1f, 200));
         }},
        {"expression in the middle of a block glides the swell", 256,
         [](QuorleParams&, EventQueue& ev, int b) {
             if (b == 0) chord(ev, 0);
             if (b == 4) ev.push(cc(11, 0.3f, 50));
             // Frame 255 is the last of its block, which leaves a single frame after the event.
             if (b == 9) ev.push(cc(11, 1.0f, 255));
         }},
        {"sustain pedal in the middle of a block moves the pedal smoother", 256,
         [](QuorleParams& p, EventQueue& ev, int b) {
             if (b == 0) {
                 // The slot gives the pedal something audible to move besides holding notes.
                 slot(p, 1, ModSource::Pedal, ModDestination::FxReverbMix, 0.4f);
                 chord(ev, 0);
             }
             if (b == 3) ev.push(cc(64, 1.0f, 90));
             if (b == 7) ev.push(cc(64, 0.0f, 10));
         }},
        {"smoothers arrive in the middle of a run", 256,
         [](QuorleParams& p, EventQueue& ev, int b) {
             if (b == 0) chord(ev, 0);
             // These targets change at a block start, but a glide ends wherever its own speed
             // takes it, so the switch from moving to still can fall between block boundaries.
             if (b == 4) {
                 p.fx.reverb.mix.set_plain(0.8f);
                 p.gain.set_plain(0.5f);
             }
             if (b == 6) p.upper_drawbars[4].pos.set_plain(6);
             if (b == 8) p.mod_matrix.slots[0].amt.set_plain(0.3f);
         }},
        {"smoothed values retargeted every block while slots modulate them and the sources move", 256,
         [](QuorleParams& p, EventQueue& ev, int b) {
             auto& fx = p.fx;
             if (b == 0) {
                 fx.chorus.on.set_plain(true);
                 slot(p, 0, ModSource::ModWheel, ModDestination::FxChorusMix, 0.5f);
                 slot(p, 1, ModSource::Pedal, ModDestination::FxReverbMix, 0.3f);
                 ev.push(cc(1, 0.6f, 0));
                 chord(ev, 0);
             }
             // The fraction runs from 0 to 15/16, so the chorus mix target climbs from 0.2 to
             // about 0.669 in steps of 0.03125. It comes from the block number alone, which gives
             // both renders identical targets.
             const float t = static_cast<float>(b) / kSteadyRunBlocks;
             fx.chorus.mix.set_plain(0.2f + 0.5f * t);
             fx.reverb.mix.set_plain(0.6f - 0.4f * t);
             fx.reverb.size.set_plain(0.3f + 0.6f * t);
             fx.rotary.dist.set_plain(1.0f - 0.5f * t);
             p.gain.set_plain(0.9f - 0.3f * t);
             // The pedal and then the wheel move inside a block while the targets are still
             // changing, so modulation and smoothing are in motion together.
             if (b == 5) ev.push(cc(64, 1.0f, 100));
             if (b == 9) ev.push(cc(1, 0.2f, 30));
         }},
        {"EQ on with no active band, then a band fades in and out", 256,
         [](QuorleParams& p, EventQueue& ev, int b) {
             if (b == 0) chord(ev, 0);
             if (b == 2) {
                 p.fx.eq.on.set_plain(true);
                 p.fx.eq.mix.set_plain(1.0f);
             }
             // The gain is raised four blocks after the EQ comes on and returned to zero four
             // blocks later, so the render covers the idle EQ, the band coming in, and its way
             // back to idle.
             if (b == 6) p.fx.eq.mgain.set_plain(9.0f);
             if (b == 10) p.fx.eq.mgain.set_plain(0.0f);
         }},
        {"keys pressed and released inside blocks, percussion on", 256,
         [](QuorleParams& p, EventQueue& ev, int b) {
             if (b == 0) p.perc_on.set_plain(true);
             // Block 0 has no notes, so this scene also covers starting from silence, with the
             // first key at frame 33 of block 1.
             if (b == 1) ev.push(note(EventKind::NoteOn, 60, 33));
             if (b == 2) ev.push(note(EventKind::NoteOn, 64, 129));
             if (b == 5) ev.push(note(EventKind::NoteOff, 60, 170));
             // A release at frame 1 leaves a run of just one frame before it, and the remaining
             // blocks follow with no key held.
             if (b == 8) ev.push(note(EventKind::NoteOff, 64, 1));
         }},
    };
    for (const Scene& scene : scenes) {
        SCOPED_TRACE(scene.name);
        const std::vector<float> steady = render(scene, true);
        const std::vector<float> stepped = render(scene, false);
        // This has to stop the test on failure, because the loop below indexes both vectors by the
        // size of the first.
        ASSERT_EQ(steady.size(), stepped.size());
        // The size serves as "no difference found", and the loop ends as soon as a real index
        // replaces it.
        std::size_t first_difference = steady.size();
        for (std::size_t i = 0; i < steady.size() && first_difference == steady.size(); ++i) {
            // Comparing bytes tells 0.0 from -0.0 and accepts identical NaNs, neither of which ==
            // would do.
            if (std::memcmp(&steady[i], &stepped[i], sizeof(float)) != 0) first_difference = i;
        }
        EXPECT_EQ(first_difference, steady.size()) << "first different sample";
        float peak = 0.0f;
        // A NaN sample does not raise the peak, because std::max keeps its first argument when the
        // comparison is false. Output made only of NaNs therefore fails the check below, just as
        // silence does.
        for (float v : steady) peak = std::max(peak, std::fabs(v));
        EXPECT_GT(peak, 1e-3f) << "the scene must sound";
    }
}

}  // namespace
