// quorle_clap_speed: how many times faster than real time the built plug-in renders, loaded
// through its CLAP entry as a host loads it, so that the Linux library and the Windows DLL
// (under Wine) can be compared on one machine. The scene is the benchmarks' (bench/scenes.hpp):
// 8 held keys at 120 BPM, 48 kHz, 256-sample blocks, the Init sound or every effect on at mix 0.5.
//
//   quorle_clap_speed PLUGIN [init|fx] [seconds of audio per render, default 20] [renders, default 5]
//
// Prints the median and the best render's speed; a measuring program run by hand, not a test.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "hosts/clap_host.hpp"

namespace {

using quorle::test::ClapEvents;
using quorle::test::ClapInstance;
using quorle::test::ClapLibrary;

constexpr double kRate = 48000.0;
constexpr std::uint32_t kBlock = 256;
constexpr int kWarmBlocks = 40;

// Wall-clock seconds of one render of `seconds` of audio (after a warm-up), or a negative value.
double render_seconds(const ClapLibrary& lib, bool all_effects, double seconds) {
    auto plugin = ClapInstance::create(lib);
    if (!plugin || !plugin->activate(kRate, 1, kBlock) || !plugin->start_processing()) return -1.0;
    ClapEvents first;
    if (all_effects) {
        for (const auto& p : plugin->params()) {
            for (const char* fx : {"Filter", "Dist", "Chorus", "Flanger", "Delay", "Reverb", "EQ", "Rotary"}) {
                if (p.name == std::string(fx) + " On") first.param_value(0, p.id, 1.0);
                if (p.name == std::string(fx) + " Mix") first.param_value(0, p.id, 0.5);
            }
        }
    }
    for (int key : {48, 52, 55, 60, 64, 67, 72, 76}) first.note_on(0, static_cast<std::int16_t>(key), 0.8);
    plugin->process(kBlock, first, 120.0);
    for (int i = 0; i < kWarmBlocks; ++i) plugin->process(kBlock, {}, 120.0);
    const ClapEvents none;
    const auto blocks = static_cast<long>(seconds * kRate / kBlock);
    const auto start = std::chrono::steady_clock::now();
    float sink = 0.0f;
    for (long i = 0; i < blocks; ++i) sink += plugin->process(kBlock, none, 120.0).out[0][0];
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (sink != sink) std::fprintf(stderr, "non-finite output\n");
    return took.count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PLUGIN [init|fx] [seconds] [renders]\n", argv[0]);
        return 2;
    }
    const bool all_effects = argc > 2 && std::string(argv[2]) == "fx";
    const double seconds = argc > 3 ? std::atof(argv[3]) : 20.0;
    const int renders = argc > 4 ? std::max(1, std::atoi(argv[4])) : 5;
    std::string error;
    auto lib = ClapLibrary::open(argv[1], &error);
    if (!lib) {
        std::fprintf(stderr, "cannot load %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    std::vector<double> speeds;
    for (int r = 0; r < renders; ++r) {
        const double took = render_seconds(*lib, all_effects, seconds);
        if (took <= 0.0) {
            std::fprintf(stderr, "the plug-in did not render\n");
            return 1;
        }
        speeds.push_back(seconds / took);
    }
    std::sort(speeds.begin(), speeds.end());
    std::printf("%s: median %.1fx real time, best %.1fx (%d renders of %.0f s)\n", all_effects ? "all effects" : "Init",
                speeds[speeds.size() / 2], speeds.back(), renders, seconds);
    return 0;
}
