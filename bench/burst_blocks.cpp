// The 147-key burst as a host sees it: the whole plug-in (Init preset, 48 kHz, 64-sample blocks)
// gets a note-on for every key of both manuals and the pedal at the start of one block; prints
// the time of that first block and of the worst block of the next 200 ms, each as a share of a
// block's real-time budget (1.33 ms). Each block's time is the fastest of all repetitions, so
// that other processes on the machine count as little as possible. Run by hand:
//   quorle_burst_blocks [repetitions]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench/scenes.hpp"
#include "src/quorle_plugin.hpp"

namespace {

constexpr float kRate = 48000.0f;
constexpr std::uint32_t kBlock = 64;
constexpr std::size_t kBlocksAfter = 150;  // 200 ms: every contact has settled long before

void press_all_keys(bridge::core::EventQueue& events) {
    // Upper and lower manual on channels 1 and 2 (notes 36..96), the pedal on channel 3 (36..60).
    const struct {
        std::int16_t channel;
        int last;
    } divisions[] = {{0, 96}, {1, 96}, {2, 60}};
    for (const auto& d : divisions) {
        for (int key = 36; key <= d.last; ++key) {
            bridge::core::Event e;
            e.kind = bridge::core::EventKind::NoteOn;
            e.key = static_cast<std::int16_t>(key);
            e.channel = d.channel;
            e.value = 0.8f;
            events.push(e);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    std::vector<double> best(kBlocksAfter, 1e30);
    std::vector<float> l(kBlock), r(kBlock);
    float* ch[2] = {l.data(), r.data()};
    bridge::core::AudioOutput out{ch, 2, kBlock};
    quorle::bench::FixedContext ctx;
    for (int rep = 0; rep < repetitions; ++rep) {
        auto plugin = std::make_unique<quorle::QuorlePlugin>();
        plugin->initialize(kRate);
        plugin->reset();
        bridge::core::EventQueue events;
        for (int i = 0; i < 100; ++i) plugin->process(out, events, ctx);  // effects running, silence
        press_all_keys(events);
        for (std::size_t b = 0; b < kBlocksAfter; ++b) {
            const auto start = std::chrono::steady_clock::now();
            plugin->process(out, events, ctx);
            const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
            best[b] = std::min(best[b], took.count());
        }
    }
    const double budget_us = 1e6 * kBlock / kRate;
    const auto worst = std::max_element(best.begin(), best.end());
    std::printf("first block  %8.1f us  %5.1f %% of %.0f us\n", best[0], 100.0 * best[0] / budget_us, budget_us);
    std::printf("worst block  %8.1f us  %5.1f %% (block %zu)\n", *worst, 100.0 * *worst / budget_us,
                static_cast<std::size_t>(worst - best.begin()));
    std::printf("last block   %8.1f us  %5.1f %%\n", best.back(), 100.0 * best.back() / budget_us);
    return 0;
}
