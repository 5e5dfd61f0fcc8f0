// Fixed-length renders for instruction-count profiling (callgrind): after a warm-up, the
// measured part runs inside `measured_*` functions only, so that
//   valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*measured_*' quorle_profile <case>
// counts exactly that part. Unlike the timed benchmarks the amount of work is fixed, so
// counts are comparable run to run. Cases: plugin-init, plugin-fx, organ-<keys>, organ-burst, effects
// (every effect alone in each of its variants, with parameters that move, for the output hash).
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "bench/full_frame.hpp"
#include "bench/scenes.hpp"

#include "kestrune/src/effects/chain/fx_chain.hpp"
#include "kestrune/src/synthesis/quorle/organ_engine.hpp"
#include "src/quorle_plugin.hpp"

namespace {

// FNV-1a over the bit patterns of the rendered samples: equal hashes mean bit-identical output.
std::uint64_t g_hash = 1469598103934665603ull;
// Folds in a whole 32-bit pattern per multiply instead of one byte at a time. The result depends
// on the order of calls, and 0.0f and -0.0f hash differently although they compare equal.
void hash_sample(float x) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    g_hash = (g_hash ^ bits) * 1099511628211ull;
}

constexpr float kRate = 48000.0f;
constexpr std::uint32_t kBlock = 256;
// Matches the 10240 samples that run_organ hands to measured_organ, so both cases cover the same
// length of audio.
constexpr int kMeasuredBlocks = 40;  // 10240 samples

using quorle::bench::FixedContext;

// noinline keeps a symbol of its own for the --toggle-collect pattern to match; inlined, there
// would be no entry or exit to switch collection. The hashing sits inside, so its cost is part of
// the count.
[[gnu::noinline]] float measured_plugin(quorle::QuorlePlugin& plugin, bridge::core::AudioOutput& out,
                                        bridge::core::EventQueue& events, FixedContext& ctx) {
    float sink = 0.0f;
    for (int i = 0; i < kMeasuredBlocks; ++i) {
        plugin.process(out, events, ctx);
        for (std::uint32_t k = 0; k < out.frames; ++k) {
            hash_sample(out.channels[0][k]);
            hash_sample(out.channels[1][k]);
        }
        sink += out.channels[0][0];
    }
    return sink;
}

// The measured blocks carry on with the same plug-in, buffers and queue as the warm-up. The
// warm-up is 40 * 256 = 10240 samples, about 213 ms, and is not hashed.
int run_plugin(bool all_effects) {
    auto plugin = std::make_unique<quorle::QuorlePlugin>();
    plugin->initialize(kRate);
    plugin->reset();
    auto& fx = plugin->params()->fx;
    if (all_effects) quorle::bench::switch_all_effects_on(fx);
    std::vector<float> l(kBlock), r(kBlock);
    // These point into l and r, so neither vector may be resized while blocks are rendered.
    float* ch[2] = {l.data(), r.data()};
    bridge::core::AudioOutput out{ch, 2, kBlock};
    FixedContext ctx;
    bridge::core::EventQueue events;
    quorle::bench::press_chord(events);
    for (int i = 0; i < 40; ++i) plugin->process(out, events, ctx);
    measured_plugin(*plugin, out, events, ctx);
    std::printf("%016llx\n", static_cast<unsigned long long>(g_hash));
    return 0;
}

using namespace kestrune::synthesis::quorle;

using quorle::bench::init_controls;

// The keys are already down here: run_organ presses them outside the counted part.
[[gnu::noinline]] float measured_organ(OrganEngine& e, OrganControls& c, std::size_t n) {
    float acc = 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
        const float y = organ_tick(e, c, 1.0f);
        hash_sample(y);
        acc += y;
    }
    return acc;
}

// Unlike measured_organ, this counts the key presses too: 61 + 61 + 25 = 147 of them, then 64
// samples.
[[gnu::noinline]] float measured_burst(OrganEngine& e, OrganControls& c, const ContactTiming& timing) {
    for (std::size_t k = 0; k < kManualKeys; ++k) organ_key_down(e, OrganDivision::Upper, k, 0.8f, timing);
    for (std::size_t k = 0; k < kManualKeys; ++k) organ_key_down(e, OrganDivision::Lower, k, 0.8f, timing);
    for (std::size_t k = 0; k < kPedalKeys; ++k) organ_key_down(e, OrganDivision::Pedal, k, 0.8f, timing);
    float acc = 0.0f;
    for (std::size_t i = 0; i < 64; ++i) {
        const float y = organ_tick(e, c, 1.0f);
        hash_sample(y);
        acc += y;
    }
    return acc;
}

int run_organ(std::size_t keys, bool burst) {
    auto e = std::make_unique<OrganEngine>(organ_engine_new(kRate));
    OrganControls c = init_controls();
    ContactTiming timing;
    if (burst) {
        for (std::size_t i = 0; i < 480; ++i) organ_tick(*e, c, 1.0f);
        float acc = 0.0f;
        for (int r = 0; r < 10; ++r) {
            // Resetting outside measured_burst keeps it out of the count. Ten rounds hash 10 * 64
            // = 640 samples.
            organ_reset(*e);
            acc += measured_burst(*e, c, timing);
        }
        (void)acc;
        std::printf("%016llx\n", static_cast<unsigned long long>(g_hash));
        return 0;
    }
    for (std::size_t k = 0; k < keys; ++k) {
        // Steps of 6 spread a small chord over the manual: 10 keys give 0, 6, ... 54, and a
        // twelfth wraps to 66 % 61 = 5. As 6 and 61 share no factor, no key comes up twice.
        const std::size_t key = keys >= kManualKeys ? k : (k * 6) % kManualKeys;
        organ_key_down(*e, OrganDivision::Upper, key, 0.8f, timing);
    }
    for (std::size_t i = 0; i < 4800; ++i) organ_tick(*e, c, 1.0f);
    measured_organ(*e, c, 10240);
    std::printf("%016llx\n", static_cast<unsigned long long>(g_hash));
    return 0;
}

// Every kind alone through the chain's dispatch, once per variant (filter modes, shapes, delay and
// reverb types, voice counts, rotor speeds), with a frame whose values step every 1000 samples so
// that the recompute-on-change paths run too. Hashes every output sample.
using namespace kestrune::effects;

FxFrame effects_frame() {
    FxFrame f = quorle::bench::full_frame();
    f.chorus_drift = 0.3f;
    return f;
}

// Moves the continuous values a little (the same for every run).
void step_frame(FxFrame& f, int step) {
    // The factor cycles through 1.0, 1.05, 1.1, 1.15 and 1.2, and the fields multiplied by it
    // compound: after the 12 steps of one run the cutoff stands at about 2.67 times its start. The
    // assigned fields below depend on the step number alone.
    const float k = 1.0f + 0.05f * static_cast<float>(step % 5);
    f.filter_cutoff *= k;
    f.dist_drive *= k;
    f.dist_tone = 0.2f + 0.1f * static_cast<float>(step % 7);
    f.dist_presence = -3.0f + static_cast<float>(step % 4);
    f.chorus_rate *= k;
    f.chorus_depth = 1.0f + 0.5f * static_cast<float>(step % 3);
    f.flanger_rate *= k;
    f.flanger_feedback = -0.5f + 0.2f * static_cast<float>(step % 6);
    f.delay_time = 0.05f + 0.03f * static_cast<float>(step % 4);
    f.delay_feedback = 0.3f + 0.1f * static_cast<float>(step % 5);
    f.reverb_size = 0.3f + 0.1f * static_cast<float>(step % 6);
    f.reverb_damp = 0.2f + 0.1f * static_cast<float>(step % 5);
    f.eq_mid_gain = -6.0f + 2.0f * static_cast<float>(step % 7);
    f.rotary_distance = 0.3f + 0.1f * static_cast<float>(step % 4);
    // Nothing sets these two back within a run. Step 8 comes at sample 8999, so the brake holds
    // from there to the end.
    if (step == 6) f.rotary_speed = 1;
    if (step == 8) f.rotary_brake = true;
}

// The frame is taken by value, so the steps made here do not reach the caller's copy.
[[gnu::noinline]] float measured_effect(chain::FxChain& c, FxKind kind, FxFrame f) {
    float acc = 0.0f;
    for (int i = 0; i < 12000; ++i) {
        // Runs before the sample is processed: sample 999 already sees step 0, and the last step
        // is 11 at sample 11999.
        if (i % 1000 == 999) step_frame(f, i / 1000);
        const float t = static_cast<float>(i) / kRate;
        // Two sines for 9000 samples, then 3000 of silence, so that what an effect still puts out
        // after its input stops is hashed as well.
        const float x = i < 9000 ? 0.5f * std::sin(2.0f * 3.14159265f * 220.0f * t) +
                                       0.2f * std::sin(2.0f * 3.14159265f * 1760.0f * t)
                                 : 0.0f;
        // The right input is inverted and at half level, so swapped or merged channels change the
        // hash.
        const StereoSample y = chain::process_effect(c, kind, StereoSample{x, -0.5f * x}, f);
        hash_sample(y.l);
        hash_sample(y.r);
        acc += y.l;
    }
    return acc;
}

int run_effects() {
    struct Variant {
        FxKind kind;
        int variant;
    };
    std::vector<Variant> runs;
    for (int m = 0; m < 4; ++m) runs.push_back({FxKind::Filter, m});
    for (int m = 0; m < 3; ++m) runs.push_back({FxKind::Distortion, m});
    for (int m = 0; m < 8; ++m) runs.push_back({FxKind::Chorus, m});
    for (int m = 0; m < 2; ++m) runs.push_back({FxKind::Flanger, m});
    for (int m = 0; m < 4; ++m) runs.push_back({FxKind::Delay, m});
    for (int m = 0; m < 3; ++m) runs.push_back({FxKind::Reverb, m});
    runs.push_back({FxKind::EQ, 0});
    for (int m = 0; m < 3; ++m) runs.push_back({FxKind::Rotary, m});
    for (const Variant& v : runs) {
        // A new chain per variant keeps delay lines and other state of one run out of the next.
        auto c = std::make_unique<chain::FxChain>(kRate);
        chain::set_reverb_predelay(*c, 0.01f);
        FxFrame f = effects_frame();
        // The index goes into every mode field, whichever kind runs; v.kind picks the effect that
        // is processed.
        f.filter_mode = static_cast<std::uint8_t>(v.variant);
        f.dist_shape = static_cast<std::uint8_t>(v.variant);
        // The chorus packs two choices into one index: variant 5 means 1 + 5 % 4 = 2 voices with
        // the triangle on.
        f.chorus_voices = static_cast<std::uint8_t>(1 + v.variant % 4);
        f.chorus_triangle = v.variant >= 4;
        f.flanger_triangle = v.variant == 1;
        f.delay_type = static_cast<std::uint8_t>(v.variant);
        f.reverb_type = static_cast<std::uint8_t>(v.variant);
        f.rotary_speed = static_cast<std::uint8_t>(v.variant);
        // The hash runs on across variants, so a changed sample also alters the lines printed
        // after its own. Between two builds, the first line that differs points at the effect
        // concerned.
        const std::uint64_t before = g_hash;
        measured_effect(*c, v.kind, f);
        std::printf("%-10s %d %016llx\n", std::string(fx_kind_name(v.kind)).c_str(), v.variant,
                    static_cast<unsigned long long>(g_hash ^ before));
    }
    std::printf("all %016llx\n", static_cast<unsigned long long>(g_hash));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string which = argc > 1 ? argv[1] : "plugin-init";
    if (which == "plugin-init") return run_plugin(false);
    if (which == "plugin-fx") return run_plugin(true);
    if (which == "effects") return run_effects();
    // Must come before the prefix test below, which would pass "burst" to std::stoul and throw.
    if (which == "organ-burst") return run_organ(0, true);
    if (which.rfind("organ-", 0) == 0) return run_organ(std::stoul(which.substr(6)), false);
    std::fprintf(stderr, "unknown case %s\n", which.c_str());
    return 1;
}
