// Damage tracking: what a frame repaints (nothing while nothing changes, the changed piece's old
// and new area when it changes, a widget that cannot tell on every frame), and that a run of
// frames drawn with partial repaints ends with the same pixels as the same frames drawn whole.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "toolkit_support.hpp"

namespace tk = quorle::toolkit;
using tk::Length;

namespace {

using Msg = std::string;

// Read by the foreign widget at draw time.
int g_shade = 0;

// A widget that knows nothing of damage tracking: a square whose shade comes from a counter
// outside the view, so its picture changes without any rebuild telling.
struct Foreign final : tk::Widget<Msg> {
    Foreign() = default;
    tk::Sizing size() const override { return {Length::fixed(30), Length::fixed(30)}; }
    tk::Node layout(tk::Tree&, const tk::Limits& l) override {
        return tk::Node(l.resolve(size().width, size().height, {}));
    }
    void draw(const tk::Tree&, tk::Renderer& r, const tk::InheritedStyle&, const tk::Layout& layout, tk::Cursor,
              const tk::Rect&) const override {
        const float v = float(g_shade % 5) / 4.f;
        r.fill_quad({layout.bounds(), {{}, 0, 4}}, tk::Color{v, 1 - v, 0.5f, 1});
    }
};

// A small app with the pieces damage tracking must handle: hover styles with shadows, a list
// that scrolls, a text field, a tooltip in the overlay, a foreign widget and a row that moves.
struct Panel {
    using Message = Msg;
    struct State {
        int selected = 0;
        std::string text = "organ";
        bool shifted = false;
        bool lit = false;
    };
    struct Init {};
    struct Context {};
    static State create(Init, Context) { return {}; }
    static tk::Task<Msg> update(State& s, Msg m) {
        if (m.rfind("pick:", 0) == 0)
            s.selected = std::stoi(m.substr(5));
        else if (m.rfind("text:", 0) == 0)
            s.text = m.substr(5);
        else if (m == "shift")
            s.shifted = !s.shifted;
        else if (m == "light")
            s.lit = !s.lit;
        return tk::Task<Msg>::none();
    }
    static tk::ButtonStyle chip(bool selected, tk::ButtonStatus st) {
        tk::ButtonStyle s;
        s.background =
            tk::Background{tk::LinearGradient(3.14159f)
                               .add_stop(0, tk::Color::hex(selected ? 0x1B1E22 : 0x262A30))
                               .add_stop(1, tk::Color::hex(st == tk::ButtonStatus::Hovered ? 0x3A3F46 : 0x15171A))};
        s.border.radius = 5;
        if (!selected) s.shadow = {tk::Color{0, 0, 0, 0.45f}, {0, 1}, 2};
        s.text_color = selected ? tk::Color::hex(0xFF8A3D) : tk::Color::hex(0x9AA0A8);
        return s;
    }
    static tk::Element<Msg> view(const State& s) {
        auto rows = tk::column<Msg>().width(Length::fill()).spacing(2);
        for (int i = 0; i < 40; ++i)
            rows.add(tk::button<Msg>(tk::text("Preset " + std::to_string(i)).with_size(12))
                         .height(Length::fixed(24))
                         .width(Length::fill())
                         .style([sel = i == s.selected](tk::ButtonStatus st) { return chip(sel, st); })
                         .on_press("pick:" + std::to_string(i)));
        auto field = tk::text_input<Msg>("Search", s.text)
                         .on_input([](std::string v) { return "text:" + v; })
                         .width(Length::fill());
        auto tip = tk::tooltip<Msg>(
            tk::button<Msg>(tk::text("?").with_size(12)).on_press("shift"),
            tk::container<Msg>(tk::text("Moves the row").with_size(11)).padding(4).style([](tk::ContainerStatus) {
                tk::ContainerStyle c;
                c.background = tk::Background{tk::Color::hex(0x1C1F23)};
                c.shadow = {tk::Color{0, 0, 0, 0.5f}, {0, 2}, 4};
                return c;
            }),
            tk::TooltipPosition::Bottom);
        auto moving = tk::row<Msg>(
            tk::Space{Length::fixed(s.shifted ? 60.f : 0.f), Length::fixed(10)}, tk::Element<Msg>(Foreign()),
            tk::text("beside").with_size(11).with_color(s.lit ? tk::Color::hex(0xFF8A3D) : tk::Color::hex(0xE9EBEE)));
        auto body = tk::column<Msg>(std::move(field), std::move(tip), std::move(moving),
                                    tk::scrollable<Msg>(std::move(rows)).height(Length::fill()))
                        .spacing(6)
                        .padding(8)
                        .width(Length::fill())
                        .height(Length::fill());
        return tk::container<Msg>(std::move(body))
            .width(Length::fill())
            .height(Length::fill())
            .style([](tk::ContainerStatus) {
                tk::ContainerStyle c;
                c.background = tk::Background{tk::Color::hex(0x0E0F11)};
                return c;
            });
    }
    // The L key relights the label beside the foreign widget (nothing else changes with it).
    static tk::Subscription<Msg> subscription(const State&) {
        return tk::Subscription<Msg>::events([](const tk::Event& e, tk::Status) -> std::optional<Msg> {
            if (const auto* k = std::get_if<tk::keyboard::KeyPressed>(&e); k && k->key.is_character("l"))
                return "light";
            return std::nullopt;
        });
    }
};

// The first pixel where two images differ, as "x,y"; empty when they are the same.
std::string first_difference(const tk::Image& a, const tk::Image& b) {
    if (a.width() != b.width() || a.height() != b.height()) return "sizes differ";
    cairo_surface_flush(a.surface());
    cairo_surface_flush(b.surface());
    const int stride = cairo_image_surface_get_stride(a.surface());
    const unsigned char* pa = cairo_image_surface_get_data(a.surface());
    const unsigned char* pb = cairo_image_surface_get_data(b.surface());
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (std::memcmp(pa + y * stride + 4 * x, pb + y * stride + 4 * x, 4) != 0)
                return std::to_string(x) + "," + std::to_string(y);
    return {};
}

// Two runtimes of one app fed the same events: one drawn whole on every frame, one drawn with
// partial repaints into an image that keeps the frames before.
template <class A>
struct TwoWays {
    tk::testing::FakePlatform pa, pb;
    tk::Runtime<A> whole, partial;
    float scale;
    tk::Image image_whole, image_partial;
    std::vector<std::vector<tk::PixelRect>> repaints;

    TwoWays(tk::Size logical, float scale)
        : whole(pa, {}, {}, {logical.width * scale, logical.height * scale}, scale),
          partial(pb, {}, {}, {logical.width * scale, logical.height * scale}, scale),
          scale(scale),
          image_whole(int(std::lround(logical.width * scale)), int(std::lround(logical.height * scale))),
          image_partial(image_whole.width(), image_whole.height()) {}

    void send(const tk::Event& e) {
        whole.handle(e);
        partial.handle(e);
    }
    void move(float x, float y) { send(tk::mouse::CursorMoved{{x * scale, y * scale}}); }
    void click(float x, float y) {
        move(x, y);
        send(tk::mouse::ButtonPressed{});
        send(tk::mouse::ButtonReleased{});
    }
    // Draws one frame both ways; the difference, if any.
    std::string frame() {
        cairo_t* a = cairo_create(image_whole.surface());
        whole.draw(a, image_whole.width(), image_whole.height(), scale);
        cairo_destroy(a);
        cairo_t* b = cairo_create(image_partial.surface());
        repaints.push_back(partial.draw_changes(b, image_partial.width(), image_partial.height(), scale));
        cairo_destroy(b);
        return first_difference(image_whole, image_partial);
    }
};

int area(const std::vector<tk::PixelRect>& rects) {
    int a = 0;
    for (const auto& r : rects) a += r.width * r.height;
    return a;
}

class ToolkitDamage : public ::testing::TestWithParam<float> {};

TEST_P(ToolkitDamage, PartialRepaintsDrawTheSamePixelsAsWholeFramesAndOnlyWhatChanged) {
    const float s = GetParam();
    TwoWays<Panel> ui({300, 400}, s);
    g_shade = 0;
    auto shade = [&](int v) { g_shade = v; };
    const int full = ui.image_whole.width() * ui.image_whole.height();
    ASSERT_EQ(ui.frame(), "");
    EXPECT_EQ(area(ui.repaints.back()), full) << "the first frame is whole";

    // Nothing changed: only the foreign widget, which cannot tell, is repainted.
    ASSERT_EQ(ui.frame(), "");
    const int foreign = area(ui.repaints.back());
    EXPECT_GT(foreign, 0);
    EXPECT_LT(foreign, int(50 * 50 * s * s)) << "only the foreign widget's box and margin";

    struct Step {
        const char* what;
        std::function<void()> act;
    };
    const std::vector<Step> steps = {
        {"hover a row", [&] { ui.move(100, 150); }},
        {"hover the next row", [&] { ui.move(100, 176); }},
        {"pick a row", [&] { ui.click(100, 176); }},
        {"the foreign widget changes by itself", [&] { shade(1); }},
        {"relight a label",
         [&] {
             ui.send(tk::keyboard::KeyPressed{{"l"}, {}, "l"});
         }},
        {"scroll the list",
         [&] {
             ui.send(tk::mouse::WheelScrolled{{tk::mouse::ScrollDelta::Unit::Pixels, 0, -37 * s}});
         }},
        {"scroll by a line",
         [&] {
             ui.send(tk::mouse::WheelScrolled{{tk::mouse::ScrollDelta::Unit::Lines, 0, -1}});
         }},
        {"focus the field", [&] { ui.click(40, 20); }},
        {"type",
         [&] {
             ui.send(tk::keyboard::KeyPressed{{"s"}, {}, "s"});
         }},
        {"show the tooltip", [&] { ui.move(14, 50); }},
        {"move the row under the tooltip",
         [&] {
             ui.click(14, 50);
             shade(2);
         }},
        {"hide the tooltip", [&] { ui.move(200, 390); }},
        {"leave the window", [&] { ui.send(tk::mouse::CursorLeft{}); }},
        {"scroll back to the top",
         [&] {
             ui.send(tk::mouse::WheelScrolled{{tk::mouse::ScrollDelta::Unit::Lines, 0, 20}});
         }},
    };
    for (const Step& step : steps) {
        step.act();
        ASSERT_EQ(ui.frame(), "") << "after: " << step.what << " at scale " << s;
        EXPECT_LT(area(ui.repaints.back()), full) << step.what << " repainted everything";
    }
    // Idle again: the foreign widget's box, every time.
    ASSERT_EQ(ui.frame(), "");
    EXPECT_NEAR(area(ui.repaints.back()), foreign, foreign / 10) << "(moved, so rounded a little otherwise)";

    // A new background repaints everything.
    ui.whole.set_background(tk::Color::hex(0x202020));
    ui.partial.set_background(tk::Color::hex(0x202020));
    ASSERT_EQ(ui.frame(), "");
    EXPECT_EQ(area(ui.repaints.back()), full);
}

INSTANTIATE_TEST_SUITE_P(Scales, ToolkitDamage, ::testing::Values(1.0f, 1.75f),
                         [](const auto& info) { return info.param == 1.0f ? "x1_00" : "x1_75"; });

TEST(ToolkitDamageRegion, KeyedPiecesCostNothingWhileTheyStayKeylessOnesAlways) {
    tk::Damage a, b;
    a.drawn({10, 10, 20, 20}, 1);
    b.drawn({10, 10, 20, 20}, 1);
    EXPECT_TRUE(tk::damaged_pixels(a, b, 1, 100, 100).empty());

    // Moved: the old and the new place, merged where they touch.
    tk::Damage moved;
    moved.drawn({30, 10, 20, 20}, 1);
    EXPECT_EQ(tk::damaged_pixels(a, moved, 1, 100, 100), (std::vector<tk::PixelRect>{{9, 9, 42, 22}}))
        << "with a pixel of slack around";
    // Another key in place; fractional areas grow to whole pixels, at the scale.
    tk::Damage rekeyed;
    rekeyed.drawn({10.5f, 10.25f, 20, 20}, 2);
    tk::Damage was;
    was.drawn({10.5f, 10.25f, 20, 20}, 1);
    EXPECT_EQ(tk::damaged_pixels(was, rekeyed, 2, 100, 100), (std::vector<tk::PixelRect>{{20, 19, 42, 43}}));
    // A keyless piece is repainted on every frame, and so is where it was the frame before.
    tk::Damage live1, live2;
    live1.changed({0, 0, 5, 5});
    live2.changed({90, 90, 20, 20});
    EXPECT_EQ(tk::damaged_pixels(live1, live2, 1, 100, 100),
              (std::vector<tk::PixelRect>{{0, 0, 6, 6}, {89, 89, 11, 11}}))
        << "clipped to the surface";
    // Scattered changes fold into one box.
    tk::Damage many;
    for (int i = 0; i < 40; ++i) many.changed({float(i * 20), float(i * 20), 2, 2});
    EXPECT_EQ(tk::damaged_pixels(tk::Damage{}, many, 1, 1000, 1000), (std::vector<tk::PixelRect>{{0, 0, 783, 783}}));
    // Degenerate areas are ignored.
    tk::Damage odd;
    odd.changed({std::nanf(""), 0, 10, 10});
    odd.drawn({0, 0, 0, 10}, 3);
    EXPECT_TRUE(tk::damaged_pixels(tk::Damage{}, odd, 1, 100, 100).empty());
}

TEST(ToolkitDamageRegion, NearbyPiecesMergeOnlyWhenTheirBoxAddsNothing) {
    struct Case {
        const char* what;
        std::vector<tk::Rect> changed;
        std::size_t rects;
        long pixels;  // the rectangles' areas, summed
    };
    const std::vector<Case> cases{
        // A display, a pad whose grown edge overlaps it and a knob under both their corners:
        // their box (150 x 80) would take in the card between them.
        {"display, pad, knob",
         {{10, 10, 100, 60}, {108, 20, 50, 50}, {100, 68, 20, 20}},
         3,
         102L * 62 + 52L * 52 + 22L * 22},
        {"a small one inside a large one", {{10, 10, 100, 60}, {20, 20, 5, 5}}, 1, 102L * 62},
        {"side by side, same height", {{10, 10, 40, 20}, {50, 10, 40, 20}}, 1, 82L * 22},
    };
    for (const Case& c : cases) {
        tk::Damage now;
        for (const tk::Rect& r : c.changed) now.changed(r);
        const auto rects = tk::damaged_pixels(tk::Damage{}, now, 1, 400, 400);
        long sum = 0;
        for (const auto& p : rects) sum += long(p.width) * p.height;
        EXPECT_EQ(rects.size(), c.rects) << c.what;
        EXPECT_EQ(sum, c.pixels) << c.what;
        // Every grown rectangle's pixels are covered.
        for (const tk::Rect& r : c.changed)
            for (int y = int(r.y) - 1; y < int(r.bottom()) + 1; ++y)
                for (int x = int(r.x) - 1; x < int(r.right()) + 1; ++x) {
                    bool in = false;
                    for (const auto& p : rects) in |= x >= p.x && x < p.x + p.width && y >= p.y && y < p.y + p.height;
                    ASSERT_TRUE(in) << c.what << " misses " << x << "," << y;
                }
    }
}

}  // namespace
