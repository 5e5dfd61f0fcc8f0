// The editor drawn with partial repaints against the same editor drawn whole, offscreen, over
// a run of frames: the scope moving with the audio, hovering, opening the preset browser,
// scrolling it, auditioning with the arrows, searching, filtering, a search with no match,
// closing it and a status line that comes and goes. After every frame both pictures must be
// identical, so damage tracking cannot leave a stale region behind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <functional>

#include "src/editor/theme.hpp"
#include "tests/unit/editor_support.hpp"
#include "tests/unit/toolkit_support.hpp"
#include "toolkit/toolkit.hpp"

namespace quorle::editor {
namespace {

namespace tk = quorle::toolkit;
using testing::ProgramFixture;

std::string first_difference(const tk::Image& a, const tk::Image& b) {
    cairo_surface_flush(a.surface());
    cairo_surface_flush(b.surface());
    const int stride = cairo_image_surface_get_stride(a.surface());
    const unsigned char* pa = cairo_image_surface_get_data(a.surface());
    const unsigned char* pb = cairo_image_surface_get_data(b.surface());
    int n = 0, x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    std::string first;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (std::memcmp(pa + y * stride + 4 * x, pb + y * stride + 4 * x, 4) != 0) {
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

// One editor program in a runtime, drawn into an image of its own.
struct Drawn {
    ProgramFixture fixture;
    tk::testing::FakePlatform platform;
    tk::Runtime<EditorApp> runtime;
    tk::Image image;
    unsigned t = 0;

    explicit Drawn(float scale)
        : runtime(platform, fixture.init(), fixture.context(), {900 * scale, 580 * scale}, scale),
          image(int(std::lround(900 * scale)), int(std::lround(580 * scale))) {
        runtime.set_background(theme::BACKGROUND);
    }
    void feed(int samples) {
        for (int i = 0; i < samples; ++i, ++t)
            kestrune::osc_buffer::osc_buffer_push(*fixture.osc, 0.7f * std::sin(0.043f * float(t)));
    }
};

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
    auto frame = [&]() -> std::string {
        cairo_t* a = cairo_create(whole.image.surface());
        whole.runtime.draw(a, whole.image.width(), whole.image.height(), s);
        cairo_destroy(a);
        cairo_t* b = cairo_create(partial.image.surface());
        last_pixels = 0;
        for (const auto& r : partial.runtime.draw_changes(b, partial.image.width(), partial.image.height(), s))
            last_pixels += r.width * r.height;
        cairo_destroy(b);
        return first_difference(whole.image, partial.image);
    };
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
        {"open the browser", [&] {
             click(230, 22);
             EXPECT_TRUE(whole.runtime.state().shell.browser.open);
         }},
        {"audio under the open browser", audio_tick},
        {"only audio: the scope and the widgets that cannot tell", [&] {
             audio_tick();
             EXPECT_EQ(frame(), "");
             // The browser's own elements are unchanged; what repaints is the scope and page
             // widgets without damage reports of their own (the keyboard), a small part.
             EXPECT_LT(last_pixels, whole.image.width() * whole.image.height() / 5);
             audio_tick();
         }},
        {"hover a preset row", [&] { move(500, 260); }},
        {"hover the next row", [&] { move(500, 287); }},
        {"scroll the list", [&] { send(tk::mouse::WheelScrolled{{tk::mouse::ScrollDelta::Unit::Lines, 0, -2}}); }},
        {"audio while scrolled", audio_tick},
        {"leave the window", [&] { send(tk::mouse::CursorLeft{}); }},
        {"step down", [&] { key({N::ArrowDown}); }},
        {"the host applies it", audio_tick},
        {"step down twice more", [&] { key({N::ArrowDown}); audio_tick(); key({N::ArrowDown}); audio_tick(); }},
        {"step far down", [&] { for (int i = 0; i < 18; ++i) { key({N::ArrowDown}); audio_tick(); } }},
        {"step back up", [&] {
             key({N::ArrowUp});
             audio_tick();
             EXPECT_EQ(current_preset(*whole.fixture.params), current_preset(*partial.fixture.params));
             EXPECT_NE(current_preset(*whole.fixture.params), 0) << "the arrows auditioned presets";
         }},
        {"type a search", [&] { key({"l"}, "l"); key({"e"}, "e"); }},
        {"hover a category", [&] { move(80, 100); }},
        {"pick a category", [&] { click(80, 100); }},
        {"back to all", [&] { click(80, 74); }},
        {"a search with no match", [&] {
             click(500, 100);  // the search field
             key({"z"}, "z");
             key({"z"}, "z");
             EXPECT_EQ(whole.runtime.state().shell.browser.filter.search, "lezz");
         }},
        {"audio with no match", audio_tick},
        {"clear the search", [&] { key({N::Backspace}); key({N::Backspace}); key({N::Backspace}); key({N::Backspace}); }},
        {"go back", [&] { key({N::Escape}); }},
        {"copy the preset", [&] { click(449, 22); }},
        {"the status line expires", [&] {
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

INSTANTIATE_TEST_SUITE_P(Scales, EditorDamageRender, ::testing::Values(1.0f, 1.75f),
                         [](const auto& info) { return info.param == 1.0f ? "x1_00" : "x1_75"; });

}  // namespace
}  // namespace quorle::editor
