// Google Benchmark: one redraw of each effect display at its size in the FX panel of a
// 900 x 580 editor (about 540 x 250 logical pixels), at scale 1.0 and 1.75, with the widget
// state kept between redraws as the toolkit keeps it. The counter `recomputed` is how many curves
// were computed during the timed redraws: with unchanged inputs it must stay 0. The `_Recompute`
// cases change an input every redraw, for the cost of a cache miss.
#include <benchmark/benchmark.h>

#include <cairo.h>

#include <cmath>
#include <cstdint>

#include "kestrune/src/params/fx.hpp"
#include "kestrune/src/params/fx_settings.hpp"
#include "pallidor/src/displays/chorus_display.hpp"
#include "pallidor/src/displays/delay_taps.hpp"
#include "pallidor/src/displays/distortion_display.hpp"
#include "pallidor/src/displays/eq_curve.hpp"
#include "pallidor/src/displays/filter_display.hpp"
#include "pallidor/src/displays/flanger_display.hpp"
#include "pallidor/src/displays/reverb_echo.hpp"
#include "pallidor/src/displays/rotary_display.hpp"
#include "toolkit/runtime/image.hpp"

namespace {

using namespace quorle::pallidor::displays;
namespace tk = quorle::toolkit;

constexpr tk::Rect kPanel{0, 0, 540, 250};

// A display element laid out in the panel, drawn into one image again and again.
template <class D>
class Scene {
public:
    Scene(D d, float scale)
        : element_(display_element(std::move(d))),
          tree_(tk::make_tree(element_.widget())),
          node_(element_->layout(tree_, tk::Limits::fixed(kPanel.size()))),
          image_(int(std::lround(kPanel.width * scale)), int(std::lround(kPanel.height * scale))),
          cr_(cairo_create(image_.surface())) {
        cairo_scale(cr_, scale, scale);
    }
    ~Scene() { cairo_destroy(cr_); }
    void rebuild(D d) {
        element_ = display_element(std::move(d));
        tk::diff_tree(tree_, element_.widget());
    }
    void draw() {
        tk::Renderer r(cr_);
        element_->draw(tree_, r, tk::InheritedStyle{}, tk::Layout(node_), tk::Cursor::unavailable(), kPanel);
        r.finish();
    }
    // The damage pass a window runs before drawing (displays plan their frame there).
    bool damage() const {
        tk::Damage d;
        element_->damage(tree_, d, tk::InheritedStyle{}, tk::Layout(node_), tk::Cursor::unavailable(), kPanel);
        return d.animates();
    }
    const typename D::State& state() const { return tree_.template state_as<typename D::State>(); }

private:
    tk::Element<ParamGesture> element_;
    tk::Tree tree_;
    tk::Node node_;
    tk::Image image_;
    cairo_t* cr_;
};

// Redraws with unchanged inputs; `count` sums the state's curve computations.
template <class D, class Count>
void redraw(benchmark::State& st, D d, Count count) {
    Scene<D> scene(std::move(d), static_cast<float>(st.range(0)) / 100.0f);
    scene.draw();
    const std::uint64_t before = count(scene.state());
    for (auto _ : st) scene.draw();
    st.counters["recomputed"] = static_cast<double>(count(scene.state()) - before);
}

const kestrune::params::FxSettings kSettings{};

void BM_FilterDisplay(benchmark::State& st) {
    static kestrune::params::FilterParams p{kSettings};
    FilterDisplay d;
    d.cutoff_param = &p.cutoff;
    d.resonance_param = &p.res;
    d.cutoff = 1000.0f;
    d.resonance = 0.9f;
    redraw(st, d, [](const FilterDisplayState& s) { return s.cache.computations; });
}

void BM_EqCurve(benchmark::State& st) {
    static kestrune::params::EqParams p{kSettings};
    p.mgain.set_plain(6.0f);
    EqCurve d;
    d.group = &p;
    redraw(st, d, [](const EqCurveState& s) { return s.cache.computations; });
}

void BM_EqCurve_Recompute(benchmark::State& st) {
    static kestrune::params::EqParams p{kSettings};
    EqCurve d;
    d.group = &p;
    Scene<EqCurve> scene(d, 1.0f);
    float gain = 0.0f;
    for (auto _ : st) {
        gain = gain > 12.0f ? -12.0f : gain + 0.37f;
        p.mgain.set_plain(gain);
        scene.draw();
    }
}

void BM_DelayTaps(benchmark::State& st) {
    static kestrune::params::DelayParams p{kSettings};
    DelayTaps d;
    d.echo = DelayEchoParams{&p.time, &p.fb};
    d.low_cut = &p.lcut;
    d.high_cut = &p.hcut;
    p.hcut.set_plain(4000.0f);
    d.time_s = 0.375f;
    d.feedback = 0.5f;
    redraw(st, d, [](const DelayTapsState& s) { return s.taps_cache.computations + s.loop_cache.computations; });
}

void BM_FlangerDisplay(benchmark::State& st) {
    // Animated: the two channels' combs move with the clock; the extremes must stay.
    redraw(st, FlangerDisplay{},
           [](const FlangerDisplayState& s) { return s.combs[0].cache.computations + s.combs[1].cache.computations; });
}

void BM_ChorusDisplay(benchmark::State& st) {
    ChorusDisplay d;
    d.voices = 4;
    d.tone = 5000.0f;
    d.drift = 0.4f;
    redraw(st, d, [](const ChorusDisplayState& s) { return s.tone_cache.computations; });
}

void BM_DistortionDisplay(benchmark::State& st) {
    DistortionDisplay d;
    d.drive = 12.0f;
    d.keep = 0.5f;
    d.presence = 4.0f;
    redraw(st, d, [](const DistortionDisplayState& s) { return s.cache.computations; });
}

void BM_ReverbEcho(benchmark::State& st) {
    static kestrune::params::ReverbParams p{kSettings};
    ReverbEcho d;
    d.predelay_param = &p.pre;
    d.type = 1;
    redraw(st, d, [](const ReverbEchoState& s) { return s.run.computations + s.columns.computations; });
}

// The echo run alone: what a change of size, damping, width, pre-delay or type costs once.
void BM_ReverbEcho_Run(benchmark::State& st) {
    for (auto _ : st) benchmark::DoNotOptimize(reverb_echo_run(reverb_echo_key(0.6f, 0.5f, 0.8f, 0.02f, 1)));
}

// The coarse run a frame draws while the settings move (a Reverb knob dragged).
void BM_ReverbEcho_CoarseRun(benchmark::State& st) {
    for (auto _ : st)
        benchmark::DoNotOptimize(reverb_echo_run(reverb_echo_key(0.6f, 0.5f, 0.8f, 0.02f, 1), kReverbEchoCoarseRateHz));
}

// A Reverb knob dragged: new settings every frame, each frame a damage pass and a draw.
void BM_ReverbEcho_Drag(benchmark::State& st) {
    static kestrune::params::ReverbParams p{kSettings};
    ReverbEcho d;
    d.predelay_param = &p.pre;
    d.type = 1;
    Scene<ReverbEcho> scene(d, 1.0f);
    scene.draw();
    float size = 0.3f;
    for (auto _ : st) {
        size = size > 0.9f ? 0.3f : size + 0.01f;
        d.size = size;
        scene.rebuild(d);
        benchmark::DoNotOptimize(scene.damage());
        scene.draw();
    }
    st.counters["recomputed"] = double(scene.state().run.computations);
}

void BM_RotaryDisplay(benchmark::State& st) {
    static kestrune::params::RotaryParams p{kSettings};
    RotaryDisplay d;
    d.params = RotaryListenerParams{&p.dist, &p.spread};
    d.rotors = std::array<float, 2>{0.3f, 0.7f};
    redraw(st, d, [](const RotaryDisplayState&) { return std::uint64_t{0}; });
}

// Argument: the scale in hundredths.
BENCHMARK(BM_FilterDisplay)->Arg(100)->Arg(175)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EqCurve)->Arg(100)->Arg(175)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EqCurve_Recompute)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DelayTaps)->Arg(100)->Arg(175)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FlangerDisplay)->Arg(100)->Arg(175)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChorusDisplay)->Arg(100)->Arg(175)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DistortionDisplay)->Arg(100)->Arg(175)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReverbEcho)->Arg(100)->Arg(175)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReverbEcho_Run)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReverbEcho_CoarseRun)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReverbEcho_Drag)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RotaryDisplay)->Arg(100)->Arg(175)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
