// quorle_clap_speed: how many times faster than real time the built plug-in renders, loaded
// through its CLAP entry as a host loads it, so that the Linux library and the Windows DLL
// (under Wine) can be compared on one machine. The scene is the benchmarks' (bench/scenes.hpp):
// 8 held keys at 120 BPM, 48 kHz, 256-sample blocks, the Init sound or every effect on at mix 0.5
// (or one effect alone, named as its parameters are: Filter, Dist, Chorus, ...; or fx-NAME: all
// but that one).
//
//   quorle_clap_speed PLUGIN [init|fx|EFFECT] [seconds of audio per render, default 20] [renders, default 5]
//
// Prints the median and the best render's speed, by the wall clock and by the rendering thread's
// processor time (steadier on a loaded machine); a measuring program run by hand, not a test.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "hosts/clap_host.hpp"

#if defined(_WIN32)
#include <windows.h>
#else
#include <time.h>
#endif

namespace {

using quorle::test::ClapEvents;
using quorle::test::ClapInstance;
using quorle::test::ClapLibrary;

constexpr double kRate = 48000.0;
constexpr std::uint32_t kBlock = 256;
constexpr int kWarmBlocks = 40;

// Processor time (user and system) this thread has used, in seconds.
double thread_seconds() {
#if defined(_WIN32)
    FILETIME created, exited, kernel, user;
    if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user)) return 0.0;
    const auto ticks = [](const FILETIME& t) {
        return static_cast<double>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
    };
    return (ticks(kernel) + ticks(user)) * 1e-7;  // 100 ns ticks
#else
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
#endif
}

struct Took {
    double wall = -1.0;  // seconds
    double cpu = -1.0;   // seconds of this thread's processor time
};

// What one render of `seconds` of audio (after a warm-up) took; negative when it failed.
// `effects`: "" for the Init sound, "fx" for all eight, "fx-NAME" for all but one, else one
// effect's parameter prefix.
Took render_seconds(const ClapLibrary& lib, const std::string& effects, double seconds) {
    auto plugin = ClapInstance::create(lib);
    if (!plugin || !plugin->activate(kRate, 1, kBlock) || !plugin->start_processing()) return {};
    ClapEvents first;
    if (!effects.empty()) {
        for (const auto& p : plugin->params()) {
            for (const char* fx : {"Filter", "Dist", "Chorus", "Flanger", "Delay", "Reverb", "EQ", "Rotary"}) {
                const bool chosen =
                    effects == fx || (effects.rfind("fx", 0) == 0 && effects != "fx-" + std::string(fx));
                if (p.name == std::string(fx) + " On") first.param_value(0, p.id, chosen ? 1.0 : 0.0);
                if (chosen && p.name == std::string(fx) + " Mix") first.param_value(0, p.id, 0.5);
            }
        }
    }
    for (int key : {48, 52, 55, 60, 64, 67, 72, 76}) first.note_on(0, static_cast<std::int16_t>(key), 0.8);
    plugin->process(kBlock, first, 120.0);
    for (int i = 0; i < kWarmBlocks; ++i) plugin->process(kBlock, {}, 120.0);
    const ClapEvents none;
    const auto blocks = static_cast<long>(seconds * kRate / kBlock);
    const double cpu_start = thread_seconds();
    const auto start = std::chrono::steady_clock::now();
    float sink = 0.0f;
    for (long i = 0; i < blocks; ++i) sink += plugin->process(kBlock, none, 120.0).out[0][0];
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
    const double cpu = thread_seconds() - cpu_start;
    if (sink != sink) std::fprintf(stderr, "non-finite output\n");
    return {wall.count(), cpu};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PLUGIN [init|fx] [seconds] [renders]\n", argv[0]);
        return 2;
    }
    const std::string scene = argc > 2 ? argv[2] : "init";
    const std::string effects = scene == "init" ? "" : scene;
    const double seconds = argc > 3 ? std::atof(argv[3]) : 20.0;
    const int renders = argc > 4 ? std::max(1, std::atoi(argv[4])) : 5;
    std::string error;
    auto lib = ClapLibrary::open(argv[1], &error);
    if (!lib) {
        std::fprintf(stderr, "cannot load %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    std::vector<double> wall, cpu;
    for (int r = 0; r < renders; ++r) {
        const Took took = render_seconds(*lib, effects, seconds);
        if (took.wall <= 0.0) {
            std::fprintf(stderr, "the plug-in did not render\n");
            return 1;
        }
        wall.push_back(seconds / took.wall);
        cpu.push_back(took.cpu > 0.0 ? seconds / took.cpu : 0.0);
    }
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    std::printf(
        "%s: wall median %.1fx real time, best %.1fx; processor time median %.1fx, best %.1fx (%d renders of %.0f s)\n",
        scene.c_str(), wall[wall.size() / 2], wall.back(), cpu[cpu.size() / 2], cpu.back(), renders, seconds);
    return 0;
}
