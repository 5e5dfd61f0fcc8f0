// Richer elements: button statuses, tooltip, scrollable, text input, pick list.
#include <gtest/gtest.h>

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
    Harness<Msg> h(tk::container<Msg>(tk::button<Msg>(fixed(20, 10)).on_press("go").style(style)).padding(10), {100, 100});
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
    EXPECT_GT(img.pixel(95, 40).r, 0.0f);                             // the 10 px bar track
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
        s.add(tk::pick_list<Msg, int>(opts, 2, [](int v) { return "pick:" + std::to_string(v); },
                                      [](const int& v) { return "Option " + std::to_string(v); })
                  .width(Length::fixed(120)),
              tk::Placement{tk::Point{10, y}});
        return Harness<Msg>(std::move(s), {200, window_h});
    };
    // Item height: 14 * 1.3 + 10 = 28.2; the menu 5 items + 2 px of border = 143.
    const float menu = 5 * 28.2f + 2;
    struct Case {
        float field_y, window_h, expect_y, expect_h;
    };
    for (const Case& c : {Case{10, 300, 38.2f, menu}, Case{250, 300, 250 - menu, menu}, Case{60, 150, 88.2f, 150 - 88.2f}}) {
        Harness<Msg> h = make(c.field_y, c.window_h);
        h.click(20, c.field_y + 5);
        auto overlay = h.view->overlay(h.tree, tk::Layout(h.node), {});
        ASSERT_NE(overlay, nullptr);
        const tk::Node n = overlay->layout(h.size);
        EXPECT_NEAR(n.bounds.y, c.expect_y, 0.01f);
        EXPECT_NEAR(n.bounds.height, c.expect_h, 0.01f);
    }
    // Choosing an entry publishes its message and closes the menu.
    Harness<Msg> h = make(10, 300);
    h.click(20, 15);
    auto r = h.click(20, 38.2f + 1 + 28.2f * 3 + 5);
    EXPECT_EQ(r.messages, std::vector<Msg>{"pick:3"});
    EXPECT_EQ(h.view->overlay(h.tree, tk::Layout(h.node), {}), nullptr);
}

}  // namespace
