// Microseconds per stereo sample at 48 kHz (the "us/sample" counter) for the Filter, each
// Distortion shape, the EQ with all five bands, the Rotary at Fast, and the whole chain with all
// eight effects on.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "kestrune/src/effects/chain/fx_chain.hpp"

using namespace kestrune::effects;

namespace {

constexpr float kRate = 48000.0f;
constexpr std::size_t kBlock = 4800;

std::vector<StereoSample> test_signal() {
    std::vector<StereoSample> v(kBlock);
    for (std::size_t i = 0; i < kBlock; ++i) {
        const float t = static_cast<float>(i) / kRate;
        const float x = 0.5f * std::sin(2.0f * 3.14159265f * 220.0f * t) + 0.2f * std::sin(2.0f * 3.14159265f * 1760.0f * t);
        v[i] = {x, x};
    }
    return v;
}

FxFrame full_frame() {
    FxFrame f;
    f.filter_cutoff = 1200.0f;
    f.filter_res = 0.4f;
    f.filter_mix = 1.0f;
    f.dist_drive = 6.0f;
    f.dist_tone = 0.6f;
    f.dist_mix = 1.0f;
    f.dist_bias = 0.1f;
    f.dist_low_cut = 40.0f;
    f.dist_presence = 3.0f;
    f.dist_xover = 150.0f;
    f.dist_keep = 0.3f;
    f.chorus_rate = 0.8f;
    f.chorus_depth = 3.0f;
    f.chorus_delay = 12.0f;
    f.chorus_mix = 0.5f;
    f.chorus_spread = 0.8f;
    f.chorus_phase = 90.0f;
    f.chorus_tone = 8000.0f;
    f.chorus_voices = 2;
    f.flanger_rate = 0.25f;
    f.flanger_depth = 2.0f;
    f.flanger_delay = 3.0f;
    f.flanger_feedback = 0.5f;
    f.flanger_mix = 0.5f;
    f.flanger_phase = 180.0f;
    f.flanger_damp = 12000.0f;
    f.delay_time = 0.3f;
    f.delay_feedback = 0.4f;
    f.delay_mix = 0.3f;
    f.delay_low_cut = 80.0f;
    f.delay_high_cut = 9000.0f;
    f.reverb_size = 0.6f;
    f.reverb_damp = 0.5f;
    f.reverb_width = 0.8f;
    f.reverb_mix = 0.3f;
    f.eq_low_cut = 40.0f;
    f.eq_low_freq = 120.0f;
    f.eq_low_gain = 3.0f;
    f.eq_mid_freq = 1000.0f;
    f.eq_mid_gain = -4.0f;
    f.eq_mid_q = 1.0f;
    f.eq_high_freq = 6000.0f;
    f.eq_high_gain = 2.0f;
    f.eq_high_cut = 15000.0f;
    f.eq_mix = 1.0f;
    f.rotary_distance = 0.6f;
    f.rotary_spread = 120.0f;
    f.rotary_mix = 1.0f;
    f.rotary_speed = 2;
    return f;
}

void report(benchmark::State& bs) {
    bs.counters["us/sample"] = benchmark::Counter(static_cast<double>(bs.iterations() * kBlock) * 1e-6,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One kind alone through the chain's dispatch (the chain's own slot loop is not involved).
void run_kind(benchmark::State& bs, FxKind kind, const FxFrame& f) {
    chain::FxChain c(kRate);
    const auto input = test_signal();
    float sink = 0.0f;
    for (auto _ : bs) {
        for (const StereoSample& x : input) {
            const StereoSample y = chain::process_effect(c, kind, x, f);
            sink += y.l + y.r;
        }
        benchmark::DoNotOptimize(sink);
    }
    report(bs);
}

void BM_Filter(benchmark::State& bs) { run_kind(bs, FxKind::Filter, full_frame()); }
BENCHMARK(BM_Filter);

void BM_Distortion(benchmark::State& bs) {
    FxFrame f = full_frame();
    f.dist_shape = static_cast<std::uint8_t>(bs.range(0));  // 0 Soft, 1 Hard, 2 Fold
    run_kind(bs, FxKind::Distortion, f);
}
BENCHMARK(BM_Distortion)->Arg(0)->Arg(1)->Arg(2);

void BM_Eq(benchmark::State& bs) { run_kind(bs, FxKind::EQ, full_frame()); }
BENCHMARK(BM_Eq);

void BM_Rotary(benchmark::State& bs) { run_kind(bs, FxKind::Rotary, full_frame()); }
BENCHMARK(BM_Rotary);

// All eight effects on, through the slot loop with fades settled.
void BM_ChainAllEight(benchmark::State& bs) {
    chain::FxChain c(kRate);
    std::array<bool, kFxKinds> all{};
    all.fill(true);
    chain::set_fx_state(c, all, chain::sanitize_fx_order({}));
    const FxFrame f = full_frame();
    const auto input = test_signal();
    for (const StereoSample& x : input) chain::run_fx_slots(c, f, x);
    float sink = 0.0f;
    for (auto _ : bs) {
        for (const StereoSample& x : input) {
            const StereoSample y = chain::run_fx_slots(c, f, x);
            sink += y.l + y.r;
        }
        benchmark::DoNotOptimize(sink);
    }
    report(bs);
}
BENCHMARK(BM_ChainAllEight);

}  // namespace

BENCHMARK_MAIN();
