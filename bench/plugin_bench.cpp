// The whole plug-in object, as a host drives it: microseconds per stereo sample at 48 kHz
// with 8 keys held, for the Init preset and with all eight effects on. The "x realtime"
// counter is how many times faster than real time the block renders.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/scenes.hpp"
#include "src/quorle_plugin.hpp"

namespace {

constexpr float kRate = 48000.0f;
constexpr std::uint32_t kBlock = 256;

using quorle::bench::FixedContext;

void run(benchmark::State& state, bool all_effects) {
    quorle::QuorlePlugin plugin;
    plugin.initialize(kRate);
    plugin.reset();
    auto& fx = plugin.params()->fx;
    if (all_effects) quorle::bench::switch_all_effects_on(fx);
    std::vector<float> l(kBlock), r(kBlock);
    float* ch[2] = {l.data(), r.data()};
    bridge::core::AudioOutput out{ch, 2, kBlock};
    FixedContext ctx;
    bridge::core::EventQueue events;
    quorle::bench::press_chord(events);
    // Let the contacts settle and every effect start before measuring.
    for (int i = 0; i < 200; ++i) plugin.process(out, events, ctx);
    for (auto _ : state) {
        plugin.process(out, events, ctx);
        benchmark::DoNotOptimize(l.data());
    }
    const double samples = static_cast<double>(state.iterations()) * kBlock;
    state.counters["us_per_sample"] =
        benchmark::Counter(samples * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["x_realtime"] = benchmark::Counter(samples / kRate, benchmark::Counter::kIsRate);
}

void BM_PluginInitPreset8Keys(benchmark::State& s) { run(s, false); }
void BM_PluginAllEffects8Keys(benchmark::State& s) { run(s, true); }

}  // namespace

BENCHMARK(BM_PluginInitPreset8Keys)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PluginAllEffects8Keys)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
