// quorle_clap_speed: how many times faster than real time the built plug-in renders, loaded
// through its CLAP entry as a host loads it, so that the Linux library and the Windows DLL
// (under Wine) can be compared on one machine. The scene is the benchmarks' (bench/scenes.hpp):
// 8 held keys at 120 BPM, 48 kHz, 256-sample blocks, the Init sound or every effect on at mix 0.5
// (or one effect alone, named as its parameters are: Filter, Dist, Chorus, ...; or fx-NAME: all
// but that one). The automation scenes add dense automation to the Init sound: every block
// carries 256 value events, one on every sample, on one parameter (automate-1: the volume) or
// taking 16 parameters in turn (automate-16: drawbars, percussion, click, volume and effect
// settings; automate-16-smooth: sixteen smoothed values), or on the parameters named
// (automate=NAME,NAME,...). With the suffix ":once" each parameter gets one event at the start
// of each block instead, following the same curve: the cost of the moving values without the
// events.
//
//   quorle_clap_speed PLUGIN [init|fx|EFFECT|[fx/]automate-1|automate-16[-smooth]|automate=...[:once]]
//                     [seconds of audio per render, default 20] [renders, default 5 | hash]
//
// Instructions per block, for comparing the scenes (the plug-in's process call alone):
//   valgrind --tool=callgrind --collect-atstart=no --toggle-collect='quorle::clap::ClapPlugin::process*'
//       quorle_clap_speed PLUGIN SCENE 1 1
// and divide the count by the blocks rendered (187 in a second of audio, plus the 41 of the warm-up).
//
// With `hash` in place of the renders, renders once and prints an FNV-1a hash of every output
// sample (the warm-up's too) instead of the speed: equal hashes mean bit-identical output, for
// comparing builds. A scene may be prefixed with "fx/" to run it with every effect on at mix 0.5.
//
// Prints the median and the best render's speed, by the wall clock and by the rendering thread's
// processor time (steadier on a loaded machine); a measuring program run by hand, not a test.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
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

// FNV-1a over the bit patterns of the output samples.
struct OutputHash {
    std::uint64_t value = 1469598103934665603ull;
    void add(const quorle::test::ClapBlock& block) {
        for (const auto& channel : block.out) {
            for (const float x : channel) {
                std::uint32_t bits = 0;
                std::memcpy(&bits, &x, sizeof bits);
                value = (value ^ bits) * 1099511628211ull;
            }
        }
    }
};

constexpr const char* kAutomatePrefix = "automate";
constexpr std::uint32_t kEventsPerBlock = 256;
// The common set of 16: the drawbars, switches and smoothed values a player automates.
const std::vector<std::string> kAutomated16 = {"Upper 16'",  "Upper 5⅓'",   "Upper 8'",     "Upper 4'",
                                               "Upper 2⅔'",  "Upper 2'",    "Percussion",   "Percussion Third",
                                               "Key Click",  "Gain",        "Rotary Speed", "Rotary Distance",
                                               "Reverb Mix", "Reverb Size", "Chorus Mix",   "EQ Mid Gain"};
// Sixteen smoothed values (each event a conversion and a retarget).
const std::vector<std::string> kAutomatedSmooth16 = {
    "Key Click",       "Gain",          "Reverb Mix",     "Reverb Size", "Reverb Damp", "Reverb Width",
    "Rotary Distance", "Rotary Spread", "Rotary Balance", "Rotary Mix",  "Chorus Mix",  "Chorus Rate",
    "Delay Mix",       "EQ Mid Gain",   "Filter Cutoff",  "Dist Drive"};
constexpr double kAutomationRateHz = 0.5;

// An automation scene without its ":once" suffix, and whether it has one.
std::pair<std::string, bool> automation_scene(const std::string& scene) {
    constexpr std::string_view kOnce = ":once";
    if (scene.size() > kOnce.size() && scene.compare(scene.size() - kOnce.size(), kOnce.size(), kOnce) == 0)
        return {scene.substr(0, scene.size() - kOnce.size()), true};
    return {scene, false};
}

// The parameters an automation scene moves, by name; empty for the other scenes.
std::vector<std::string> automated_names(const std::string& scene) {
    if (scene == "automate-1") return {"Gain"};
    if (scene == "automate-16") return kAutomated16;
    if (scene == "automate-16-smooth") return kAutomatedSmooth16;
    std::vector<std::string> out;
    if (scene.rfind("automate=", 0) != 0) return out;
    const std::string rest = scene.substr(9);
    for (std::size_t at = 0; at <= rest.size();) {
        const std::size_t comma = std::min(rest.find(',', at), rest.size());
        out.push_back(rest.substr(at, comma - at));
        at = comma + 1;
    }
    return out;
}

// One block of automation: an event on every sample, each parameter in turn, or (`once`) one
// event per parameter at the block's start; the values follow a slow sine over each range
// (stepped parameters get whole steps, as hosts send them).
ClapEvents automation_block(const std::vector<quorle::test::ClapParamInfo>& params, long block, bool once) {
    ClapEvents events;
    const auto count = once ? static_cast<std::uint32_t>(params.size()) : kEventsPerBlock;
    for (std::uint32_t i = 0; i < count; ++i) {
        const auto& p = params[i % params.size()];
        const std::uint32_t at = once ? 0 : i * kBlock / kEventsPerBlock;
        const double t = static_cast<double>(block * kBlock + at) / kRate;
        const double shape = 0.5 + 0.45 * std::sin(2.0 * 3.141592653589793 * kAutomationRateHz * t);
        double value = p.min + (p.max - p.min) * shape;
        if (p.has(quorle::clap::kClapParamIsStepped)) value = std::round(value);
        events.param_value(at, p.id, value);
    }
    return events;
}

// What one render of `seconds` of audio (after a warm-up) took; negative when it failed.
// `effects`: "" for the Init sound, "fx" for all eight, "fx-NAME" for all but one, else one
// effect's parameter prefix; or an automation scene (after "fx/": with all eight). `hash`: every
// output block goes into it.
Took render_seconds(const ClapLibrary& lib, const std::string& scene, double seconds, OutputHash* hash) {
    auto plugin = ClapInstance::create(lib);
    if (!plugin || !plugin->activate(kRate, 1, kBlock) || !plugin->start_processing()) return {};
    constexpr std::string_view kWithEffects = "fx/";
    const bool effects_too = scene.rfind(kWithEffects, 0) == 0;
    const std::string effects = effects_too ? scene.substr(kWithEffects.size()) : scene;
    const bool automating = effects.rfind(kAutomatePrefix, 0) == 0;
    const auto [automation, once] = automation_scene(effects);
    std::vector<quorle::test::ClapParamInfo> automated;
    for (const auto& name : automated_names(automation)) {
        for (const auto& p : plugin->params()) {
            if (p.name == name) automated.push_back(p);
        }
    }
    if (automating && (automated.empty() || automated.size() != automated_names(automation).size())) {
        std::fprintf(stderr, "unknown parameter in %s\n", effects.c_str());
        return {};
    }
    ClapEvents first;
    if ((!effects.empty() && !automating) || effects_too) {
        for (const auto& p : plugin->params()) {
            for (const char* fx : {"Filter", "Dist", "Chorus", "Flanger", "Delay", "Reverb", "EQ", "Rotary"}) {
                const bool chosen =
                    effects_too || effects == fx || (effects.rfind("fx", 0) == 0 && effects != "fx-" + std::string(fx));
                if (p.name == std::string(fx) + " On") first.param_value(0, p.id, chosen ? 1.0 : 0.0);
                if (chosen && p.name == std::string(fx) + " Mix") first.param_value(0, p.id, 0.5);
            }
        }
    }
    for (int key : {48, 52, 55, 60, 64, 67, 72, 76}) first.note_on(0, static_cast<std::int16_t>(key), 0.8);
    const auto keep = [&](quorle::test::ClapBlock block) {
        if (hash) hash->add(block);
        return block;
    };
    keep(plugin->process(kBlock, first, 120.0));
    const ClapEvents none;
    const auto blocks = static_cast<long>(seconds * kRate / kBlock);
    // Built beforehand, so that the render times only the plug-in (a second's worth, repeated).
    std::vector<ClapEvents> moves;
    for (long i = 0; automating && i < static_cast<long>(kRate / kBlock); ++i)
        moves.push_back(automation_block(automated, i, once));
    const auto events_of = [&](long i) -> const ClapEvents& {
        return moves.empty() ? none : moves[static_cast<std::size_t>(i) % moves.size()];
    };
    for (int i = 0; i < kWarmBlocks; ++i) keep(plugin->process(kBlock, events_of(i), 120.0));
    const double cpu_start = thread_seconds();
    const auto start = std::chrono::steady_clock::now();
    float sink = 0.0f;
    for (long i = 0; i < blocks; ++i)
        sink += keep(plugin->process(kBlock, events_of(i + kWarmBlocks), 120.0)).out[0][0];
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
    const double cpu = thread_seconds() - cpu_start;
    if (sink != sink) std::fprintf(stderr, "non-finite output\n");
    return {wall.count(), cpu};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PLUGIN [init|fx|EFFECT|[fx/]automate...] [seconds] [renders|hash]\n", argv[0]);
        return 2;
    }
    const std::string scene = argc > 2 ? argv[2] : "init";
    const std::string effects = scene == "init" ? "" : scene;
    const double seconds = argc > 3 ? std::atof(argv[3]) : 20.0;
    const bool hashing = argc > 4 && std::string_view(argv[4]) == "hash";
    const int renders = argc > 4 && !hashing ? std::max(1, std::atoi(argv[4])) : 5;
    std::string error;
    auto lib = ClapLibrary::open(argv[1], &error);
    if (!lib) {
        std::fprintf(stderr, "cannot load %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    if (hashing) {
        OutputHash hash;
        if (render_seconds(*lib, effects, seconds, &hash).wall <= 0.0) {
            std::fprintf(stderr, "the plug-in did not render\n");
            return 1;
        }
        std::printf("%s %016llx\n", scene.c_str(), static_cast<unsigned long long>(hash.value));
        return 0;
    }
    std::vector<double> wall, cpu;
    for (int r = 0; r < renders; ++r) {
        const Took took = render_seconds(*lib, effects, seconds, nullptr);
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
