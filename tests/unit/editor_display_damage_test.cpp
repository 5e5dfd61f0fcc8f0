// What the effect displays report to damage tracking, frame after frame as the editor runs
// them (a view rebuild from the parameters, then the damage pass): the still displays (Filter,
// EQ, Distortion, Delay, Reverb) repaint nothing while nothing they draw changes, and repaint
// when any input of their picture does: a value, the colour, a handle hovered, dragged or left.
// Inputs they do not draw repaint nothing. The animated displays (Rotary, Flanger, Chorus)
// move with their clock while their effect runs; the Rotary view with its rotors.
#include <gtest/gtest.h>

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

// The Chorus and Flanger move with their clock while the effect runs: no key may freeze them,
// and the window is told to keep drawing. Off, they stand still and repaint only on a change.
TEST(EditorDisplayDamage, TheAnimatedDisplaysRunOnlyWhileTheirEffectIsOn) {
    struct Animated {
        const char* name;
        std::function<tk::Element<ParamGesture>(bool running)> make;
    };
    const Animated displays[] = {{"flanger",
                                  [](bool running) {
                                      FlangerDisplay d;
                                      d.running = running;
                                      return display_element(d);
                                  }},
                                 {"chorus", [](bool running) {
                                      ChorusDisplay d;
                                      d.running = running;
                                      return display_element(d);
                                  }}};
    for (const Animated& a : displays) {
        DisplayDriver drv(a.make(true), kDamageBounds);
        for (int frame = 0; frame < 3; ++frame) {
            drv.rebuild(a.make(true));
            const tk::Damage d = drv.damage();
            EXPECT_TRUE(d.pieces().empty()) << a.name;
            EXPECT_TRUE(d.animates()) << a.name;
            ASSERT_EQ(d.changing().size(), 1u) << a.name;
            EXPECT_TRUE(d.changing()[0].contains({kDamageBounds.right() - 1, kDamageBounds.bottom() - 1})) << a.name;
        }
        bool running = false;
        const View view = [&] { return a.make(running); };
        drv.rebuild(view());
        EXPECT_FALSE(drv.damage().animates()) << a.name;
        expect_damage_follows(drv, view, {{"switched on again", [&] { running = true; }}});
    }
}

}  // namespace
}  // namespace quorle::pallidor::displays
