// Processing through IAudioProcessor: notes, MIDI controllers via their proxies, parameter
// changes, the latency report, and blocks a careless host might send.
#include <chrono>
#include <cmath>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "hosts/outcome_deadline.hpp"
#include "hosts/vst3_fixture.hpp"

namespace quorle::test {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using bridge::core::param_hash;

using Vst3Process = Vst3Test;

bool all_finite(const Vst3Block& b) {
    for (const auto& c : b.outputs)
        for (float s : c)
            if (!std::isfinite(s)) return false;
    return true;
}

double peak(const Vst3Block& b) {
    double m = 0.0;
    for (const auto& c : b.outputs)
        for (float s : c) m = std::max(m, static_cast<double>(std::fabs(s)));
    return m;
}

int restarts(const Vst3ComponentHandler& h, int32 flag) {
    int n = 0;
    for (const auto& c : h.calls())
        if (c.kind == Vst3ComponentHandler::Kind::Restart && (c.flags & flag)) ++n;
    return n;
}

TEST_F(Vst3Process, HeldNoteSoundsAndReleaseIsClean) {
    auto p = make_running();
    ASSERT_NE(p, nullptr);
    double loudest = 0.0;
    for (int i = 0; i < 20; ++i) {
        Vst3Block b(512);
        b.tempo = 100.0;
        if (i == 0) b.note_on(60, 0.9f, 17);
        ASSERT_EQ(p->process(b), kResultOk);
        ASSERT_TRUE(all_finite(b));
        loudest = std::max(loudest, peak(b));
    }
    EXPECT_GT(loudest, 1e-3) << "a held note made no sound";
    Vst3Block off(512);
    off.note_off(60, 0);
    ASSERT_EQ(p->process(off), kResultOk);
    EXPECT_TRUE(all_finite(off));
}

// A host tempo of 0 is a tempo (held to 1 BPM), not a missing one: a quarter-note delay then
// waits its longest time instead of the 0.5 s of the 120 BPM default.
TEST_F(Vst3Process, AHostTempoOfZeroIsHeldToOneBpm) {
    const struct {
        const char* name;
        std::optional<double> tempo;
        bool echo_at_half_a_second;
    } cases[] = {{"no tempo", std::nullopt, true}, {"120 BPM", 120.0, true}, {"0 BPM", 0.0, false}};
    constexpr int32 kFrames = 480;  // 10 ms at 48 kHz
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = make_running(kFrames);
        ASSERT_NE(p, nullptr);
        Vst3Block setup(kFrames);
        setup.tempo = c.tempo;
        for (auto [id, text] : {std::pair<const char*, const char*>{"fx_delay_on", "On"},
                                {"fx_delay_type", "Digital"},
                                {"fx_delay_sync", "1/4"},
                                {"fx_delay_mix", "1"},
                                {"fx_delay_fb", "0"}}) {
            const auto v = p->value_of_text(param_hash(id), text);
            ASSERT_TRUE(v) << id;
            setup.set_param(param_hash(id), *v);
        }
        ASSERT_EQ(p->process(setup), kResultOk);
        for (int b = 0; b < 20; ++b) {  // the mix glides to 1 before the note
            Vst3Block idle(kFrames);
            idle.tempo = c.tempo;
            ASSERT_EQ(p->process(idle), kResultOk);
        }
        double echo = 0.0;  // energy from 0.5 s to 0.6 s after the note's start
        for (int b = 0; b < 60; ++b) {
            Vst3Block block(kFrames);
            block.tempo = c.tempo;
            if (b == 0) block.note_on(60, 1.0f, 0);
            if (b == 10) block.note_off(60, 0);
            ASSERT_EQ(p->process(block), kResultOk);
            if (b >= 50)
                for (float x : block.outputs[0]) echo += static_cast<double>(x) * x;
        }
        if (c.echo_at_half_a_second) {
            EXPECT_GT(echo, 1.0);
        } else {
            EXPECT_LT(echo, 1e-3);
        }
    }
}

// A block of zero samples still delivers its note-off; the note then rings out to quiet.
TEST_F(Vst3Process, ZeroLengthBlockDeliversItsNoteOff) {
    auto p = make_running();
    ASSERT_NE(p, nullptr);
    Vst3Block on(512);
    on.note_on(60, 0.9f, 0);
    ASSERT_EQ(p->process(on), kResultOk);
    Vst3Block off(0);
    off.note_off(60, 0);
    ASSERT_EQ(p->process(off), kResultOk);
    double last = 1.0;
    for (int i = 0; i < 40; ++i) {
        Vst3Block b(512);
        ASSERT_EQ(p->process(b), kResultOk);
        last = peak(b);
    }
    // Init's reverb and tonewheel leakage leave only a faint tail.
    EXPECT_LT(last, 1e-2) << "the note kept sounding";
}

TEST_F(Vst3Process, SustainProxyChangesReachProcessAndStayOutOfState) {
    auto p = make_running();
    ASSERT_NE(p, nullptr);
    auto* mapping = p->query<IMidiMapping>();
    ASSERT_NE(mapping, nullptr);
    ParamID sustain = 0;
    ASSERT_EQ(mapping->getMidiControllerAssignment(0, 0, kCtrlSustainOnOff, sustain), kResultTrue);
    const auto before = p->get_state();

    Vst3Block b(256);
    b.note_on(64, 0.8f, 0).set_param(sustain, 1.0, 0).set_param(sustain, 0.0, 100).set_param(sustain, 1.0, 200);
    b.note_off(64, 150);
    ASSERT_EQ(p->process(b), kResultOk);
    EXPECT_TRUE(all_finite(b));
    // The proxy holds the block's last point; the saved state did not change.
    EXPECT_EQ(p->controller()->getParamNormalized(sustain), 1.0);
    EXPECT_EQ(p->get_state(), before);

    // Pitch bend and pressure on another channel, out-of-range offsets and values included.
    ParamID bend = 0, pressure = 0;
    ASSERT_EQ(mapping->getMidiControllerAssignment(0, 9, kPitchBend, bend), kResultTrue);
    ASSERT_EQ(mapping->getMidiControllerAssignment(0, 9, kAfterTouch, pressure), kResultTrue);
    Vst3Block c(64);
    c.set_param(bend, 0.75, -5).set_param(bend, 2.0, 1000).set_param(pressure, std::nan(""), 3);
    ASSERT_EQ(p->process(c), kResultOk);
    EXPECT_TRUE(all_finite(c));
    EXPECT_EQ(p->controller()->getParamNormalized(bend), 1.0);
    EXPECT_EQ(p->controller()->getParamNormalized(pressure), 0.0);
}

TEST_F(Vst3Process, DistortionSwitchReportsLatencyOncePerChange) {
    auto p = make_running();
    ASSERT_NE(p, nullptr);
    const auto dist_on = param_hash("fx_dist_on");
    EXPECT_EQ(p->processor()->getLatencySamples(), 0u);

    Vst3Block on(128);
    on.set_param(dist_on, 1.0, 0);
    ASSERT_EQ(p->process(on), kResultOk);
    ASSERT_TRUE(p->handler().wait_for_restart(kLatencyChanged, quorle::test::kOutcomeDeadlineMs))
        << "no restartComponent(kLatencyChanged)";
    EXPECT_EQ(p->processor()->getLatencySamples(), 31u);
    EXPECT_EQ(p->controller()->getParamNormalized(dist_on), 1.0);

    // Blocks that keep the setting report nothing more.
    for (int i = 0; i < 4; ++i) {
        Vst3Block b(128);
        ASSERT_EQ(p->process(b), kResultOk);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(restarts(p->handler(), kLatencyChanged), 1);

    p->handler().clear();
    Vst3Block off(128);
    off.set_param(dist_on, 0.0, 0);
    ASSERT_EQ(p->process(off), kResultOk);
    ASSERT_TRUE(p->handler().wait_for_restart(kLatencyChanged, quorle::test::kOutcomeDeadlineMs));
    EXPECT_EQ(p->processor()->getLatencySamples(), 0u);
}

TEST_F(Vst3Process, DestroyingRightAfterALatencyChangeIsSafe) {
    // The notification worker must be stopped before the instance goes away.
    for (int i = 0; i < 20; ++i) {
        auto p = make_running(64);
        ASSERT_NE(p, nullptr);
        Vst3Block b(64);
        b.set_param(param_hash("fx_dist_on"), 1.0, 0);
        ASSERT_EQ(p->process(b), kResultOk);
    }
}

// No event is ever dropped, however many one block carries: 10,000 mod-wheel points at 0
// (which change nothing) in two proxies' queues, among the notes of one block, are merged
// with the notes in time order and split the block wherever the event queue fills; every
// note still starts and ends at its own sample, so the output equals that of the notes alone.
TEST_F(Vst3Process, EveryEventOfACrowdedBlockArrivesAtItsSample) {
    constexpr int32 kFrames = 4096;
    constexpr int kControllers = 10000;
    constexpr int16 kFirstKey = 48, kLastKey = 96;
    auto plain = make_running(kFrames);
    auto flooded = make_running(kFrames);
    ASSERT_TRUE(plain && flooded);
    ParamID wheel[2] = {};
    auto* mapping = flooded->query<IMidiMapping>();
    ASSERT_NE(mapping, nullptr);
    ASSERT_EQ(mapping->getMidiControllerAssignment(0, 0, kCtrlModWheel, wheel[0]), kResultTrue);
    ASSERT_EQ(mapping->getMidiControllerAssignment(0, 5, kCtrlModWheel, wheel[1]), kResultTrue);

    auto build = [&](bool crowded) {
        Vst3Block b(kFrames);
        // The effects that ring on are off, so that the notes' ends show at once.
        b.set_param(param_hash("fx_reverb_on"), 0.0).set_param(param_hash("fx_rotary_on"), 0.0);
        for (int16 k = kFirstKey; k <= kLastKey; ++k) b.note_on(k, 0.8f, (k - kFirstKey) * 7);
        for (int16 k = kFirstKey; k <= kLastKey; ++k) b.note_off(k, 2000 + (k - kFirstKey) * 41);
        if (crowded) {
            for (int i = 0; i < kControllers; ++i)
                b.set_param(wheel[i % 2], 0.0,
                            static_cast<int32>(static_cast<std::int64_t>(i) * kFrames / kControllers));
        }
        return b;
    };
    Vst3Block expected = build(false);
    Vst3Block got = build(true);
    ASSERT_EQ(plain->process(expected), kResultOk);
    ASSERT_EQ(flooded->process(got), kResultOk);
    ASSERT_GT(peak(expected), 1e-3);
    for (int32 i = 0; i < kFrames; ++i) {
        ASSERT_EQ(got.outputs[0][static_cast<std::size_t>(i)], expected.outputs[0][static_cast<std::size_t>(i)])
            << "first difference at sample " << i;
    }
    for (int i = 0; i < 8; ++i) {
        Vst3Block e(kFrames), g(kFrames);
        ASSERT_EQ(plain->process(e), kResultOk);
        ASSERT_EQ(flooded->process(g), kResultOk);
        EXPECT_EQ(g.outputs[0], e.outputs[0]) << "block " << i << " after";
    }
}

TEST_F(Vst3Process, CarelessBlocksAreSurvived) {
    auto p = make_running();
    ASSERT_NE(p, nullptr);
    auto* proc = p->processor();

    // A zero-sample block only flushes parameter changes.
    {
        Vst3ParameterChanges changes;
        changes.add(param_hash("tuning"), 0, 1.0);
        ProcessData data;
        data.numSamples = 0;
        data.inputParameterChanges = &changes;
        EXPECT_EQ(proc->process(data), kResultOk);
        EXPECT_EQ(p->controller()->getParamNormalized(param_hash("tuning")), 1.0);
    }
    // No outputs, null channel pointers, 64-bit samples.
    {
        ProcessData data;
        data.numSamples = 64;
        EXPECT_EQ(proc->process(data), kResultOk);
        float* channels[2] = {nullptr, nullptr};
        AudioBusBuffers out;
        out.numChannels = 2;
        out.channelBuffers32 = channels;
        data.numOutputs = 1;
        data.outputs = &out;
        EXPECT_EQ(proc->process(data), kResultOk);
        data.symbolicSampleSize = kSample64;
        EXPECT_NE(proc->process(data), kResultOk);
    }
    // Events a host should not send, and parameter values out of range.
    {
        Vst3Block b(128, 1);  // a one-channel buffer
        b.note_on(200, 0.5f, 0).note_on(60, 7.0f, 500, 40).note_on(61, std::nan(""), -3).note_off(-1, 5);
        Event legacy{};
        legacy.type = Event::kLegacyMIDICCOutEvent;
        b.events.events.push_back(legacy);
        b.set_param(param_hash("gain"), 5.0, 0).set_param(param_hash("click"), -2.0, 0);
        b.set_param(param_hash("no_such_param"), 0.5, 0);
        ASSERT_EQ(p->process(b), kResultOk);
        EXPECT_TRUE(all_finite(b));
        EXPECT_EQ(p->controller()->getParamNormalized(param_hash("gain")), 1.0);
        EXPECT_EQ(p->controller()->getParamNormalized(param_hash("click")), 0.0);
    }
}

}  // namespace
}  // namespace quorle::test
