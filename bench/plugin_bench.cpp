// The whole plug-in object, as a host drives it: microseconds per stereo sample at 48 kHz
// with 8 keys held, for the Init preset and with all eight effects on. The "x realtime"
// counter is how many times faster than real time the block renders.
#include <benchmark/benchmark.h>

#include <vector>

#include "src/quorle_plugin.hpp"

namespace {

constexpr float kRate = 48000.0f;
constexpr std::uint32_t kBlock = 256;

class FixedContext final : public bridge::core::ProcessContext {
public:
    std::optional<double> tempo() const noexcept override { return 120.0; }
    void set_latency(std::uint32_t) noexcept override {}
};

void run(benchmark::State& state, bool all_effects) {
    quorle::QuorlePlugin plugin;
    plugin.initialize(kRate);
    plugin.reset();
    auto& fx = plugin.params()->fx;
    if (all_effects) {
        for (auto* on : {&fx.filter.on, &fx.dist.on, &fx.chorus.on, &fx.flanger.on, &fx.delay.on, &fx.reverb.on, &fx.eq.on, &fx.rotary.on}) {
            on->set_plain(true);
        }
        for (auto* mix : {&fx.filter.mix, &fx.dist.mix, &fx.chorus.mix, &fx.flanger.mix, &fx.delay.mix, &fx.reverb.mix, &fx.eq.mix, &fx.rotary.mix}) {
            mix->set_plain(0.5f);
        }
    }
    std::vector<float> l(kBlock), r(kBlock);
    float* ch[2] = {l.data(), r.data()};
    bridge::core::AudioOutput out{ch, 2, kBlock};
    FixedContext ctx;
    bridge::core::EventQueue events;
    for (int key : {48, 52, 55, 60, 64, 67, 72, 76}) {
        bridge::core::Event e;
        e.kind = bridge::core::EventKind::NoteOn;
        e.key = static_cast<std::int16_t>(key);
        e.channel = 0;
        e.value = 0.8f;
        events.push(e);
    }
    // Let the contacts settle and every effect start before measuring.
    for (int i = 0; i < 200; ++i) plugin.process(out, events, ctx);
    for (auto _ : state) {
        plugin.process(out, events, ctx);
        benchmark::DoNotOptimize(l.data());
    }
    const double samples = static_cast<double>(state.iterations()) * kBlock;
    state.counters["us_per_sample"] = benchmark::Counter(samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["us_per_sample"] = benchmark::Counter(samples * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["x_realtime"] = benchmark::Counter(samples / kRate, benchmark::Counter::kIsRate);
}

void BM_PluginInitPreset8Keys(benchmark::State& s) { run(s, false); }
void BM_PluginAllEffects8Keys(benchmark::State& s) { run(s, true); }

}  // namespace

BENCHMARK(BM_PluginInitPreset8Keys)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PluginAllEffects8Keys)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
