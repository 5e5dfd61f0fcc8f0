// The mono organ alone (no effects): microseconds per sample at 48 kHz with a number of upper
// keys held, and a burst of every key of all three divisions pressed in one 64-sample block.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <memory>

#include "bench/scenes.hpp"
#include "kestrune/src/synthesis/quorle/organ_engine.hpp"

namespace {

using namespace kestrune::synthesis::quorle;

constexpr float kRate = 48000.0f;
constexpr std::size_t kBlock = 64;

using quorle::bench::init_controls;

float render(OrganEngine& e, OrganControls& c, std::size_t n) {
    float acc = 0.0f;
    for (std::size_t i = 0; i < n; ++i) acc += organ_tick(e, c, 1.0f);
    return acc;
}

void set_us_per_sample(benchmark::State& state, std::size_t samples_per_iteration) {
    const double samples = static_cast<double>(state.iterations()) * static_cast<double>(samples_per_iteration);
    state.counters["us_per_sample"] =
        benchmark::Counter(samples * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Keys held on the upper manual (spread over the keyboard), contacts settled.
void BM_OrganHeldKeys(benchmark::State& state) {
    const auto keys = static_cast<std::size_t>(state.range(0));
    auto e = std::make_unique<OrganEngine>(organ_engine_new(kRate));
    OrganControls c = init_controls();
    ContactTiming timing;
    for (std::size_t k = 0; k < keys; ++k) {
        const std::size_t key = keys >= kManualKeys ? k : (k * 6) % kManualKeys;
        organ_key_down(*e, OrganDivision::Upper, key, 0.8f, timing);
    }
    render(*e, c, 4800);  // 100 ms: every contact has settled
    for (auto _ : state) benchmark::DoNotOptimize(render(*e, c, kBlock));
    set_us_per_sample(state, kBlock);
}
BENCHMARK(BM_OrganHeldKeys)->Arg(0)->Arg(1)->Arg(10)->Arg(61);

// All 147 keys (61 + 61 + 25) pressed at the start of one block; the block includes the
// presses and the first 64 samples of every contact in motion.
void BM_OrganBurst(benchmark::State& state) {
    auto e = std::make_unique<OrganEngine>(organ_engine_new(kRate));
    OrganControls c = init_controls();
    ContactTiming timing;
    render(*e, c, 480);
    for (auto _ : state) {
        state.PauseTiming();
        organ_reset(*e);
        state.ResumeTiming();
        for (std::size_t k = 0; k < kManualKeys; ++k) organ_key_down(*e, OrganDivision::Upper, k, 0.8f, timing);
        for (std::size_t k = 0; k < kManualKeys; ++k) organ_key_down(*e, OrganDivision::Lower, k, 0.8f, timing);
        for (std::size_t k = 0; k < kPedalKeys; ++k) organ_key_down(*e, OrganDivision::Pedal, k, 0.8f, timing);
        benchmark::DoNotOptimize(render(*e, c, kBlock));
    }
    set_us_per_sample(state, kBlock);
}
BENCHMARK(BM_OrganBurst);

}  // namespace

BENCHMARK_MAIN();
