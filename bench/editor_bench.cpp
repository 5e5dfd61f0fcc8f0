// The editor's frame cost on the GUI thread, offscreen: the editor program in the toolkit's
// runtime at 900 x 580 logical pixels, drawn into an image the size of the window.
//
//   FullFrame     a refresh tick (view rebuilt, laid out) and a full repaint, browser open
//   SteadyScope   a refresh tick with new audio in the scope's capture and the frame drawn
//                 as the window draws it, with nothing else changing (browser open or closed)
//   LiveRotor     the Organ page with the rotors turning and nothing else changing: the frame
//                 the window draws for live data alone (no refresh tick, no view rebuilt)
//   LiveScope     the same with new audio in the scope's capture instead (a chord held)
//   OrganFullFrame  the Organ page: a refresh tick (view rebuilt, laid out) and a full repaint,
//                 with an upper drawbar and a knob moving every frame (as under automation)
//
// The argument is the host's content scale in hundredths.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>

#include "bench/editor_scene.hpp"

namespace {

using quorle::bench::EditorScene;

float scale_of(const benchmark::State& s) { return float(s.range(0)) / 100.f; }

void BM_EditorBrowserFullFrame(benchmark::State& state) {
    EditorScene scene(scale_of(state), true);
    if (!scene.browser_open()) state.SkipWithError("the browser did not open");
    for (auto _ : state) {
        scene.feed_audio();
        scene.full_frame();
    }
}

void steady(benchmark::State& state, bool browser) {
    EditorScene scene(scale_of(state), browser);
    if (scene.browser_open() != browser) state.SkipWithError("the browser is not as asked");
    for (int i = 0; i < 4; ++i) {
        scene.feed_audio();
        scene.window_frame();
    }
    for (auto _ : state) {
        scene.feed_audio();
        scene.window_frame();
    }
}

void BM_EditorOrganFullFrame(benchmark::State& state) {
    EditorScene scene(scale_of(state), false);
    if (scene.browser_open()) state.SkipWithError("the Organ page is not shown");
    auto& p = scene.params();
    int frame = 0;
    for (auto _ : state) {
        ++frame;
        p.upper_drawbars[3].pos.set_plain(frame % 9);
        p.click.set_plain(float(frame % 100) / 100.0f);
        scene.feed_audio();
        scene.full_frame();
    }
}

// The share of the window repainted per frame.
void repainted(benchmark::State& state, const EditorScene& scene, std::int64_t area) {
    state.counters["repainted"] =
        double(area) / double(std::max<std::int64_t>(1, state.iterations() * scene.window_area()));
}

void BM_EditorLiveRotor(benchmark::State& state) {
    EditorScene scene(scale_of(state), false);
    for (int i = 0; i < 4; ++i) {
        scene.turn_rotors();
        scene.live_frame();
    }
    std::int64_t area = 0;
    for (auto _ : state) {
        scene.turn_rotors();
        area += scene.live_frame();
    }
    repainted(state, scene, area);
}

void BM_EditorLiveScope(benchmark::State& state) {
    EditorScene scene(scale_of(state), false);
    for (int i = 0; i < 4; ++i) {
        scene.feed_audio();
        scene.live_frame();
    }
    std::int64_t area = 0;
    for (auto _ : state) {
        scene.feed_audio();
        area += scene.live_frame();
    }
    repainted(state, scene, area);
}

void BM_EditorSteadyScopeBrowserOpen(benchmark::State& s) { steady(s, true); }
void BM_EditorSteadyScopePage(benchmark::State& s) { steady(s, false); }

}  // namespace

BENCHMARK(BM_EditorBrowserFullFrame)->Arg(100)->Arg(175)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorOrganFullFrame)->Arg(100)->Arg(175)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorSteadyScopeBrowserOpen)->Arg(100)->Arg(175)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorSteadyScopePage)->Arg(100)->Arg(175)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorLiveRotor)->Arg(100)->Arg(175)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorLiveScope)->Arg(100)->Arg(175)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
