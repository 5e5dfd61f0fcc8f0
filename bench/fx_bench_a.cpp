// Microseconds per stereo sample at 48 kHz (the "us/sample" counter) for the Filter, each
// Distortion shape, the EQ with all five bands, the Rotary at Fast, and the whole chain with all
// eight effects on.
#include <benchmark/benchmark.h>
#include "bench/full_frame.hpp"

#include <algorithm>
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
        const float x =
            0.5f * std::sin(2.0f * 3.14159265f * 220.0f * t) + 0.2f * std::sin(2.0f * 3.14159265f * 1760.0f * t);
        v[i] = {x, x};
    }
    return v;
}

void report(benchmark::State& bs) {
    bs.counters["us/sample"] = benchmark::Counter(static_cast<double>(bs.iterations() * kBlock) * 1e-6,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The input through the chain's slot loop in runs of kFxBlockMax samples, as the plug-in feeds it.
float run_blocks(chain::FxChain& c, const FxFrame& f, const std::vector<StereoSample>& input) {
    std::array<FxFrame, chain::kFxBlockMax> frames;
    frames.fill(f);
    std::array<StereoSample, chain::kFxBlockMax> io;
    float sink = 0.0f;
    for (std::size_t start = 0; start < input.size(); start += chain::kFxBlockMax) {
        const std::size_t n = std::min(chain::kFxBlockMax, input.size() - start);
        std::copy_n(input.begin() + static_cast<std::ptrdiff_t>(start), n, io.begin());
        chain::run_fx_block(c, frames.data(), io.data(), n);
        for (std::size_t i = 0; i < n; ++i) sink += io[i].l + io[i].r;
    }
    return sink;
}

// One kind alone (the only slot switched on), settled, through the slot loop.
void run_kind(benchmark::State& bs, FxKind kind, const FxFrame& f) {
    chain::FxChain c(kRate);
    std::array<bool, kFxKinds> on{};
    on[fx_index(kind)] = true;
    chain::set_fx_state(c, on, chain::sanitize_fx_order({}));
    const auto input = test_signal();
    run_blocks(c, f, input);
    float sink = 0.0f;
    for (auto _ : bs) {
        sink += run_blocks(c, f, input);
        benchmark::DoNotOptimize(sink);
    }
    report(bs);
}

void BM_Filter(benchmark::State& bs) { run_kind(bs, FxKind::Filter, quorle::bench::full_frame()); }
BENCHMARK(BM_Filter);

void BM_Distortion(benchmark::State& bs) {
    FxFrame f = quorle::bench::full_frame();
    f.dist_shape = static_cast<std::uint8_t>(bs.range(0));  // 0 Soft, 1 Hard, 2 Fold
    run_kind(bs, FxKind::Distortion, f);
}
BENCHMARK(BM_Distortion)->Arg(0)->Arg(1)->Arg(2);

void BM_Eq(benchmark::State& bs) { run_kind(bs, FxKind::EQ, quorle::bench::full_frame()); }
BENCHMARK(BM_Eq);

void BM_Rotary(benchmark::State& bs) { run_kind(bs, FxKind::Rotary, quorle::bench::full_frame()); }
BENCHMARK(BM_Rotary);

// All eight effects on, through the slot loop with fades settled.
void BM_ChainAllEight(benchmark::State& bs) {
    chain::FxChain c(kRate);
    std::array<bool, kFxKinds> all{};
    all.fill(true);
    chain::set_fx_state(c, all, chain::sanitize_fx_order({}));
    const FxFrame f = quorle::bench::full_frame();
    const auto input = test_signal();
    run_blocks(c, f, input);
    float sink = 0.0f;
    for (auto _ : bs) {
        sink += run_blocks(c, f, input);
        benchmark::DoNotOptimize(sink);
    }
    report(bs);
}
BENCHMARK(BM_ChainAllEight);

}  // namespace

BENCHMARK_MAIN();
