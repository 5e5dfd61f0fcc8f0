// The FX page's frame cost on the GUI thread, offscreen at 900 x 580 logical pixels: the root
// view rebuilt from the parameters (as every update and refresh tick does), diffed into the kept
// widget tree, laid out and drawn whole into an image the size of the window, with the Reverb
// or the Distortion panel shown (FxPageFrame); and a steady frame with each effect's panel shown,
// a refresh tick with new audio in the scope's capture and the frame drawn as the window draws
// it, repainting only what changed (FxPageSteadyFrame; its counter `repainted` is the share of
// the window repainted per frame). FxPageDragFrame moves a knob's parameter on every frame, as a
// drag does (the Reverb's Size with the Reverb panel shown, the EQ's mid gain with the EQ's):
// the refresh tick rebuilds the view, the display computes anew, and the frame repaints.
//
// The first argument is the effect (FxKind), the second the content scale in hundredths.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "bench/editor_scene.hpp"
#include "src/editor/editor_program.hpp"
#include "src/quorle_plugin.hpp"
#include "toolkit/toolkit.hpp"

namespace {

namespace tk = quorle::toolkit;
using quorle::editor::EditorApp;

void BM_FxPageFrame(benchmark::State& state) {
    const float scale = float(state.range(1)) / 100.f;
    quorle::editor::EditorInit init;
    init.params = std::make_shared<quorle::params::QuorleParams>();
    init.note_queue = std::make_shared<kestrune::channels::NoteQueue>();
    init.osc_buffer = std::make_shared<kestrune::osc_buffer::OscBuffer>();
    init.notify = std::make_shared<kestrune::channels::GuiNotify>();
    init.window_state = bridge::core::window_state_new(900, 580);
    quorle::editor::QuorleGui gui = EditorApp::create(init, {});
    gui.page = 1;
    gui.fx_rack.selected = static_cast<std::uint8_t>(state.range(0));

    const tk::Size size{900, 580};
    tk::Image image(int(std::lround(size.width * scale)), int(std::lround(size.height * scale)));
    cairo_t* cr = cairo_create(image.surface());
    cairo_scale(cr, scale, scale);
    tk::Tree tree;
    for (auto _ : state) {
        tk::Element<quorle::editor::Message> view = EditorApp::view(gui);
        tk::diff_tree(tree, view.widget());
        const tk::Node node = view->layout(tree, tk::Limits{{}, size});
        tk::Renderer r(cr);
        view->draw(tree, r, tk::InheritedStyle{}, tk::Layout(node), tk::Cursor::unavailable(),
                   {0, 0, size.width, size.height});
        r.finish();
        cairo_surface_flush(image.surface());
    }
    cairo_destroy(cr);
}

// Reverb (5) and Distortion (1), at scale 1.0 and 1.75.
BENCHMARK(BM_FxPageFrame)
    ->Args({5, 100})
    ->Args({1, 100})
    ->Args({5, 175})
    ->Args({1, 175})
    ->Unit(benchmark::kMillisecond);

void BM_FxPageSteadyFrame(benchmark::State& state) {
    const auto effect = static_cast<std::uint8_t>(state.range(0));
    quorle::bench::EditorScene scene(float(state.range(1)) / 100.f, false, effect);
    if (scene.program().page != quorle::editor::kFxPage || scene.program().fx_rack.selected != effect)
        state.SkipWithError("the effect's panel is not shown");
    for (int i = 0; i < 4; ++i) {
        scene.feed_audio();
        scene.window_frame();
    }
    std::int64_t area = 0;
    for (auto _ : state) {
        scene.feed_audio();
        area += scene.window_frame();
    }
    state.counters["repainted"] =
        double(area) / double(std::max<std::int64_t>(1, state.iterations() * scene.window_area()));
}

BENCHMARK(BM_FxPageSteadyFrame)->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7}, {100, 175}})->Unit(benchmark::kMillisecond);

void BM_FxPageDragFrame(benchmark::State& state) {
    const auto effect = static_cast<std::uint8_t>(state.range(0));
    quorle::bench::EditorScene scene(float(state.range(1)) / 100.f, false, effect);
    auto& fx = scene.params().fx;
    bridge::params::FloatParam& moved = effect == 5 ? fx.reverb.size : fx.eq.mgain;
    // A drag's pace: about a hundredth of the range a frame, to and fro.
    int step = 0;
    auto next = [&] {
        const int k = step++ % 160;
        moved.set_normalized(0.1f + 0.8f * float(k < 80 ? k : 160 - k) / 80.f);
    };
    for (int i = 0; i < 4; ++i) {
        next();
        scene.window_frame();
    }
    for (auto _ : state) {
        next();
        scene.window_frame();
    }
}

// Reverb (5) and EQ (6), at scale 1.0 and 1.75.
BENCHMARK(BM_FxPageDragFrame)->ArgsProduct({{5, 6}, {100, 175}})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
