// The editor drawn with partial repaints against the same editor drawn whole, offscreen, over
// a run of frames: the scope moving with the audio, hovering, opening the preset browser,
// scrolling it, auditioning with the arrows, searching, filtering, a search with no match,
// closing it and a status line that comes and goes. After every frame both pictures must be
// identical, so damage tracking cannot leave a stale region behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>

#include "kestrune/src/params/fx_order.hpp"
#include "pallidor/src/displays/delay_taps.hpp"
#include "pallidor/src/displays/distortion_display.hpp"
#include "pallidor/src/displays/eq_curve.hpp"
#include "pallidor/src/displays/filter_display.hpp"
#include "pallidor/src/displays/reverb_echo.hpp"
#include "pallidor/src/fx_rack/effect_params.hpp"
#include "pallidor/src/fx_rack/fx_rack_state.hpp"
#include "pallidor/src/widgets/keyboard.hpp"
#include "pallidor/src/widgets/xy_pad.hpp"
#include "src/editor/start_page.hpp"
#include "src/editor/theme.hpp"
#include "tests/unit/editor_control_boxes.hpp"
#include "tests/unit/editor_support.hpp"
#include "tests/unit/toolkit_support.hpp"
#include "toolkit/toolkit.hpp"

namespace quorle::editor {
namespace {

namespace tk = quorle::toolkit;
using testing::ProgramFixture;

bool damage_render_apart(const unsigned char* p, const unsigned char* q, int tolerance) {
    for (int c = 0; c < 4; ++c)
        if (std::abs(int(p[c]) - int(q[c])) > tolerance) return true;
    return false;
}

// Pixels whose channels differ by more than `tolerance` levels.
std::string first_difference(const tk::Image& a, const tk::Image& b, int tolerance) {
    cairo_surface_flush(a.surface());
    cairo_surface_flush(b.surface());
    const int stride = cairo_image_surface_get_stride(a.surface());
    const unsigned char* pa = cairo_image_surface_get_data(a.surface());
    const unsigned char* pb = cairo_image_surface_get_data(b.surface());
    int n = 0, x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    std::string first;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (damage_render_apart(pa + y * stride + 4 * x, pb + y * stride + 4 * x, tolerance)) {
                if (first.empty()) {
                    unsigned va, vb;
                    std::memcpy(&va, pa + y * stride + 4 * x, 4);
                    std::memcpy(&vb, pb + y * stride + 4 * x, 4);
                    char buf[64];
                    std::snprintf(buf, sizeof buf, " (%08x vs %08x)", va, vb);
                    first = std::to_string(x) + "," + std::to_string(y) + buf;
                }
                ++n, x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
    if (n == 0) return {};
    return first + ", " + std::to_string(n) + " pixels in " + std::to_string(x0) + "," + std::to_string(y0) + " .. " +
           std::to_string(x1) + "," + std::to_string(y1);
}

// The window bounds of every laid-out widget whose state has `tag`, in tree order (a wrapper
// laying its one child out as its own node shares that node with it).
void find_tagged(const tk::Tree& tree, const tk::Node& node, tk::Vector offset, tk::Tag tag,
                 std::vector<tk::Rect>& out) {
    const tk::Rect b = node.bounds.translated(offset);
    if (tree.tag == tag) out.push_back(b);
    if (tree.children.size() == 1 && node.children.size() != 1)
        return find_tagged(tree.children[0], node, offset, tag, out);
    if (tree.children.size() != node.children.size()) return;
    for (std::size_t i = 0; i < tree.children.size(); ++i)
        find_tagged(tree.children[i], node.children[i], {b.x, b.y}, tag, out);
}

// One editor program in a runtime, drawn into an image of its own.
struct Drawn {
    ProgramFixture fixture;
    // The horn and drum phases and the speed shown, as the audio side publishes them.
    kestrune::osc_buffer::DataChannelHandle rotors = kestrune::osc_buffer::data_channel_new(3);
    tk::testing::FakePlatform platform;
    tk::Runtime<EditorApp> runtime;
    tk::Image image;
    unsigned t = 0;

    explicit Drawn(float scale)
        : runtime(platform, init_with_rotors(), fixture.context(), {900 * scale, 580 * scale}, scale),
          image(int(std::lround(900 * scale)), int(std::lround(580 * scale))) {
        runtime.set_background(theme::BACKGROUND);
    }
    EditorInit init_with_rotors() {
        EditorInit i = fixture.init();
        i.rotary_display = rotors;
        return i;
    }
    // Sound for the scope, and the rotors turned on (horn and drum at their own rates).
    void feed(int samples) {
        for (int i = 0; i < samples; ++i, ++t)
            kestrune::osc_buffer::osc_buffer_push(*fixture.osc, 0.7f * std::sin(0.043f * float(t)));
        const float turns = float(t) / 48000.0f;
        const float phases[3] = {turns * 6.7f, turns * 5.9f, 0.0f};
        kestrune::osc_buffer::data_channel_publish(*rotors, phases);
    }
};

// The FX tab's centre: the page tabs are the header's rightmost buttons 24 px high, the FX tab
// the last of them.
std::optional<tk::Point> fx_tab_centre(Drawn& d) {
    std::vector<tk::Rect> buttons;
    find_tagged(d.runtime.tree(), d.runtime.layout(), {}, tk::Tag::of<tk::Button<Message>::ButtonState>(), buttons);
    std::optional<tk::Rect> tab;
    for (const tk::Rect& r : buttons)
        if (std::abs(r.height - 24) < 0.5f && r.y < 60 && (!tab || r.x > tab->x)) tab = r;
    if (!tab) return std::nullopt;
    return tk::Point{tab->x + tab->width / 2, tab->y + tab->height / 2};
}

// Draws `whole` whole and `partial` with partial repaints; the pixels that differ (none: empty)
// and, in `pixels`, the area the partial frame repainted. At 1.0 every pixel must be the same; at
// a fractional scale cairo may round an antialiased edge of a shape that the repainted area cuts
// a colour level apart from the whole frame, which no eye sees, while a stale region differs by
// far more.
std::string draw_both(Drawn& whole, Drawn& partial, float s, int& pixels) {
    cairo_t* a = cairo_create(whole.image.surface());
    whole.runtime.draw(a, whole.image.width(), whole.image.height(), s);
    cairo_destroy(a);
    cairo_t* b = cairo_create(partial.image.surface());
    pixels = 0;
    for (const auto& r : partial.runtime.draw_changes(b, partial.image.width(), partial.image.height(), s))
        pixels += r.width * r.height;
    cairo_destroy(b);
    return first_difference(whole.image, partial.image, s == 1.0f ? 0 : 1);
}

class EditorDamageRender : public ::testing::TestWithParam<float> {};

TEST_P(EditorDamageRender, PartialRepaintsMatchWholeFramesThroughABrowsingSession) {
    const float s = GetParam();
    Drawn whole(s), partial(s);
    // The area of the last partial frame.
    int last_pixels = 0;
    auto both = [&](const std::function<void(Drawn&)>& f) {
        f(whole);
        f(partial);
    };
    auto frame = [&] { return draw_both(whole, partial, s, last_pixels); };
    auto send = [&](const tk::Event& e) { both([&](Drawn& d) { d.runtime.handle(e); }); };
    auto move = [&](float x, float y) { send(tk::mouse::CursorMoved{{x * s, y * s}}); };
    auto click = [&](float x, float y) {
        move(x, y);
        send(tk::mouse::ButtonPressed{});
        send(tk::mouse::ButtonReleased{});
    };
    auto key = [&](tk::keyboard::Key k, std::string text = "") {
        send(tk::keyboard::KeyPressed{std::move(k), {}, std::move(text)});
    };
    auto audio_tick = [&] {
        both([](Drawn& d) {
            d.feed(750);
            d.runtime.tick();
        });
    };
    using N = tk::keyboard::Named;

    struct Step {
        const char* what;
        std::function<void()> act;
    };
    const std::vector<Step> steps = {
        {"the first frame", [] {}},
        {"audio moves the scope", audio_tick},
        {"audio again", audio_tick},
        {"hover the preset bar", [&] { move(230, 22); }},
        {"open the browser",
         [&] {
             click(230, 22);
             EXPECT_TRUE(whole.runtime.state().shell.browser.open);
         }},
        {"audio under the open browser", audio_tick},
        {"only audio: the scope and the widgets that cannot tell",
         [&] {
             audio_tick();
             EXPECT_EQ(frame(), "");
             // The browser's own elements are unchanged; what repaints is the scope and page
             // widgets without damage reports of their own (the keyboard), a small part.
             EXPECT_LT(last_pixels, whole.image.width() * whole.image.height() / 5);
             audio_tick();
         }},
        {"hover a preset row", [&] { move(500, 260); }},
        {"hover the next row", [&] { move(500, 287); }},
        {"scroll the list",
         [&] {
             send(tk::mouse::WheelScrolled{{tk::mouse::ScrollDelta::Unit::Lines, 0, -2}});
         }},
        {"audio while scrolled", audio_tick},
        {"leave the window", [&] { send(tk::mouse::CursorLeft{}); }},
        {"step down", [&] { key({N::ArrowDown}); }},
        {"the host applies it", audio_tick},
        {"step down twice more",
         [&] {
             key({N::ArrowDown});
             audio_tick();
             key({N::ArrowDown});
             audio_tick();
         }},
        {"step far down",
         [&] {
             for (int i = 0; i < 18; ++i) {
                 key({N::ArrowDown});
                 audio_tick();
             }
         }},
        {"step back up",
         [&] {
             key({N::ArrowUp});
             audio_tick();
             EXPECT_EQ(current_preset(*whole.fixture.params), current_preset(*partial.fixture.params));
             EXPECT_NE(current_preset(*whole.fixture.params), 0) << "the arrows auditioned presets";
         }},
        {"type a search",
         [&] {
             key({"l"}, "l");
             key({"e"}, "e");
         }},
        {"hover a category", [&] { move(80, 100); }},
        {"pick a category", [&] { click(80, 100); }},
        {"back to all", [&] { click(80, 74); }},
        {"a search with no match",
         [&] {
             click(500, 100);  // the search field
             key({"z"}, "z");
             key({"z"}, "z");
             EXPECT_EQ(whole.runtime.state().shell.browser.filter.search, "lezz");
         }},
        {"audio with no match", audio_tick},
        {"clear the search",
         [&] {
             key({N::Backspace});
             key({N::Backspace});
             key({N::Backspace});
             key({N::Backspace});
         }},
        {"go back", [&] { key({N::Escape}); }},
        {"copy the preset", [&] { click(449, 22); }},
        {"the status line expires",
         [&] {
             both([](Drawn& d) { d.fixture.clock.advance(std::chrono::seconds(3)); });
             audio_tick();
         }},
        {"audio on the page", audio_tick},
    };
    for (const Step& step : steps) {
        step.act();
        const std::string diff = frame();
        if (!diff.empty()) {
            whole.image.write_png(::testing::TempDir() + "damage_whole.png");
            partial.image.write_png(::testing::TempDir() + "damage_partial.png");
        }
        ASSERT_EQ(diff, "") << "pixels differ after: " << step.what << " (scale " << s << ")";
    }
    EXPECT_FALSE(whole.runtime.state().shell.browser.open);
}

// The pages' controls through a short session: only the audio moving, a drawbar dragged, a knob
// turned, a key played, then the FX page with its animated display and the pad dragged. Each
// frame must match a whole frame; frames where nothing but the audio moves must repaint a
// small part of the window (the controls report their drawing and stay put).
TEST_P(EditorDamageRender, PartialRepaintsMatchWholeFramesOnTheOrganAndFxPages) {
    const float s = GetParam();
    Drawn whole(s), partial(s);
    int last_pixels = 0;
    const int window_pixels = whole.image.width() * whole.image.height();
    auto frame = [&] { return draw_both(whole, partial, s, last_pixels); };
    auto send = [&](const tk::Event& e) {
        whole.runtime.handle(e);
        partial.runtime.handle(e);
    };
    auto move = [&](tk::Point p) { send(tk::mouse::CursorMoved{{p.x * s, p.y * s}}); };
    auto press = [&] { send(tk::mouse::ButtonPressed{}); };
    auto release = [&] { send(tk::mouse::ButtonReleased{}); };
    auto audio_tick = [&] {
        for (Drawn* d : {&whole, &partial}) {
            d->feed(750);
            d->runtime.tick();
        }
    };
    auto boxes = [&] {
        std::vector<testing::ControlBox> out;
        testing::collect_controls(whole.runtime.tree(), whole.runtime.layout(), {}, out);
        return out;
    };
    auto tagged = [&](tk::Tag tag) {
        std::vector<tk::Rect> out;
        find_tagged(whole.runtime.tree(), whole.runtime.layout(), {}, tag, out);
        return out;
    };
    auto centre = [](const tk::Rect& r) { return tk::Point{r.x + r.width / 2, r.y + r.height / 2}; };
    auto check = [&](const std::string& what) {
        const std::string diff = frame();
        if (!diff.empty()) {
            whole.image.write_png(::testing::TempDir() + "damage_pages_whole.png");
            partial.image.write_png(::testing::TempDir() + "damage_pages_partial.png");
        }
        ASSERT_EQ(diff, "") << "pixels differ after: " << what << " (scale " << s << ")";
    };
    auto only_audio = [&](const std::string& where) {
        audio_tick();
        check("audio on " + where);
        audio_tick();
        check("audio again on " + where);
        EXPECT_LT(last_pixels, window_pixels / 5)
            << "a steady frame on " << where << " repainted " << last_pixels << " of " << window_pixels << " pixels";
    };

    check("the first frame");
    only_audio("the Organ page");

    const std::vector<testing::ControlBox> organ = boxes();
    const tk::Rect drawbar = testing::nth(organ, "drawbar", 2);
    ASSERT_GT(drawbar.height, 0);
    move(centre(drawbar));
    check("hover a drawbar");
    press();
    check("press the drawbar");
    move({drawbar.x + drawbar.width / 2, drawbar.y + drawbar.height * 0.8f});
    audio_tick();
    check("drag the drawbar down");
    release();
    audio_tick();
    check("release the drawbar");

    const tk::Rect knob = testing::nth(organ, "knob", 1);
    ASSERT_GT(knob.height, 0);
    move(centre(knob));
    check("hover a knob");
    press();
    for (int i = 1; i <= 3; ++i) {
        move({centre(knob).x, centre(knob).y - 8.0f * float(i)});
        audio_tick();
        check("turn the knob, step " + std::to_string(i));
    }
    release();
    check("release the knob");

    const std::vector<tk::Rect> keyboards = tagged(tk::Tag::of<pallidor::widgets::KeyboardState>());
    ASSERT_EQ(keyboards.size(), 1u);
    const tk::Rect keys = keyboards[0];
    move({keys.x + keys.width * 0.4f, keys.y + keys.height * 0.85f});
    check("hover a key");
    press();
    audio_tick();
    check("play the key");
    move({keys.x + keys.width * 0.45f, keys.y + keys.height * 0.85f});
    check("slide to the next key");
    release();
    audio_tick();
    check("release the key");
    send(tk::mouse::CursorLeft{});
    only_audio("the Organ page after playing");

    const std::optional<tk::Point> fx_tab = fx_tab_centre(whole);
    ASSERT_TRUE(fx_tab.has_value());
    move(*fx_tab);
    press();
    release();
    ASSERT_EQ(whole.runtime.state().page, kFxPage);
    check("open the FX page");
    // The shown panel's display and the scope move with the audio.
    for (int i = 0; i < 3; ++i) {
        audio_tick();
        check("audio on the FX page, frame " + std::to_string(i));
    }
    const std::vector<tk::Rect> pads = tagged(tk::Tag::of<pallidor::widgets::XyPadState>());
    ASSERT_EQ(pads.size(), 1u);
    const tk::Rect pad = pads[0];
    move(centre(pad));
    check("hover the pad");
    press();
    for (int i = 1; i <= 3; ++i) {
        move({centre(pad).x + 10.0f * float(i), centre(pad).y - 6.0f * float(i)});
        audio_tick();
        check("drag the pad, step " + std::to_string(i));
    }
    release();
    send(tk::mouse::CursorLeft{});
    audio_tick();
    check("release the pad");
}

// The FX page with each still display shown (Filter, Distortion, Delay, Reverb, EQ): frames
// with only the audio moving leave the display alone, and hovering, dragging and releasing its
// handle repaint it; every frame matches a whole frame.
TEST_P(EditorDamageRender, TheStillEffectDisplaysRepaintOnlyWhenTheirPicturesChange) {
    namespace dp = pallidor::displays;
    namespace kp = kestrune::params;
    const float s = GetParam();
    Drawn whole(s), partial(s);
    int last_pixels = 0;
    auto send = [&](const tk::Event& e) {
        whole.runtime.handle(e);
        partial.runtime.handle(e);
    };
    auto move = [&](tk::Point p) { send(tk::mouse::CursorMoved{{p.x * s, p.y * s}}); };
    auto click = [&](tk::Point p) {
        move(p);
        send(tk::mouse::ButtonPressed{});
        send(tk::mouse::ButtonReleased{});
    };
    auto audio_tick = [&] {
        for (Drawn* d : {&whole, &partial}) {
            d->feed(750);
            d->runtime.tick();
        }
    };
    auto tagged = [&](tk::Tag tag) {
        std::vector<tk::Rect> out;
        find_tagged(whole.runtime.tree(), whole.runtime.layout(), {}, tag, out);
        return out;
    };
    auto check = [&](const std::string& what) {
        const std::string diff = draw_both(whole, partial, s, last_pixels);
        if (!diff.empty()) {
            whole.image.write_png(::testing::TempDir() + "damage_displays_whole.png");
            partial.image.write_png(::testing::TempDir() + "damage_displays_partial.png");
        }
        ASSERT_EQ(diff, "") << "pixels differ after: " << what << " (scale " << s << ")";
    };
    kp::FxParams& fx = whole.fixture.params->fx;

    // Where each display's handle is (none for the Distortion), from the values it shows.
    using HandleAt = std::function<std::optional<tk::Point>(const dp::PlotArea&, const tk::Rect&)>;
    struct Shown {
        kp::FxKind kind;
        tk::Tag tag;
        HandleAt handle;
    };
    const std::vector<Shown> shown = {
        {kp::FxKind::Filter, tk::Tag::of<dp::FilterDisplayState>(),
         [&](const dp::PlotArea& plot, const tk::Rect&) -> std::optional<tk::Point> {
             dp::FilterDisplay d;
             d.cutoff = fx.filter.cutoff.value();
             d.resonance = fx.filter.res.value();
             return dp::filter_handle(d, plot);
         }},
        {kp::FxKind::Distortion, tk::Tag::of<dp::DistortionDisplayState>(),
         [](const dp::PlotArea&, const tk::Rect&) -> std::optional<tk::Point> { return std::nullopt; }},
        {kp::FxKind::Delay, tk::Tag::of<dp::DelayTapsState>(),
         [&](const dp::PlotArea&, const tk::Rect& bounds) -> std::optional<tk::Point> {
             dp::DelayTaps d;
             d.echo = dp::DelayEchoParams{&fx.delay.time, &fx.delay.fb};
             d.low_cut = &fx.delay.lcut;
             d.high_cut = &fx.delay.hcut;
             d.time_s = fx.delay.time.value();
             d.feedback = fx.delay.fb.value();
             return dp::delay_taps_handles(d, dp::delay_taps_geometry(d, bounds))[0];
         }},
        {kp::FxKind::Reverb, tk::Tag::of<dp::ReverbEchoState>(),
         [&](const dp::PlotArea& plot, const tk::Rect&) -> std::optional<tk::Point> {
             dp::ReverbEcho d;
             d.predelay_s = fx.reverb.pre.value();
             return dp::reverb_echo_handle(d, plot);
         }},
        {kp::FxKind::EQ, tk::Tag::of<dp::EqCurveState>(),
         [&](const dp::PlotArea& plot, const tk::Rect&) -> std::optional<tk::Point> {
             return dp::eq_curve_handles(fx.eq, plot)[2];
         }},
    };

    const std::optional<tk::Point> fx_tab = fx_tab_centre(whole);
    ASSERT_TRUE(fx_tab.has_value());
    click(*fx_tab);
    ASSERT_EQ(whole.runtime.state().page, kFxPage);
    check("open the FX page");
    for (const Shown& e : shown) {
        const std::string name(pallidor::fx_rack::effect_name(e.kind));
        // The rack rows, in chain order: the row's name is clear of its grip and mix knob.
        std::vector<tk::Rect> rows;
        for (const tk::Rect& r : tagged(tk::Tag::of<tk::MouseArea<pallidor::fx_rack::FxRackMessage>::AreaState>()))
            if (std::abs(r.height - 30) < 0.5f && r.width > 100) rows.push_back(r);
        const auto order = kp::read_fx_order(fx);
        ASSERT_EQ(rows.size(), order.size());
        const auto slot = std::find(order.begin(), order.end(), e.kind) - order.begin();
        click({rows[slot].x + rows[slot].width * 0.4f, rows[slot].y + rows[slot].height / 2});
        send(tk::mouse::CursorLeft{});
        ASSERT_EQ(whole.runtime.state().fx_rack.selected, std::uint8_t(e.kind)) << name;
        check("show the " + name + " panel");
        const std::vector<tk::Rect> displays = tagged(e.tag);
        ASSERT_EQ(displays.size(), 1u) << name;
        const tk::Rect b = displays[0];
        const int display_pixels = int(b.width * s) * int(b.height * s);

        for (int i = 0; i < 3; ++i) {
            audio_tick();
            check("audio with the " + name + " panel");
        }
        EXPECT_LT(last_pixels, display_pixels / 2)
            << "a steady frame with the " << name << " panel repainted " << last_pixels << " pixels";
        const std::string png = ::testing::TempDir() + "damage_displays_" + name + (s > 1 ? "_x175" : "_x100");
        partial.image.write_png(png + "_steady.png");
        const std::optional<tk::Point> handle = e.handle(dp::plot_area(b), b);
        if (!handle) continue;
        move(*handle);
        check("hover the " + name + " handle");
        EXPECT_GT(last_pixels, display_pixels) << "hovering the " << name << " handle repainted too little";
        send(tk::mouse::ButtonPressed{});
        check("press the " + name + " handle");
        for (int i = 1; i <= 3; ++i) {
            move(*handle + tk::Vector{12.0f * float(i), -5.0f * float(i)});
            audio_tick();
            check("drag the " + name + " handle, step " + std::to_string(i));
            EXPECT_GT(last_pixels, display_pixels) << "dragging the " << name << " handle repainted too little";
        }
        partial.image.write_png(png + "_dragged.png");
        send(tk::mouse::ButtonReleased{});
        send(tk::mouse::CursorLeft{});
        audio_tick();
        check("release the " + name + " handle and leave");
        audio_tick();
        check("audio after the " + name + " drag");
        EXPECT_LT(last_pixels, display_pixels / 2) << "a steady frame after the " << name << " drag";
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, EditorDamageRender, ::testing::Values(1.0f, 1.75f),
                         [](const auto& info) { return info.param == 1.0f ? "x1_00" : "x1_75"; });

}  // namespace
}  // namespace quorle::editor
