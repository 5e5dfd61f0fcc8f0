// The editor's frame cost on the GUI thread, offscreen: the editor program in the toolkit's
// runtime at 900 x 580 logical pixels, drawn into an image the size of the window.
//
//   FullFrame     a refresh tick (view rebuilt, laid out) and a full repaint, browser open
//   SteadyScope   a refresh tick with new audio in the scope's capture and the frame drawn
//                 as the window draws it, with nothing else changing (browser open or closed)
//   OrganFullFrame  the Organ page: a refresh tick (view rebuilt, laid out) and a full repaint,
//                 with an upper drawbar and a knob moving every frame (as under automation)
//
// The argument is the host's content scale in hundredths.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "src/editor/editor_program.hpp"
#include "src/quorle_plugin.hpp"
#include "toolkit/runtime/runtime.hpp"

namespace {

namespace tk = quorle::toolkit;
using quorle::editor::EditorApp;

struct NullPlatform final : tk::Platform {
    void set_cursor(tk::mouse::Interaction) override {}
    tk::ClipboardText read_clipboard() override { return {std::nullopt, "none"}; }
    std::string write_clipboard(const std::string&) override { return "none"; }
    void capture_pointer(bool) override {}
    void request_redraw() override {}
};

struct NullGui final : bridge::core::GuiContext {
    void begin_set_parameter(bridge::params::ParamRef) override {}
    void set_parameter_normalized(bridge::params::ParamRef p, float v) override {
        if (p.param) p.param->set_normalized(v);
    }
    void end_set_parameter(bridge::params::ParamRef) override {}
};

// The preset name in the header (logical pixels): a click there opens the browser.
constexpr tk::Point kPresetName{230, 22};
constexpr int kSamplesPerFrame = 750;  // about 15.6 ms of audio at 48 kHz

class EditorScene {
public:
    EditorScene(float scale, bool browser_open)
        : scale_(scale), image_(int(std::lround(900 * scale)), int(std::lround(580 * scale))) {
        quorle::editor::EditorInit init;
        init.params = params_;
        init.note_queue = std::make_shared<kestrune::channels::NoteQueue>();
        init.osc_buffer = osc_;
        init.notify = std::make_shared<kestrune::channels::GuiNotify>();
        init.window_state = bridge::core::window_state_new(900, 580);
        quorle::editor::EditorContext context;
        context.gui = &gui_;
        runtime_ = std::make_unique<tk::Runtime<EditorApp>>(
            platform_, init, context, tk::Size{float(image_.width()), float(image_.height())}, scale);
        if (browser_open) {
            const tk::Point at{kPresetName.x * scale, kPresetName.y * scale};
            runtime_->handle(tk::mouse::CursorMoved{at});
            runtime_->handle(tk::mouse::ButtonPressed{});
            runtime_->handle(tk::mouse::ButtonReleased{});
            runtime_->handle(tk::mouse::CursorLeft{});
        }
        cr_ = cairo_create(image_.surface());
        full_frame();
    }
    ~EditorScene() { cairo_destroy(cr_); }

    void feed_audio() {
        for (int i = 0; i < kSamplesPerFrame; ++i, ++t_)
            kestrune::osc_buffer::osc_buffer_push(*osc_, 0.6f * std::sin(0.031f * float(t_)) *
                                                             (0.75f + 0.25f * std::sin(0.0007f * float(t_))));
    }
    // A refresh tick and a full repaint.
    void full_frame() {
        runtime_->tick();
        runtime_->draw(cr_, image_.width(), image_.height(), scale_);
    }
    // A refresh tick and the frame the window draws: only what changed is repainted.
    std::size_t window_frame() {
        runtime_->tick();
        return runtime_->draw_changes(cr_, image_.width(), image_.height(), scale_).size();
    }
    bool browser_open() const { return runtime_->state().shell.browser.open; }
    quorle::params::QuorleParams& params() { return *params_; }

private:
    float scale_;
    std::shared_ptr<quorle::params::QuorleParams> params_ = std::make_shared<quorle::params::QuorleParams>();
    NullPlatform platform_;
    NullGui gui_;
    kestrune::osc_buffer::OscBufferHandle osc_ = std::make_shared<kestrune::osc_buffer::OscBuffer>();
    tk::Image image_;
    cairo_t* cr_ = nullptr;
    std::unique_ptr<tk::Runtime<EditorApp>> runtime_;
    unsigned t_ = 0;
};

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

void BM_EditorSteadyScopeBrowserOpen(benchmark::State& s) { steady(s, true); }
void BM_EditorSteadyScopePage(benchmark::State& s) { steady(s, false); }

}  // namespace

BENCHMARK(BM_EditorBrowserFullFrame)->Arg(100)->Arg(175)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorOrganFullFrame)->Arg(100)->Arg(175)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorSteadyScopeBrowserOpen)->Arg(100)->Arg(175)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorSteadyScopePage)->Arg(100)->Arg(175)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
