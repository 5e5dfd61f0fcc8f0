// Microseconds per stereo sample at 48 kHz for the Chorus, the Flanger, each Delay model and
// each Reverb model (the "us/sample" counter), and the cost of clearing the Delay's lines when
// its slot starts.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "kestrune/src/effects/chorus/chorus.hpp"
#include "kestrune/src/effects/delay/delay_effect.hpp"
#include "kestrune/src/effects/flanger/flanger.hpp"
#include "kestrune/src/effects/reverb/reverb.hpp"

using namespace kestrune::effects;

namespace {

constexpr float kRate = 48000.0f;
constexpr std::size_t kBlock = 4800;

std::vector<StereoSample> test_signal() {
    std::vector<StereoSample> v(kBlock);
    for (std::size_t i = 0; i < kBlock; ++i) {
        const float t = static_cast<float>(i) / kRate;
        v[i] = {0.5f * std::sin(2.0f * 3.14159265f * 220.0f * t), 0.5f * std::sin(2.0f * 3.14159265f * 331.0f * t)};
    }
    return v;
}

template <typename State, typename Process>
void run(benchmark::State& bs, State& s, const FxFrame& f, Process process) {
    const auto input = test_signal();
    float sink = 0.0f;
    for (auto _ : bs) {
        for (const StereoSample& x : input) {
            const StereoSample y = process(s, x, f);
            sink += y.l + y.r;
        }
        benchmark::DoNotOptimize(sink);
    }
    bs.counters["us/sample"] = benchmark::Counter(static_cast<double>(bs.iterations() * kBlock) * 1e-6,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Chorus(benchmark::State& bs) {
    auto s = chorus::chorus_state_new(kRate);
    FxFrame f;
    f.chorus_rate = 0.8f;
    f.chorus_depth = 3.0f;
    f.chorus_delay = 12.0f;
    f.chorus_mix = 0.5f;
    f.chorus_spread = 0.8f;
    f.chorus_phase = 90.0f;
    f.chorus_tone = 8000.0f;
    f.chorus_drift = 0.5f;
    f.chorus_voices = static_cast<std::uint8_t>(bs.range(0));
    run(bs, s, f, chorus::process_chorus);
}
BENCHMARK(BM_Chorus)->Arg(1)->Arg(4);

void BM_Flanger(benchmark::State& bs) {
    auto s = flanger::flanger_state_new(kRate);
    FxFrame f;
    f.flanger_rate = 0.3f;
    f.flanger_depth = 2.0f;
    f.flanger_delay = 3.0f;
    f.flanger_feedback = 0.6f;
    f.flanger_mix = 0.5f;
    f.flanger_phase = 90.0f;
    f.flanger_damp = 6000.0f;
    run(bs, s, f, flanger::process_flanger);
}
BENCHMARK(BM_Flanger);

// Arg: DelayType 0 Digital, 1 PingPong, 2 Tape, 3 Bbd.
void BM_Delay(benchmark::State& bs) {
    auto s = delay::delay_state_new(kRate);
    FxFrame f;
    f.delay_time = 0.375f;
    f.delay_feedback = 0.5f;
    f.delay_mix = 0.4f;
    f.delay_low_cut = 100.0f;
    f.delay_high_cut = 6000.0f;
    f.delay_type = static_cast<std::uint8_t>(bs.range(0));
    run(bs, s, f, delay::process_delay);
}
BENCHMARK(BM_Delay)->DenseRange(0, 3);

FxFrame reverb_frame(std::uint8_t type) {
    FxFrame f;
    f.reverb_size = 0.6f;
    f.reverb_damp = 0.4f;
    f.reverb_width = 0.8f;
    f.reverb_mix = 0.3f;
    f.reverb_type = type;
    return f;
}

// Arg: ReverbType 0 Room, 1 Hall, 2 Plate.
void BM_Reverb(benchmark::State& bs) {
    auto s = reverb::reverb_state_new(kRate);
    reverb::set_predelay(s, 0.02f);
    const FxFrame f = reverb_frame(static_cast<std::uint8_t>(bs.range(0)));
    run(bs, s, f, reverb::process_reverb);
}
BENCHMARK(BM_Reverb)->DenseRange(0, 2);

// BM_Reverb through the run form, in runs of 32 samples as the chain hands them over.
void BM_ReverbRun(benchmark::State& bs) {
    auto s = reverb::reverb_state_new(kRate);
    reverb::set_predelay(s, 0.02f);
    const FxFrame f = reverb_frame(static_cast<std::uint8_t>(bs.range(0)));
    constexpr std::size_t kRun = 32;
    const std::vector<FxFrame> frames(kRun, f);
    const auto input = test_signal();
    std::vector<StereoSample> out(kBlock);
    float sink = 0.0f;
    for (auto _ : bs) {
        for (std::size_t i = 0; i < kBlock; i += kRun)
            reverb::process_reverb_run(s, frames.data(), input.data() + i, out.data() + i, std::min(kRun, kBlock - i));
        for (const StereoSample& y : out) sink += y.l + y.r;
        benchmark::DoNotOptimize(sink);
    }
    bs.counters["us/sample"] = benchmark::Counter(static_cast<double>(bs.iterations() * kBlock) * 1e-6,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReverbRun)->DenseRange(0, 2);

// The Delay slot's start: the reset and the first sample, which clears the lines of the path in
// use (two of the four lines, about 0.96 MB at 48 kHz). Arg 1 evicts the lines from the caches
// first (the usual case: the slot was idle).
void BM_DelayReset(benchmark::State& bs) {
    auto s = delay::delay_state_new(kRate);
    FxFrame f;
    f.delay_time = 0.375f;
    f.delay_feedback = 0.5f;
    f.delay_mix = 0.4f;
    f.delay_low_cut = 100.0f;
    f.delay_high_cut = 6000.0f;
    std::vector<float> evict(16u << 20, 1.0f);  // 64 MB
    float sink = 0.0f;
    for (auto _ : bs) {
        if (bs.range(0) != 0) {
            bs.PauseTiming();
            for (std::size_t i = 0; i < evict.size(); i += 16) sink += evict[i]++;
            bs.ResumeTiming();
        }
        delay::delay_reset(s);
        const StereoSample y = delay::process_delay(s, {0.5f, 0.5f}, f);
        benchmark::DoNotOptimize(y);
    }
    benchmark::DoNotOptimize(sink);
    // Budget: a quarter of a 64-sample block at 48 kHz is 333 us.
    bs.counters["us/reset"] = benchmark::Counter(static_cast<double>(bs.iterations()) * 1e-6,
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DelayReset)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
