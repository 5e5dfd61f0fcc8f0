// The plug-in object's process loop: what it publishes, how it reports latency, and how it
// copes with the buffers and rates hosts hand it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "src/quorle_plugin.hpp"

namespace {

using bridge::core::AudioOutput;
using bridge::core::Event;
using bridge::core::EventKind;
using bridge::core::EventQueue;

struct CountingContext final : bridge::core::ProcessContext {
    std::optional<double> tempo_bpm;
    std::uint32_t latency = 0;
    int changes = 0;
    std::optional<double> tempo() const noexcept override { return tempo_bpm; }
    void set_latency(std::uint32_t samples) noexcept override {
        if (samples != latency) ++changes;
        latency = samples;
    }
};

// gtest builds a new fixture for each test, so the plug-in, the context and the queue never carry
// state from one test to the next.
struct PluginFixture : ::testing::Test {
    quorle::QuorlePlugin plugin;
    CountingContext ctx;
    EventQueue events;
    std::vector<float> l = std::vector<float>(128), r = std::vector<float>(128);

    void SetUp() override {
        plugin.initialize(48000.0f);
        plugin.reset();
    }
    void block(std::uint32_t channels = 2) {
        // Both pointers are always supplied, even for one channel, so that a test can see whether
        // the second buffer was written. The 128 frames must match the length of `l` and `r`.
        float* ch[2] = {l.data(), r.data()};
        AudioOutput out{ch, channels, 128};
        EXPECT_EQ(plugin.process(out, events, ctx), bridge::core::ProcessStatus::KeepAlive);
    }
    void note_on(int key, std::uint32_t at = 0) {
        Event e;
        e.kind = EventKind::NoteOn;
        e.key = static_cast<std::int16_t>(key);
        e.channel = 0;
        e.value = 0.9f;
        e.timing = at;
        events.push(e);
    }
};

}  // namespace

TEST_F(PluginFixture, PublishesItsChannelsEveryBlock) {
    EXPECT_EQ(plugin.rotary_display()->size(), 3u);
    EXPECT_EQ(plugin.mod_source_values()->size(), 13u);
    EXPECT_EQ(plugin.mod_dest_offsets()->size(), 64u);
    EXPECT_EQ(plugin.params()->fx.rotor_angles->size(), 2u);
    block();                                            // silent, still published
    // The display uses the same numbers as the rotary_speed setting: 1 is Slow and 2 is Fast.
    EXPECT_EQ(plugin.rotary_display()->read(2), 1.0f);  // Slow
    // The default patch: the mod wheel source and its sum on Rotary Speed reach the editor.
    Event cc;
    cc.kind = EventKind::MidiCC;
    cc.cc = 1;
    cc.value = 1.0f;
    cc.channel = 0;
    events.push(cc);
    block();
    EXPECT_EQ(plugin.mod_source_values()->read(6), 1.0f);
    EXPECT_EQ(plugin.mod_dest_offsets()->read(1), 1.0f);
    EXPECT_EQ(plugin.rotary_display()->read(2), 2.0f);  // toggled to Fast
}

TEST_F(PluginFixture, LatencyIsReportedOncePerChange) {
    // The second block of each pair shows that an unchanged latency adds no further change.
    // Switching the distortion on brings 31 samples, switching it off returns to 0, which makes
    // two changes in all.
    block();
    block();
    EXPECT_EQ(ctx.changes, 0);
    plugin.params()->fx.dist.on.set_plain(true);
    block();
    block();
    EXPECT_EQ(ctx.latency, 31u);
    EXPECT_EQ(ctx.changes, 1);
    plugin.params()->fx.dist.on.set_plain(false);
    block();
    EXPECT_EQ(ctx.latency, 0u);
    EXPECT_EQ(ctx.changes, 2);
}

TEST_F(PluginFixture, OneChannelBufferGetsTheLeftSignal) {
    note_on(60);
    // NaN spreads through arithmetic, so a sample that was skipped or added to instead of
    // overwritten would still fail the test. The 7.0 in `r` is a marker that silence or signal
    // would replace.
    l.assign(128, std::nanf(""));
    r.assign(128, 7.0f);
    for (int i = 0; i < 20; ++i) block(1);
    for (float x : l) EXPECT_TRUE(std::isfinite(x));
    for (float x : r) EXPECT_EQ(x, 7.0f);  // untouched
}

TEST_F(PluginFixture, ResetClearsHeldNotesButInitializeKeepsThem) {
    note_on(60);
    block();
    // The reference is used across initialize and reset, so both have to keep the same queue
    // object and change only its contents.
    auto& held = plugin.note_queue()->held;
    EXPECT_TRUE(held.test(60));
    plugin.initialize(44100.0f);
    EXPECT_TRUE(held.test(60));
    note_on(62);
    block();
    plugin.reset();
    EXPECT_FALSE(held.test(62));
}

TEST_F(PluginFixture, UnusableSampleRatesAreSanitizedOnce) {
    // The plug-in is not reset between rates, so each one also meets the state left by the one
    // before. The rate of 100 is finite and positive, yet it is held to the same minimum.
    for (float rate :
         {0.0f, -48000.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 100.0f}) {
        EXPECT_TRUE(plugin.initialize(rate));
        EXPECT_TRUE(std::isfinite(plugin.sample_rate()) && plugin.sample_rate() >= quorle::kMinSampleRate) << rate;
        // A sounding note makes the voices and effects really run at the rate that was chosen;
        // silence could hide a bad coefficient.
        note_on(60);
        for (int i = 0; i < 4; ++i) block();
        for (float x : l) ASSERT_TRUE(std::isfinite(x)) << rate;
    }
}
