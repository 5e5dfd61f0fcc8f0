// What the effect displays report to damage tracking, frame after frame as the editor runs
// them (a view rebuild from the parameters, then the damage pass): the still displays (Filter,
// EQ, Distortion, Delay, Reverb) repaint nothing while nothing they draw changes, and repaint
// when any input of their picture does: a value, the colour, a handle hovered, dragged or left.
// Inputs they do not draw repaint nothing. The animated displays (Rotary, Flanger, Chorus)
// move with their clock while their effect runs, repainting only where their moving parts
// draw; the Rotary view with its rotors. Every display's kept still layer is drawn again when
// its inputs, size or scale change, and gives the pixels of a display drawn afresh.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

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
#include "tests/unit/editor_display_support.hpp"
#include "toolkit/render/repaint.hpp"
#include "toolkit/runtime/image.hpp"

namespace quorle::pallidor::displays {
namespace {

using testing::DisplayDriver;
namespace tk = quorle::toolkit;
namespace kp = kestrune::params;
using View = std::function<tk::Element<ParamGesture>()>;

constexpr tk::Rect kDamageBounds{10, 10, 520, 240};  // the display's size in the FX panel at 900 x 580
constexpr int kSurfaceW = 560, kSurfaceH = 280;
const PlotArea kPlot = plot_area(kDamageBounds);

// One input of a display's picture, and whether changing it must repaint the display.
struct Change {
    std::string what;
    std::function<void()> act;
    bool repaints = true;
};

// Runs the changes in order on one display: before each, a frame with nothing changed must
// repaint nothing; the frame after it must repaint the display (or nothing, as the case says).
void expect_damage_follows(DisplayDriver& drv, const View& view, const std::vector<Change>& changes) {
    auto frame = [&] {
        drv.rebuild(view());
        return drv.damage();
    };
    auto repainted = [](const tk::Damage& before, const tk::Damage& now) {
        int area = 0;
        for (const tk::PixelRect& r : tk::damaged_pixels(before, now, 1, kSurfaceW, kSurfaceH))
            area += r.width * r.height;
        return area;
    };
    tk::Damage last = frame();
    for (const Change& c : changes) {
        const tk::Damage still = frame();
        EXPECT_TRUE(still.changing().empty()) << "reported as changing on every frame, before: " << c.what;
        EXPECT_EQ(repainted(last, still), 0) << "a frame with nothing changed repainted, before: " << c.what;
        c.act();
        tk::Damage next = frame();
        if (c.repaints)
            EXPECT_GE(repainted(still, next), int(kDamageBounds.width * kDamageBounds.height))
                << c.what << " did not repaint";
        else
            EXPECT_EQ(repainted(still, next), 0) << c.what << " repainted";
        last = std::move(next);
    }
}

// The pointer's part, the same on every draggable display: hover the handle at `handle()`,
// press it (already drawn active: nothing to repaint), drag it by `by` (its parameters move),
// release it under the pointer (still hovered), then leave the display.
std::vector<Change> handle_changes(DisplayDriver& drv, const std::function<tk::Point()>& handle, tk::Vector by) {
    return {
        {"moving the pointer over the plot away from the handles",
         [&drv] {
             drv.move({kPlot.left + 3, kPlot.top + 3});
         },
         false},
        {"hovering the handle", [&drv, handle] { drv.move(handle()); }},
        {"pressing the hovered handle", [&drv, handle] { drv.press(handle()); }, false},
        {"dragging the handle", [&drv, handle, by] { drv.move(handle() + by); }},
        {"releasing it", [&drv] { drv.release(); }, false},
        {"leaving the display", [&drv] { drv.send(tk::mouse::CursorLeft{}); }},
    };
}

std::vector<Change> joined(std::vector<Change> a, const std::vector<Change>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(EditorDisplayDamage, FilterRepaintsWithItsValuesModeColourAndHandle) {
    kp::FilterParams params{kp::FxSettings{}};
    std::uint8_t mode = 0;
    tk::Color colour = ACCENT;
    params.cutoff.set_plain(800.0f);
    params.res.set_plain(0.3f);
    auto record = [&] {
        FilterDisplay d;
        d.cutoff_param = &params.cutoff;
        d.resonance_param = &params.res;
        d.colour = colour;
        d.cutoff = params.cutoff.value();
        d.resonance = params.res.value();
        d.mode = mode;
        return d;
    };
    const View view = [&] { return display_element(record()); };
    DisplayDriver drv(view(), kDamageBounds);
    expect_damage_follows(
        drv, view,
        joined({{"the cutoff", [&] { params.cutoff.set_plain(2000.0f); }},
                {"the resonance", [&] { params.res.set_plain(0.7f); }},
                {"the mode", [&] { mode = 2; }},
                {"the colour", [&] { colour = CYAN; }},
                {"the cutoff set to the value it has", [&] { params.cutoff.set_plain(2000.0f); }, false},
                {"the mix, which is not drawn", [&] { params.mix.set_plain(0.3f); }, false}},
               handle_changes(drv, [&] { return filter_handle(record(), kPlot); }, {-60, 20})));
    EXPECT_NE(params.cutoff.value(), 2000.0f) << "the drag moved the cutoff";
}

TEST(EditorDisplayDamage, EqRepaintsWithEachBandValueAndItsHandles) {
    kp::EqParams eq{kp::FxSettings{}};
    eq.lcut.set_plain(60.0f);
    eq.hcut.set_plain(12000.0f);
    tk::Color colour = ACCENT;
    auto record = [&] {
        EqCurve d;
        d.group = &eq;
        d.colour = colour;
        return d;
    };
    const View view = [&] { return display_element(record()); };
    DisplayDriver drv(view(), kDamageBounds);
    struct Band {
        const char* name;
        FloatParam* param;
        float value;
    };
    const Band bands[] = {
        {"low cut", &eq.lcut, 80.0f},           {"low frequency", &eq.lfreq, 150.0f}, {"low gain", &eq.lgain, 4.0f},
        {"mid frequency", &eq.mfreq, 700.0f},   {"mid gain", &eq.mgain, -5.0f},       {"Q", &eq.mq, 2.0f},
        {"high frequency", &eq.hfreq, 5000.0f}, {"high gain", &eq.hgain, 3.0f},       {"high cut", &eq.hcut, 9000.0f}};
    std::vector<Change> changes;
    for (const Band& b : bands) changes.push_back({b.name, [b] { b.param->set_plain(b.value); }});
    changes.push_back({"the colour", [&] { colour = CYAN; }});
    changes.push_back({"the mix, which is not drawn", [&] { eq.mix.set_plain(0.3f); }, false});
    changes.push_back({"the on switch, which is not drawn", [&] { eq.on.set_plain(!eq.on.value()); }, false});
    // The mid peak's handle, then the pointer passing on to the low shelf's.
    auto handle = [&](std::size_t i) { return eq_curve_handles(eq, kPlot)[i]; };
    changes = joined(std::move(changes), handle_changes(drv, [&] { return handle(2); }, {40, -30}));
    changes.push_back({"hovering one handle", [&] { drv.move(handle(2)); }});
    changes.push_back({"hovering the next handle", [&] { drv.move(handle(1)); }});
    expect_damage_follows(drv, view, changes);
    EXPECT_NE(eq.mgain.value(), -5.0f) << "the drag moved the peak's gain";
}

TEST(EditorDisplayDamage, DistortionRepaintsWithEachDrawnSetting) {
    DistortionDisplay d;
    d.drive = 4.0f;
    d.tone = 0.5f;
    d.keep = 0.2f;
    const View view = [&] { return display_element(d); };
    DisplayDriver drv(view(), kDamageBounds);
    expect_damage_follows(drv, view,
                          {{"the drive", [&] { d.drive = 6.0f; }},
                           {"the tone", [&] { d.tone = 0.8f; }},
                           {"the bias", [&] { d.bias = 0.2f; }},
                           {"the low cut", [&] { d.low_cut = 90.0f; }},
                           {"the presence", [&] { d.presence = 4.0f; }},
                           {"the crossover", [&] { d.crossover = 300.0f; }},
                           {"the low keep", [&] { d.keep = 0.5f; }},
                           {"the shape", [&] { d.shape = 2; }},
                           {"the colour", [&] { d.colour = CYAN; }},
                           {"the mix, which is not drawn", [&] { d.mix = 0.4f; }, false}});
}

TEST(EditorDisplayDamage, DelayRepaintsWithItsTrainLoopCutsSyncAndHandles) {
    kp::DelayParams delay{kp::FxSettings{}};
    delay.time.set_plain(0.3f);
    delay.fb.set_plain(0.5f);
    delay.lcut.set_plain(100.0f);
    delay.hcut.set_plain(8000.0f);
    bool synced = false;
    tk::Color colour = ACCENT;
    auto record = [&] {
        DelayTaps d;
        if (!synced) d.echo = DelayEchoParams{&delay.time, &delay.fb};
        d.low_cut = &delay.lcut;
        d.high_cut = &delay.hcut;
        d.colour = colour;
        d.time_s = synced ? 0.5f : delay.time.value();
        d.feedback = delay.fb.value();
        return d;
    };
    const View view = [&] { return display_element(record()); };
    DisplayDriver drv(view(), kDamageBounds);
    auto handle = [&](std::size_t i) {
        const DelayTaps d = record();
        return delay_taps_handles(d, delay_taps_geometry(d, kDamageBounds))[i];
    };
    std::vector<Change> changes = {
        {"the time", [&] { delay.time.set_plain(0.4f); }},
        {"the feedback", [&] { delay.fb.set_plain(0.7f); }},
        {"the low cut", [&] { delay.lcut.set_plain(300.0f); }},
        {"the high cut", [&] { delay.hcut.set_plain(5000.0f); }},
        {"the colour", [&] { colour = CYAN; }},
        {"syncing to the tempo (no echo point, another time axis)", [&] { synced = true; }},
        {"back to free time", [&] { synced = false; }},
        {"the mix, which is not drawn", [&] { delay.mix.set_plain(0.2f); }, false},
    };
    // The echo point, then the pointer passing on to the high cut's point.
    changes = joined(std::move(changes), handle_changes(drv, [&] { return handle(0); }, {30, -15}));
    changes.push_back({"hovering the echo point", [&] { drv.move(handle(0)); }});
    changes.push_back({"hovering the high cut's point", [&] { drv.move(handle(2)); }});
    expect_damage_follows(drv, view, changes);
    EXPECT_NE(delay.time.value(), 0.4f) << "the drag moved the time";
}

TEST(EditorDisplayDamage, ReverbRepaintsWhenItsRunOrPreDelayChangesNotWithinAStep) {
    kp::ReverbParams reverb{kp::FxSettings{}};
    reverb.pre.set_plain(0.05f);
    ReverbEcho shown;  // the values besides the pre-delay
    shown.size = 0.6f;
    shown.damping = 0.4f;
    shown.stereo_width = 0.8f;
    shown.type = 1;
    auto record = [&] {
        ReverbEcho d = shown;
        d.predelay_param = &reverb.pre;
        d.predelay_s = reverb.pre.value();
        return d;
    };
    const View view = [&] { return display_element(record()); };
    DisplayDriver drv(view(), kDamageBounds);
    expect_damage_follows(drv, view,
                          joined({{"the size by a step of the run", [&] { shown.size = 0.62f; }},
                                  {"the size within a step of the run", [&] { shown.size = 0.6201f; }, false},
                                  {"the damping", [&] { shown.damping = 0.5f; }},
                                  {"the width", [&] { shown.stereo_width = 0.3f; }},
                                  {"the type", [&] { shown.type = 2; }},
                                  {"the pre-delay by less than the run's millisecond (the marker moves)",
                                   [&] { reverb.pre.set_plain(0.0502f); }},
                                  {"the left colour", [&] { shown.left_colour = CYAN; }},
                                  {"the right colour", [&] { shown.right_colour = ACCENT; }}},
                                 handle_changes(drv, [&] { return reverb_echo_handle(record(), kPlot); }, {50, 0})));
    EXPECT_GT(reverb.pre.value(), 0.06f) << "the drag moved the pre-delay";
}

// The rotary view follows the rotors it is given: a stopped rotor is a still picture, a turning
// one repaints only the square around the rotors, and the rest of the picture repaints whole.
TEST(EditorDisplayDamage, RotaryRepaintsWhenARotorOrListenerMovesNotWhileStill) {
    bridge::params::FloatParam distance{"Rotary Distance", 1.0f, bridge::params::FloatRange::linear(0.4f, 2.0f)};
    bridge::params::FloatParam spread{"Rotary Spread", 90.0f, bridge::params::FloatRange::linear(0.0f, 180.0f)};
    RotaryDisplay shown;
    shown.params = RotaryListenerParams{&distance, &spread};
    shown.rotors = std::array<float, 2>{0.1f, 0.2f};
    const View view = [&] { return display_element(shown); };
    DisplayDriver drv(view(), kDamageBounds);

    const RotaryFrame f = rotary_frame(kDamageBounds, shown.distance, shown.spread);
    const float horn_px = 0.15f * f.k;  // the horn's radius
    struct RotorCase {
        const char* what;
        std::function<void()> act;
        bool repaints;
    };
    const RotorCase rotor_cases[] = {{"the horn turned", [&] { (*shown.rotors)[0] = 0.15f; }, true},
                                     {"the drum turned", [&] { (*shown.rotors)[1] = 0.25f; }, true},
                                     {"a whole turn on: the same picture", [&] { (*shown.rotors)[0] = 1.15f; }, false},
                                     {"the rotors unknown", [&] { shown.rotors.reset(); }, true},
                                     {"the rotors known again",
                                      [&] {
                                          shown.rotors = std::array<float, 2>{0.6f, 0.9f};
                                      },
                                      true}};
    tk::Damage last = [&] {
        drv.rebuild(view());
        return drv.damage();
    }();
    for (const RotorCase& c : rotor_cases) {
        c.act();
        drv.rebuild(view());
        tk::Damage next = drv.damage();
        const auto rects = tk::damaged_pixels(last, next, 1, kSurfaceW, kSurfaceH);
        if (!c.repaints) {
            EXPECT_TRUE(rects.empty()) << c.what;
        } else {
            ASSERT_EQ(rects.size(), 1u) << c.what;
            const tk::PixelRect& r = rects[0];
            // The whole horn with its tip dot, and not much more.
            EXPECT_LE(float(r.x), f.ox - horn_px - 3) << c.what;
            EXPECT_GE(float(r.x + r.width), f.ox + horn_px + 3) << c.what;
            EXPECT_LE(float(r.y), f.oy - horn_px - 3) << c.what;
            EXPECT_GE(float(r.y + r.height), f.oy + horn_px + 3) << c.what;
            EXPECT_LT(r.width * r.height, int(kDamageBounds.width * kDamageBounds.height) / 4) << c.what;
        }
        last = std::move(next);
    }

    expect_damage_follows(drv, view,
                          {{"the distance", [&] { shown.distance = 1.5f; }},
                           {"the spread", [&] { shown.spread = 120.0f; }},
                           {"the colour", [&] { shown.colour = CYAN; }}});
}

// One picture of a display at `scale`, drawn by `draw` into bounds at the origin's side.
tk::Image layers_picture(const tk::Rect& bounds, float scale, const std::function<void(tk::Renderer&)>& draw) {
    tk::Image img(int(std::lround((bounds.right() + 4) * scale)), int(std::lround((bounds.bottom() + 4) * scale)));
    cairo_t* cr = cairo_create(img.surface());
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    cairo_scale(cr, scale, scale);
    {
        tk::Renderer r(cr);
        draw(r);
        r.finish();
    }
    cairo_destroy(cr);
    cairo_surface_flush(img.surface());
    return img;
}

// Pixels where two pictures of one size differ, as their bounding box in device pixels (empty
// when they are the same; a size mismatch gives the whole first picture).
tk::PixelRect layers_difference(const tk::Image& a, const tk::Image& b) {
    if (a.width() != b.width() || a.height() != b.height()) return {0, 0, a.width(), a.height()};
    const int stride = cairo_image_surface_get_stride(a.surface());
    const unsigned char* pa = cairo_image_surface_get_data(a.surface());
    const unsigned char* pb = cairo_image_surface_get_data(b.surface());
    int x0 = a.width(), y0 = a.height(), x1 = -1, y1 = -1;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (std::memcmp(pa + y * stride + 4 * x, pb + y * stride + 4 * x, 4) != 0)
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    if (x1 < 0) return {};
    return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

// One display kind for the layer tests: its record before and after a change of an input of
// its still layer, how it is drawn (with a fixed clock where it has one), and how often its
// kept layers were recorded.
struct LayersCase {
    std::string name;
    std::function<void(bool changed, float scale, const tk::Rect& bounds)> check;
};

template <class D>
LayersCase layers_case(std::string name, std::function<D(bool changed)> make,
                       std::function<void(const D&, const typename D::State&, tk::Renderer&, const tk::Rect&)> draw,
                       std::function<std::uint64_t(const typename D::State&)> recordings,
                       std::size_t settle_frames = 0) {
    auto state = std::make_shared<typename D::State>();
    auto check = [=](bool changed, float scale, const tk::Rect& bounds) {
        const D d = make(changed);
        const std::uint64_t before = recordings(*state);
        // A display that shows an interim picture for settings that just moved refines it on
        // the next frame.
        for (std::size_t i = 0; i < settle_frames; ++i)
            layers_picture(bounds, scale, [&](tk::Renderer& r) { draw(d, *state, r, bounds); });
        const tk::Image kept = layers_picture(bounds, scale, [&](tk::Renderer& r) { draw(d, *state, r, bounds); });
        EXPECT_GT(recordings(*state), before) << name << ": the still layer was not drawn again";
        typename D::State fresh;
        const tk::Image whole = layers_picture(bounds, scale, [&](tk::Renderer& r) { draw(d, fresh, r, bounds); });
        const tk::PixelRect diff = layers_difference(kept, whole);
        EXPECT_EQ(diff.width * diff.height, 0) << name << ": the kept layer's picture differs from a fresh one at "
                                               << diff.x << "," << diff.y << " " << diff.width << "x" << diff.height;
        // Drawn again with nothing changed, the kept layer is used as it is.
        const std::uint64_t kept_count = recordings(*state);
        const tk::Image again = layers_picture(bounds, scale, [&](tk::Renderer& r) { draw(d, *state, r, bounds); });
        EXPECT_EQ(recordings(*state), kept_count) << name << ": the still layer was drawn again for nothing";
        const tk::PixelRect same = layers_difference(again, whole);
        EXPECT_EQ(same.width * same.height, 0) << name << ": a picture from the kept layer differs";
    };
    return {std::move(name), check};
}

// Each display's kept still layer follows its inputs: drawn for one record, then a record whose
// still part differs, then another size and another scale, the display with its kept state gives
// exactly the pixels of the same display drawn with a new state, and records its layer anew
// for each change (and not when nothing changed).
TEST(EditorDisplayLayers, AKeptLayerIsDrawnAgainWhenItsInputsChangeAndMatchesAFreshDrawing) {
    kp::EqParams eq{kp::FxSettings{}};
    eq.lcut.set_plain(60.0f);
    kp::DelayParams delay{kp::FxSettings{}};
    kp::ReverbParams reverb{kp::FxSettings{}};
    bridge::params::FloatParam distance{"Rotary Distance", 1.0f, bridge::params::FloatRange::linear(0.4f, 2.0f)};
    bridge::params::FloatParam spread{"Rotary Spread", 90.0f, bridge::params::FloatRange::linear(0.0f, 180.0f)};
    constexpr double kLayersClockS = 1.25;
    auto plain = [](const auto& d, const auto& s, tk::Renderer& r, const tk::Rect& b) { display_draw(d, s, r, b, b); };

    std::vector<LayersCase> cases;
    cases.push_back(layers_case<FilterDisplay>(
        "filter",
        [](bool changed) {
            FilterDisplay d;
            d.cutoff = changed ? 3000.0f : 800.0f;
            d.resonance = 0.4f;
            return d;
        },
        plain, [](const FilterDisplayState& s) { return s.layer.recordings(); }));
    cases.push_back(layers_case<EqCurve>(
        "eq",
        [&](bool changed) {
            eq.mgain.set_plain(changed ? 6.0f : -3.0f);
            EqCurve d;
            d.group = &eq;
            return d;
        },
        plain, [](const EqCurveState& s) { return s.layer.recordings(); }));
    cases.push_back(layers_case<DelayTaps>(
        "delay",
        [&](bool changed) {
            DelayTaps d;
            d.echo = DelayEchoParams{&delay.time, &delay.fb};
            d.low_cut = &delay.lcut;
            d.high_cut = &delay.hcut;
            d.time_s = 0.3f;
            d.feedback = changed ? 0.7f : 0.4f;
            return d;
        },
        plain, [](const DelayTapsState& s) { return s.layer.recordings(); }));
    cases.push_back(layers_case<DistortionDisplay>(
        "distortion",
        [](bool changed) {
            DistortionDisplay d;
            d.drive = changed ? 8.0f : 3.0f;
            return d;
        },
        plain, [](const DistortionDisplayState& s) { return s.layer.recordings(); }));
    cases.push_back(layers_case<ReverbEcho>(
        "reverb",
        [&](bool changed) {
            ReverbEcho d;
            d.predelay_param = &reverb.pre;
            d.size = changed ? 0.3f : 0.7f;
            d.predelay_s = 0.02f;
            return d;
        },
        // Each frame's damage pass plans the run before the draw.
        [](const ReverbEcho& d, const ReverbEchoState& s, tk::Renderer& r, const tk::Rect& b) {
            display_look_key(d, s);
            display_draw(d, s, r, b, b);
        },
        [](const ReverbEchoState& s) { return s.layer.recordings(); }, kReverbEchoRefineSlices));
    cases.push_back(layers_case<RotaryDisplay>(
        "rotary",
        [&](bool changed) {
            RotaryDisplay d;
            d.params = RotaryListenerParams{&distance, &spread};
            d.distance = changed ? 1.6f : 1.0f;
            d.rotors = std::array<float, 2>{0.1f, 0.3f};
            return d;
        },
        plain, [](const RotaryDisplayState& s) { return s.layer.recordings(); }));
    cases.push_back(layers_case<FlangerDisplay>(
        "flanger",
        [](bool changed) {
            FlangerDisplay d;
            d.depth = changed ? 4.0f : 2.0f;
            return d;
        },
        [&](const FlangerDisplay& d, const FlangerDisplayState& s, tk::Renderer& r, const tk::Rect& b) {
            flanger_display_draw(d, s, r, b, b, kLayersClockS);
        },
        [](const FlangerDisplayState& s) { return s.layer.recordings(); }));
    cases.push_back(layers_case<ChorusDisplay>(
        "chorus",
        [](bool changed) {
            ChorusDisplay d;
            d.drift = changed ? 0.6f : 0.2f;
            d.tone = changed ? 4000.0f : 6000.0f;
            return d;
        },
        [&](const ChorusDisplay& d, const ChorusDisplayState& s, tk::Renderer& r, const tk::Rect& b) {
            chorus_display_draw(d, s, r, b, b, kLayersClockS);
        },
        [](const ChorusDisplayState& s) { return s.below.recordings() + s.inset.recordings(); }));

    const tk::Rect wider{kDamageBounds.x, kDamageBounds.y, kDamageBounds.width + 60, kDamageBounds.height - 30};
    for (const LayersCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.check(false, 1.0f, kDamageBounds);   // the first drawing records the layer
        c.check(true, 1.0f, kDamageBounds);    // an input of the still layer changed
        c.check(true, 1.0f, wider);            // another size
        c.check(true, 1.75f, wider);           // another scale
        c.check(false, 1.75f, kDamageBounds);  // all of it back
    }
}

// The Chorus and Flanger move with their clock while the effect runs: no key may freeze them,
// and the window is told to keep drawing. Off, they stand still and repaint only on a change.
// While they run, only the part where their moving curves draw is repainted on each frame; the
// rest of the picture is keyed by their settings.
TEST(EditorDisplayDamage, TheAnimatedDisplaysRunOnlyWhileTheirEffectIsOn) {
    struct Animated {
        const char* name;
        std::function<tk::Element<ParamGesture>(bool running)> make;
        // The picture at a clock time, and the part reported as moving.
        std::function<tk::Image(double at_s, float scale)> picture;
        std::function<tk::Rect()> moving;
    };
    FlangerDisplay flanger;
    flanger.depth = 3.0f;
    ChorusDisplay chorus;
    chorus.voices = 4;
    chorus.depth = 5.0f;
    chorus.tone = 3000.0f;
    const Animated displays[] = {
        {"flanger",
         [&](bool running) {
             FlangerDisplay d = flanger;
             d.running = running;
             return display_element(d);
         },
         [&](double at_s, float scale) {
             FlangerDisplayState s;
             return layers_picture(kDamageBounds, scale, [&](tk::Renderer& r) {
                 flanger_display_draw(flanger, s, r, kDamageBounds, kDamageBounds, at_s);
             });
         },
         [&] { return display_animated_part(flanger, FlangerDisplayState{}, kDamageBounds).area; }},
        {"chorus",
         [&](bool running) {
             ChorusDisplay d = chorus;
             d.running = running;
             return display_element(d);
         },
         [&](double at_s, float scale) {
             ChorusDisplayState s;
             return layers_picture(kDamageBounds, scale, [&](tk::Renderer& r) {
                 chorus_display_draw(chorus, s, r, kDamageBounds, kDamageBounds, at_s);
             });
         },
         [&] { return display_animated_part(chorus, ChorusDisplayState{}, kDamageBounds).area; }}};
    for (const Animated& a : displays) {
        DisplayDriver drv(a.make(true), kDamageBounds);
        for (int frame = 0; frame < 3; ++frame) {
            drv.rebuild(a.make(true));
            const tk::Damage d = drv.damage();
            EXPECT_EQ(d.pieces().size(), 1u) << a.name << ": the still picture, keyed";
            EXPECT_TRUE(d.animates()) << a.name;
            ASSERT_EQ(d.changing().size(), 1u) << a.name;
        }
        // Everything that moves between two instants lies in the moving part.
        const tk::Rect part = a.moving();
        EXPECT_LT(part.width * part.height, kDamageBounds.width * kDamageBounds.height) << a.name;
        for (const float scale : {1.0f, 1.75f})
            for (const double at : {0.05, 0.4, 1.3, 2.9}) {
                const tk::PixelRect diff = layers_difference(a.picture(0.0, scale), a.picture(at, scale));
                ASSERT_GT(diff.width, 0) << a.name << " did not move by " << at << " s";
                EXPECT_GE(float(diff.x), std::floor(part.x * scale)) << a.name << " at " << at << " s, scale " << scale;
                EXPECT_GE(float(diff.y), std::floor(part.y * scale)) << a.name << " at " << at << " s, scale " << scale;
                EXPECT_LE(float(diff.x + diff.width), std::ceil(part.right() * scale))
                    << a.name << " at " << at << " s, scale " << scale;
                EXPECT_LE(float(diff.y + diff.height), std::ceil(part.bottom() * scale))
                    << a.name << " at " << at << " s, scale " << scale;
            }
        bool running = false;
        const View view = [&] { return a.make(running); };
        drv.rebuild(view());
        EXPECT_FALSE(drv.damage().animates()) << a.name;
        expect_damage_follows(drv, view, {{"switched on again", [&] { running = true; }}});
    }
    // A setting of the still picture repaints the whole display while it runs.
    DisplayDriver drv(display_element(chorus), kDamageBounds);
    const tk::Damage before = drv.damage();
    chorus.drift = 0.5f;
    drv.rebuild(display_element(chorus));
    int area = 0;
    for (const tk::PixelRect& r : tk::damaged_pixels(before, drv.damage(), 1, kSurfaceW, kSurfaceH))
        area += r.width * r.height;
    EXPECT_GE(area, int(kDamageBounds.width * kDamageBounds.height));
}

}  // namespace
}  // namespace quorle::pallidor::displays
