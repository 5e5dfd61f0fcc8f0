// Richer elements: button statuses, tooltip, scrollable, text input, pick list.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "toolkit_support.hpp"

namespace tk = quorle::toolkit;
using tk::Length;
using tk::testing::Harness;

namespace {

using Msg = std::string;

tk::Element<Msg> fixed(float w, float h) { return tk::Space{Length::fixed(w), Length::fixed(h)}; }

TEST(ToolkitElements, ButtonStatusFollowsThePointerAndPublishesOnRelease) {
    std::vector<tk::ButtonStatus> seen;
    auto style = [&seen](tk::ButtonStatus s) {
        seen.push_back(s);
        return tk::default_button_style(s);
    };
    Harness<Msg> h(tk::container<Msg>(tk::button<Msg>(fixed(20, 10)).on_press("go").style(style)).padding(10),
                   {100, 100});
    h.move(15, 15);
    auto press = h.press();
    EXPECT_EQ(press.status, tk::Status::Captured);
    EXPECT_TRUE(press.messages.empty());  // published on release
    h.render();
    h.move(90, 90);  // released outside: no message
    EXPECT_TRUE(h.release().messages.empty());
    EXPECT_EQ(h.click(15, 15).messages, std::vector<Msg>{"go"});

    Harness<Msg> off(tk::button<Msg>(fixed(20, 10)).style(style), {100, 100});
    seen.clear();
    EXPECT_TRUE(off.click(5, 5).messages.empty());
    off.render();
    EXPECT_EQ(seen.back(), tk::ButtonStatus::Disabled);
}

TEST(ToolkitElements, TooltipShowsInTheOverlayAndStaysInsideTheWindow) {
    auto tip = tk::tooltip<Msg>(fixed(20, 20), fixed(60, 10), tk::TooltipPosition::Bottom).padding(5);
    tk::Stack<Msg> s;
    s.add(fixed(100, 100));
    s.add(std::move(tip), tk::Placement{tk::Point{75, 85}});
    Harness<Msg> h(std::move(s), {100, 100});
    EXPECT_EQ(h.view->overlay(h.tree, tk::Layout(h.node), {}), nullptr);
    h.move(80, 90);
    auto overlay = h.view->overlay(h.tree, tk::Layout(h.node), {});
    ASSERT_NE(overlay, nullptr);
    const tk::Node n = overlay->layout({100, 100});
    // 70 x 20 with padding; below the anchor would leave the window: clamped in.
    EXPECT_EQ(n.bounds, (tk::Rect{30, 80, 70, 20}));
    EXPECT_FALSE(overlay->is_over(tk::Layout(n), {50, 90}));  // never takes input
}

TEST(ToolkitElements, ScrollableScrollsByLinesAndPixelsAndClips) {
    auto list = tk::column<Msg>();
    for (int i = 0; i < 10; ++i)
        list.add(tk::container<Msg>(fixed(50, 40)).style([i](tk::ContainerStatus) {
            tk::ContainerStyle s;
            s.background = tk::Background{i % 2 ? tk::kWhite : tk::Color::hex(0xFF0000)};
            return s;
        }));
    auto view = tk::column<Msg>(fixed(100, 20), tk::scrollable<Msg>(std::move(list)).height(Length::fixed(100)));
    Harness<Msg> h(std::move(view), {100, 200});
    h.move(20, 50);
    auto wheel = [&](tk::mouse::ScrollDelta d) { return h.send(tk::mouse::WheelScrolled{d}); };
    EXPECT_EQ(wheel({tk::mouse::ScrollDelta::Unit::Lines, 0, -1}).status, tk::Status::Captured);
    const auto& st = h.tree.children[1].state_as<tk::Scrollable<Msg>::ScrollState>();
    EXPECT_FLOAT_EQ(st.offset, tk::kScrollLinePx);
    wheel({tk::mouse::ScrollDelta::Unit::Pixels, 0, -25});
    EXPECT_FLOAT_EQ(st.offset, tk::kScrollLinePx + 25);
    wheel({tk::mouse::ScrollDelta::Unit::Lines, 0, -100});
    EXPECT_FLOAT_EQ(st.offset, 300);  // 400 of content in 100
    wheel({tk::mouse::ScrollDelta::Unit::Lines, 0, 100});
    EXPECT_FLOAT_EQ(st.offset, 0);

    wheel({tk::mouse::ScrollDelta::Unit::Pixels, 0, -10});
    // Rendering goes through a fresh tree (offset 0): the content is clipped to the box.
    tk::Image img = h.render();
    EXPECT_TRUE(tk::testing::near(img.pixel(10, 30), tk::Color::hex(0xFF0000)));
    EXPECT_TRUE(tk::testing::near(img.pixel(10, 130), tk::kBlack));  // below the box: clipped
    EXPECT_TRUE(tk::testing::near(img.pixel(10, 10), tk::kBlack));   // above it
    EXPECT_GT(img.pixel(95, 40).r, 0.0f);                            // the 10 px bar track
}

// A fixed-size box that counts its layouts and draws (by the id it was given).
struct Counted final : tk::Widget<Msg> {
    struct Counts {
        std::vector<int> layouts, draws;
        explicit Counts(std::size_t n) : layouts(n), draws(n) {}
        int laid_out() const {
            return int(std::count_if(layouts.begin(), layouts.end(), [](int c) { return c > 0; }));
        }
        int drawn() const {
            return int(std::count_if(draws.begin(), draws.end(), [](int c) { return c > 0; }));
        }
        void reset() { std::fill(layouts.begin(), layouts.end(), 0), std::fill(draws.begin(), draws.end(), 0); }
    };
    Counted(Counts& c, std::size_t id, float h, float laid_h) : counts(c), id(id), h(h), laid_h(laid_h) {}
    tk::Sizing size() const override { return {Length::fill(), Length::fixed(h)}; }
    tk::Node layout(tk::Tree&, const tk::Limits& l) override {
        ++counts.layouts[id];
        return tk::Node({l.max.width, laid_h});
    }
    void draw(const tk::Tree&, tk::Renderer&, const tk::InheritedStyle&, const tk::Layout&, tk::Cursor,
              const tk::Rect&) const override {
        ++counts.draws[id];
    }
    Counts& counts;
    std::size_t id;
    float h, laid_h;
};

// A scrollable 100 x 100 box over `n` rows of 20 (row i laid out at `laid(i)` high).
tk::Element<Msg> counted_list(Counted::Counts& c, std::size_t n, const std::function<float(std::size_t)>& laid = {}) {
    auto rows = tk::column<Msg>().width(Length::fill());
    for (std::size_t i = 0; i < n; ++i) rows.add(tk::Element<Msg>(Counted(c, i, 20, laid ? laid(i) : 20.f)));
    return tk::scrollable<Msg>(std::move(rows)).height(Length::fixed(100));
}

TEST(ToolkitElements, ScrollableLaysOutAndDrawsOnlyTheRowsInView) {
    Counted::Counts c(200);
    Harness<Msg> h(counted_list(c, 200), {100, 100});
    // In view: rows 0..4, and the one within the cull margin below.
    EXPECT_EQ(c.laid_out(), 6);
    EXPECT_EQ(h.node.children[0].size().height, 4000) << "the content keeps its full height";
    EXPECT_TRUE(h.node.children[0].children[150].skipped);
    EXPECT_EQ(h.node.children[0].children[150].bounds, (tk::Rect{0, 3000, 90, 20})) << "skipped rows keep their place";
    h.render();
    EXPECT_EQ(c.drawn(), 6);

    // Scrolled by the wheel: the rows now in view are laid out and drawn, the others not.
    c.reset();
    h.move(50, 50);
    const auto scrolled = h.send(tk::mouse::WheelScrolled{{tk::mouse::ScrollDelta::Unit::Pixels, 0, -1000}});
    EXPECT_TRUE(scrolled.redraw);
    EXPECT_GT(c.layouts[50], 0);
    EXPECT_EQ(c.layouts[0], 0);
    EXPECT_EQ(c.laid_out(), 7);  // 49 .. 55 with the margins
    const auto& st = h.tree.state_as<tk::Scrollable<Msg>::ScrollState>();
    EXPECT_FLOAT_EQ(st.offset, 1000);
}

TEST(ToolkitElements, ScrollableFallsBackToAFullLayoutForRowsThatDoNotKeepTheirSize) {
    Counted::Counts c(40);
    // Row 2 says 20 but lays out at 35: every row is laid out and placed by its real size.
    Harness<Msg> h(counted_list(c, 40, [](std::size_t i) { return i == 2 ? 35.f : 20.f; }), {100, 100});
    EXPECT_EQ(c.laid_out(), 40);
    EXPECT_EQ(h.node.children[0].children[3].bounds.y, 75);
    EXPECT_FALSE(h.node.children[0].children[30].skipped);
}

TEST(ToolkitElements, ScrollableKeepsAFocusedRowLaidOutAndPutsItsBarBesideTheRows) {
    auto view = [](const std::string& value) {
        auto rows = tk::column<Msg>().width(Length::fill());
        rows.add(tk::text_input<Msg>("", value).on_input([](std::string v) { return v; }).width(Length::fill()));
        for (int i = 0; i < 30; ++i)
            rows.add(tk::button<Msg>(fixed(10, 10)).height(Length::fixed(20)).width(Length::fill()));
        return tk::Element<Msg>(tk::scrollable<Msg>(std::move(rows)).height(Length::fixed(100)));
    };
    Harness<Msg> h(view("a"), {100, 100});
    // Overflowing content is laid out beside the 10 px bar.
    EXPECT_FLOAT_EQ(h.node.children[0].children[1].bounds.width, 100 - tk::kScrollbarWidthPx);
    h.click(30, 5);  // focus the field
    h.move(50, 50);
    h.send(tk::mouse::WheelScrolled{{tk::mouse::ScrollDelta::Unit::Pixels, 0, -300}});
    EXPECT_FALSE(h.node.children[0].children[0].skipped) << "the focused field stays laid out";
    EXPECT_TRUE(h.node.children[0].children[1].skipped);
    // Typing still reaches it while it is out of view.
    EXPECT_EQ(h.send(tk::keyboard::KeyPressed{{"b"}, {}, "b"}).messages, std::vector<Msg>{"ab"});

    // Content that fits takes the whole width and shows no bar.
    auto few = tk::column<Msg>().width(Length::fill());
    few.add(tk::button<Msg>(fixed(10, 10)).height(Length::fixed(20)).width(Length::fill()));
    Harness<Msg> small(tk::scrollable<Msg>(std::move(few)).height(Length::fixed(100)), {100, 100});
    EXPECT_FLOAT_EQ(small.node.children[0].children[0].bounds.width, 100);
}

TEST(ToolkitElements, ScrollableRevealsAChildWhenItsKeyChanges) {
    Counted::Counts c(50);
    auto list = [&](std::size_t index, std::uint64_t key) {
        auto rows = tk::column<Msg>().width(Length::fill());
        for (std::size_t i = 0; i < 50; ++i) rows.add(tk::Element<Msg>(Counted(c, i, 20, 20)));
        return tk::Element<Msg>(tk::scrollable<Msg>(std::move(rows)).height(Length::fixed(100)).reveal(index, key));
    };
    Harness<Msg> h(list(30, 1), {100, 100});
    const auto& st = h.tree.state_as<tk::Scrollable<Msg>::ScrollState>();
    EXPECT_FLOAT_EQ(st.offset, 520) << "row 30 (600..620) ends at the bottom of the box";
    EXPECT_FALSE(h.node.children[0].children[30].skipped);

    // The user scrolls away; rebuilt with the same key, the list stays where the user left it.
    h.move(50, 50);
    h.send(tk::mouse::WheelScrolled{{tk::mouse::ScrollDelta::Unit::Pixels, 0, 200}});
    h.rebuild(list(30, 1));
    EXPECT_FLOAT_EQ(st.offset, 320);
    // A new key above the view scrolls up to it; one already in view scrolls nothing.
    h.rebuild(list(5, 2));
    EXPECT_FLOAT_EQ(st.offset, 100);
    h.rebuild(list(7, 3));
    EXPECT_FLOAT_EQ(st.offset, 100);
    // The last row, and an index past the end (ignored).
    h.rebuild(list(49, 4));
    EXPECT_FLOAT_EQ(st.offset, 900);
    h.rebuild(list(80, 5));
    EXPECT_FLOAT_EQ(st.offset, 900);
}

struct InputApp {
    using Message = Msg;
    struct State {
        std::string value = "organ";
        std::vector<std::string> log;
    };
    struct Init {};
    struct Context {};
    static State create(Init, Context) { return {}; }
    static tk::Task<Msg> update(State& s, Msg m) {
        s.log.push_back(m);
        if (m == "focus") return tk::Task<Msg>::focus({"search"});
        if (m.rfind("input:", 0) == 0) s.value = m.substr(6);
        return tk::Task<Msg>::none();
    }
    static tk::Element<Msg> view(const State& s) {
        return tk::column<Msg>(tk::text_input<Msg>("Search", s.value)
                                   .id({"search"})
                                   .on_input([](std::string v) { return "input:" + v; })
                                   .on_submit("submit")
                                   .width(Length::fixed(200)),
                               tk::button<Msg>(fixed(10, 10)).on_press("focus"));
    }
    static tk::Subscription<Msg> subscription(const State&) { return {}; }
};

TEST(ToolkitElements, TextInputEditsThroughTheAppAndTheClipboard) {
    tk::testing::FakePlatform platform;
    tk::Runtime<InputApp> rt(platform, {}, {}, {300, 100});
    auto key = [&](tk::keyboard::Key k, std::string text = "", std::uint8_t mods = 0) {
        rt.handle(tk::keyboard::KeyPressed{std::move(k), {mods}, std::move(text)});
    };
    using N = tk::keyboard::Named;
    const auto ctrl = tk::keyboard::Modifiers::kCtrl;
    const auto shift = tk::keyboard::Modifiers::kShift;

    key({N::Enter});  // not focused: nothing
    EXPECT_TRUE(rt.state().log.empty());

    // The focus task, through the button below the field (field height 14 * 1.3 + 10).
    rt.handle(tk::mouse::CursorMoved{{5, 30}});
    rt.handle(tk::mouse::ButtonPressed{});
    rt.handle(tk::mouse::ButtonReleased{});
    key({"s"}, "s");  // caret at the end
    EXPECT_EQ(rt.state().value, "organs");
    key({N::Backspace});
    key({N::Home});
    key({N::ArrowRight}, "", shift);
    key({N::ArrowRight}, "", shift);
    key({"c"}, "", ctrl);
    EXPECT_EQ(platform.clipboard, "or");
    key({"x"}, "", ctrl);
    EXPECT_EQ(rt.state().value, "gan");
    platform.clipboard = "drawbar\n";
    key({"a"}, "", ctrl);
    key({"v"}, "", ctrl);
    EXPECT_EQ(rt.state().value, "drawbar");  // the newline is dropped
    platform.clipboard_fails = true;
    key({"v"}, "", ctrl);  // a failed read changes nothing
    EXPECT_EQ(rt.state().value, "drawbar");
    key({N::Enter});
    EXPECT_EQ(rt.state().log.back(), "submit");

    // A press elsewhere unfocuses: typing goes nowhere.
    rt.handle(tk::mouse::CursorMoved{{250, 80}});
    rt.handle(tk::mouse::ButtonPressed{});
    const auto n = rt.state().log.size();
    key({"q"}, "q");
    EXPECT_EQ(rt.state().log.size(), n);
}

TEST(ToolkitElements, PickListMenuOpensBelowFlipsAboveOrScrolls) {
    const std::vector<int> opts{0, 1, 2, 3, 4};
    auto make = [&](float y, float window_h) {
        tk::Stack<Msg> s;
        s.add(fixed(200, window_h));
        s.add(tk::pick_list<Msg, int>(
                  opts, 2, [](int v) { return "pick:" + std::to_string(v); },
                  [](const int& v) { return "Option " + std::to_string(v); })
                  .width(Length::fixed(120)),
              tk::Placement{tk::Point{10, y}});
        return Harness<Msg>(std::move(s), {200, window_h});
    };
    // Item height: 14 * 1.3 + 10 = 28.2; the menu 5 items + 2 px of border = 143.
    const float menu = 5 * 28.2f + 2;
    struct Case {
        const char* what;
        float field_y, window_h, expect_y, expect_h;
    };
    for (const Case& c : {Case{"below", 10, 300, 38.2f, menu}, Case{"flipped above", 250, 300, 250 - menu, menu},
                          Case{"up over the field, whole", 60, 150, 150 - menu, menu},
                          Case{"the larger side, below", 50, 130, 78.2f, 130 - 78.2f},
                          Case{"the larger side, above", 70, 130, 0, 70}}) {
        Harness<Msg> h = make(c.field_y, c.window_h);
        h.click(20, c.field_y + 5);
        auto overlay = h.view->overlay(h.tree, tk::Layout(h.node), {});
        ASSERT_NE(overlay, nullptr);
        const tk::Node n = overlay->layout(h.size);
        EXPECT_NEAR(n.bounds.y, c.expect_y, 0.01f) << c.what;
        EXPECT_NEAR(n.bounds.height, c.expect_h, 0.01f) << c.what;
    }
    // Choosing an entry publishes its message and closes the menu.
    Harness<Msg> h = make(10, 300);
    h.click(20, 15);
    auto r = h.click(20, 38.2f + 1 + 28.2f * 3 + 5);
    EXPECT_EQ(r.messages, std::vector<Msg>{"pick:3"});
    EXPECT_EQ(h.view->overlay(h.tree, tk::Layout(h.node), {}), nullptr);
}

// A menu too tall for the window shows a bar along its right edge only while it scrolls; the
// wheel or a drag of the bar's thumb brings the last entry into view, and a press on it picks
// it.
TEST(ToolkitElements, PickListMenuThatScrollsShowsItsBarAndReachesItsLastEntry) {
    std::vector<int> opts(12);
    for (int i = 0; i < 12; ++i) opts[std::size_t(i)] = i;
    auto make = [&](float window_h) {
        tk::Stack<Msg> s;
        s.add(fixed(200, window_h));
        s.add(tk::pick_list<Msg, int>(
                  opts, 0, [](int v) { return "pick:" + std::to_string(v); },
                  [](const int& v) { return "Option " + std::to_string(v); })
                  .width(Length::fixed(120)),
              tk::Placement{tk::Point{10, 10}});
        return Harness<Msg>(std::move(s), {200, window_h});
    };
    // The bar's thumb: the brightest pixel in the column 5 px in from the menu's right edge.
    auto thumb_level = [](const tk::Image& img, float x, float top, float bottom) {
        float best = 0;
        for (int y = int(top); y < int(bottom); ++y) best = std::max(best, img.pixel(int(x), y).r);
        return best;
    };
    const float item = 28.2f;
    {  // 12 entries (340.4 px) fit below the field in 400 px: no bar.
        Harness<Msg> h = make(400);
        h.click(20, 15);
        const tk::Image img = h.render_current();
        EXPECT_LT(thumb_level(img, 10 + 120 - 6, 40, 370), 0.15f) << "no bar while everything is in view";
    }
    Harness<Msg> h = make(200);  // 161.8 px below the field
    h.click(20, 15);
    const float menu_top = 38.2f, menu_bottom = 200;
    const float bar_x = 10 + 120 - 6;
    EXPECT_GT(thumb_level(h.render_current(), bar_x, menu_top, menu_top + 40), 0.15f) << "the thumb at the top";
    EXPECT_LT(thumb_level(h.render_current(), bar_x, menu_bottom - 40, menu_bottom), 0.15f);
    // Drag the thumb to the bottom.
    h.move(bar_x, menu_top + 10);
    h.press();
    h.move(bar_x, menu_bottom + 100);
    h.release();
    EXPECT_NE(h.view->overlay(h.tree, tk::Layout(h.node), {}), nullptr) << "a drag on the bar keeps the menu open";
    EXPECT_GT(thumb_level(h.render_current(), bar_x, menu_bottom - 40, menu_bottom), 0.15f)
        << "the thumb at the bottom";
    // The last entry now ends at the menu's bottom edge: a press on it (left of the bar) picks it.
    auto r = h.click(30, menu_bottom - 1 - item / 2);
    EXPECT_EQ(r.messages, std::vector<Msg>{"pick:11"});
    // The wheel scrolls the same way.
    Harness<Msg> w = make(200);
    w.click(20, 15);
    w.move(30, 100);
    w.send(tk::mouse::WheelScrolled{{tk::mouse::ScrollDelta::Unit::Lines, 0, -10}});
    EXPECT_EQ(w.click(30, menu_bottom - 1 - item / 2).messages, std::vector<Msg>{"pick:11"});
}

// An open menu closes on Escape (which it takes), on a press anywhere else (which goes on to its
// target, even a layer above the field that takes it first) and on a second press on its field;
// other keys leave it open.
TEST(ToolkitElements, PickListMenuClosesOnEscapeAndOnAPressElsewhere) {
    using tk::keyboard::Named;
    auto make = [] {
        tk::Stack<Msg> s;
        s.add(fixed(300, 300));
        s.add(tk::pick_list<Msg, int>(
                  {0, 1, 2}, 1, [](int v) { return "pick:" + std::to_string(v); },
                  [](const int& v) { return "Option " + std::to_string(v); })
                  .width(Length::fixed(120)),
              tk::Placement{tk::Point{10, 10}});
        // A layer above, away from the menu: it takes its presses before the list sees them.
        s.add(tk::button<Msg>(fixed(40, 20)).on_press("above"), tk::Placement{tk::Point{200, 250}});
        return Harness<Msg>(std::move(s), {300, 300});
    };
    struct Case {
        const char* what;
        std::function<Harness<Msg>::Result(Harness<Msg>&)> act;
        bool open_after;
        std::vector<Msg> messages;
        bool captured;
    };
    auto key = [](tk::keyboard::Key k) { return tk::keyboard::KeyPressed{std::move(k), {}, {}}; };
    const Case cases[] = {
        {"Escape", [&](Harness<Msg>& h) { return h.send(key(tk::keyboard::Key{Named::Escape})); }, false, {}, true},
        {"another key",
         [&](Harness<Msg>& h) { return h.send(key(tk::keyboard::Key{Named::ArrowDown})); },
         true,
         {},
         false},
        {"a press on an empty spot", [](Harness<Msg>& h) { return h.click(250, 150); }, false, {}, false},
        {"a press on a layer above", [](Harness<Msg>& h) { return h.click(210, 255); }, false, {"above"}, true},
        {"a second press on the field", [](Harness<Msg>& h) { return h.click(20, 15); }, false, {}, true},
    };
    for (const Case& c : cases) {
        Harness<Msg> h = make();
        h.click(20, 15);
        ASSERT_NE(h.view->overlay(h.tree, tk::Layout(h.node), {}), nullptr) << c.what << ": opened";
        const auto r = c.act(h);
        EXPECT_EQ(h.view->overlay(h.tree, tk::Layout(h.node), {}) != nullptr, c.open_after) << c.what;
        EXPECT_EQ(r.messages, c.messages) << c.what;
        EXPECT_EQ(r.status == tk::Status::Captured, c.captured) << c.what;
    }
}

}  // namespace
