// Offscreen renders of the page body and the card builders: where the browser, the page, the
// split strip and the keyboard land, and which cards carry a header strip.
#include <gtest/gtest.h>

#include "src/editor/layout_helpers.hpp"
#include "src/editor/page_body.hpp"
#include "src/editor/theme.hpp"
#include "tests/unit/editor_support.hpp"
#include "tests/unit/toolkit_support.hpp"
#include "toolkit/toolkit.hpp"

namespace quorle::editor {
namespace {

namespace tk = quorle::toolkit;
namespace sh = quorle::pallidor::shell;

bool near(tk::Color a, tk::Color b, float tol = 3.f / 255) {
    return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
}

// At 900 x 580 the body is inset 3 px; under the page come the split strip (24), the
// keyboard (48) and three gaps of 3.
constexpr int kPageBottom = 580 - 3 - 48 - 3 - 24 - 3;
constexpr int kBrowserBottom = 580 - 3 - 48 - 3;

TEST(EditorPageBody, TheBrowserTakesThePageAndTheStripsPlaceButNotTheKeyboards) {
    testing::ProgramFixture f;
    QuorleGui s = f.make();
    const int probe_x = 450, strip_y = (kPageBottom + kBrowserBottom) / 2 + 1, keyboard_y = 580 - 3 - 24;

    auto closed_view = EditorApp::view(s);
    const tk::Image closed = tk::render_offscreen(closed_view, {900, 580});
    // The Organ page's rotary card (the right column) runs down to the page's foot.
    EXPECT_FALSE(near(closed.pixel(760, kPageBottom - 4), theme::BACKGROUND)) << "the page reaches down to here";
    EXPECT_GT(closed.pixel(probe_x, strip_y).r, closed.pixel(probe_x, strip_y).b + 0.03f) << "the split strip's brown";
    EXPECT_GT(closed.pixel(probe_x, keyboard_y).r, 0.6f) << "a natural key of the keyboard";

    sh::shell_update(s.shell, sh::shell_msg::Browser{sh::browser::Toggle{0}}, 0);
    ASSERT_TRUE(s.shell.browser.open);
    auto open_view = EditorApp::view(s);
    const tk::Image open = tk::render_offscreen(open_view, {900, 580});
    open.write_png(::testing::TempDir() + "editor_browser_open.png");
    EXPECT_FALSE(near(open.pixel(probe_x, strip_y), theme::BACKGROUND)) << "no strip: the browser reaches down";
    EXPECT_TRUE(near(open.pixel(probe_x, kBrowserBottom + 1), theme::BACKGROUND));
    EXPECT_GT(open.pixel(probe_x, keyboard_y).r, 0.6f) << "the keyboard stays";
    // The "Type" card's title strip, 176 wide at the left.
    EXPECT_TRUE(near(open.pixel(150, 52), theme::CARD_HEAD));
    EXPECT_FALSE(near(open.pixel(185, 52), theme::CARD_HEAD)) << "between the cards";
}

TEST(EditorPageBody, AbsentOptionalRowsLeaveNoGap) {
    testing::ProgramFixture f;
    QuorleGui s = f.make();
    auto filled = [](tk::Color c, float height) {
        return tk::Element<Message>(tk::Container<Message>(tk::Space{tk::Length::fill(), tk::Length::fixed(height)})
                                        .width(tk::Length::fill())
                                        .style([c](tk::ContainerStatus st) { return theme::fill_style(c, st); }));
    };
    // A 20 px red header directly over a green page: no row between them.
    PageBodyProps props{filled({1, 0, 0, 1}, 20), filled({0, 1, 0, 1}, 100), std::nullopt, std::nullopt, std::nullopt};
    auto view = page_body(s.shell, std::move(props), 0, to_shell_message);
    const tk::Image img = tk::render_offscreen(view, {900, 580});
    EXPECT_TRUE(near(img.pixel(100, 19), {1, 0, 0, 1}));
    EXPECT_TRUE(near(img.pixel(100, 20), theme::BACKGROUND)) << "one gap of 3";
    EXPECT_TRUE(near(img.pixel(100, 23), {0, 1, 0, 1}));
}

TEST(EditorLayoutHelpers, CardsShowAHeaderStripOnlyWhenTheyHaveOne) {
    auto render = [](tk::Element<int> e) {
        tk::Element<int> boxed =
            tk::Container<int>(std::move(e)).width(tk::Length::fixed(200)).height(tk::Length::fixed(100));
        return tk::render_offscreen(boxed, {200, 100});
    };
    auto body = [] { return tk::Column<int>().push(tk::Space{tk::Length::fixed(50), tk::Length::fixed(30)}); };

    const tk::Image bare = render(card<int>(std::nullopt, std::nullopt, body()));
    EXPECT_FALSE(near(bare.pixel(100, 2), theme::CARD_HEAD)) << "no strip";
    EXPECT_FALSE(near(bare.pixel(100, 21), theme::EDGE, 1.f / 255)) << "no hairline";

    // Without a title the strip is still there, with the hairline under its 21 px.
    const tk::Image untitled = render(titled_card<int>(std::nullopt, std::nullopt, body()));
    EXPECT_TRUE(near(untitled.pixel(100, 2), theme::CARD_HEAD));
    EXPECT_TRUE(near(untitled.pixel(100, 21), theme::EDGE, 1.f / 255));

    const tk::Image titled = render(card<int>(std::string("upper"), std::nullopt, body()));
    EXPECT_TRUE(near(titled.pixel(150, 2), theme::CARD_HEAD));
}

TEST(EditorLayoutHelpers, SectionHeadingRuleRunsToTheEndOfTheRow) {
    tk::Element<int> heading = tk::Container<int>(section_heading<int>("Upper")).width(tk::Length::fixed(300));
    const tk::Image img = tk::render_offscreen(heading, {300, 20});
    // The line may fall between two pixel rows: anything lit over the black counts.
    auto lit_column = [&](int x) {
        for (int y = 0; y < 20; ++y)
            if (img.pixel(x, y).g > 0.04f) return true;
        return false;
    };
    EXPECT_TRUE(lit_column(299)) << "the rule reaches the row's end";
    EXPECT_TRUE(lit_column(200));
}

}  // namespace
}  // namespace quorle::editor

namespace quorle::editor {
namespace {

// The browser in a runtime at a host scale, opened by a click on the preset name.
struct OpenBrowser {
    testing::ProgramFixture f;
    tk::testing::FakePlatform platform;
    float scale;
    tk::Runtime<EditorApp> rt;
    explicit OpenBrowser(float s) : scale(s), rt(platform, f.init(), f.context(), {900 * s, 580 * s}, s) {
        rt.set_background(theme::BACKGROUND);
        click(230, 22);
    }
    void click(float x, float y) {
        rt.handle(tk::mouse::CursorMoved{{x * scale, y * scale}});
        rt.handle(tk::mouse::ButtonPressed{});
        rt.handle(tk::mouse::ButtonReleased{});
        rt.handle(tk::mouse::CursorLeft{});
    }
    void key(tk::keyboard::Key k, std::string text = "") {
        rt.handle(tk::keyboard::KeyPressed{std::move(k), {}, std::move(text)});
    }
    // The first logical y below `from` at x where the card-head colour ends.
    int strip_end(const tk::Image& img, int x, int from) const {
        int y = from;
        while (y < 300 && near(img.pixel(int(x * scale), int(y * scale)), theme::CARD_HEAD)) ++y;
        return y;
    }
};

class EditorBrowserDetails : public ::testing::TestWithParam<float> {};

TEST_P(EditorBrowserDetails, StripsLineUpHintsStayAtTheFootAndTheBarSitsBesideTheRows) {
    const float s = GetParam();
    OpenBrowser b(s);
    ASSERT_TRUE(b.rt.state().shell.browser.open);
    const std::string tag = s == 1.0f ? "1_00" : "1_75";
    const tk::Image listed = b.rt.render_image();
    listed.write_png(::testing::TempDir() + "browser_listed_" + tag + ".png");
    // Both title strips end on the same line (the "Type" strip holds the taller "Clear" chip).
    const int type_end = b.strip_end(listed, 150, 50), presets_end = b.strip_end(listed, 700, 50);
    EXPECT_GT(type_end, 55);
    EXPECT_EQ(type_end, presets_end);

    // No match: the message, and the key hints where they were.
    for (const char* c : {"q", "q", "q"}) b.key({std::string(c)}, c);
    ASSERT_EQ(b.rt.state().shell.browser.filter.search, "qqq");
    const tk::Image empty = b.rt.render_image();
    empty.write_png(::testing::TempDir() + "browser_no_match_" + tag + ".png");
    int differing = 0;
    for (int y = int((kBrowserBottom - 30) * s); y < int((kBrowserBottom - 8) * s); ++y)
        for (int x = int(200 * s); x < int(880 * s); ++x)
            if (!near(listed.pixel(x, y), empty.pixel(x, y), 0)) ++differing;
    EXPECT_EQ(differing, 0) << "the foot of the card, with the key hints, is the same with and without matches";
}

TEST_P(EditorBrowserDetails, ArrowsKeepTheAuditionedRowInView) {
    const float s = GetParam();
    OpenBrowser b(s);
    auto& st = b.rt.state();
    // Step past the end of the visible rows; the host applies each preset at once (the fake
    // gesture channel sets the parameter), and a refresh tick rebuilds the view.
    for (int i = 0; i < 30; ++i) {
        b.key({tk::keyboard::Named::ArrowDown});
        b.rt.tick();
    }
    const std::uint8_t current = current_preset(*b.f.params);
    ASSERT_NE(current, 0);
    ASSERT_TRUE(st.shell.browser.open);
    const tk::Image img = b.rt.render_image();
    img.write_png(::testing::TempDir() + "browser_after_30_steps_" + std::string(s == 1.0f ? "1_00" : "1_75") + ".png");
    // The current row's accent bar (3 px wide at the row's left) is on screen inside the list.
    int accent = 0;
    for (int y = int(120 * s); y < int(500 * s); ++y)
        for (int x = int(200 * s); x < int(240 * s); ++x)
            if (near(img.pixel(x, y), theme::ACCENT, 8.f / 255)) ++accent;
    EXPECT_GT(accent, int(3 * 20 * s)) << "the auditioned row is in view";
}

INSTANTIATE_TEST_SUITE_P(Scales, EditorBrowserDetails, ::testing::Values(1.0f, 1.75f),
                         [](const auto& info) { return info.param == 1.0f ? "x1_00" : "x1_75"; });

}  // namespace
}  // namespace quorle::editor
