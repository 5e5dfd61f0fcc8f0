// Runtime: the update loop, event routing and capture order, subscriptions, tasks, platform.
#include <gtest/gtest.h>

#include "toolkit_support.hpp"

namespace tk = quorle::toolkit;

namespace {

// Messages name where they came from, so a test can check their order.
struct RuntimeMsg {
    std::string what;
    bool captured = false;
};

struct Demo {
    using Message = RuntimeMsg;
    struct State {
        std::vector<std::string> log;
        int count = 0;
        bool top_enabled = true;
    };
    struct Init {
        int start = 0;
    };
    struct Context {};

    static State create(Init init, Context) {
        State s;
        s.count = init.start;
        return s;
    }
    static tk::Task<RuntimeMsg> update(State& s, RuntimeMsg m) {
        s.log.push_back(m.what + (m.captured ? "*" : ""));
        if (m.what == "top") {
            ++s.count;
            return tk::Task<RuntimeMsg>::batch(
                {tk::Task<RuntimeMsg>::done({"followup"}), tk::Task<RuntimeMsg>::done({"inner"}).map([](RuntimeMsg x) {
                     return RuntimeMsg{"mapped-" + x.what};
                 })});
        }
        if (m.what == "toggle") s.top_enabled = !s.top_enabled;
        return tk::Task<RuntimeMsg>::none();
    }
    // A 200 x 100 area that publishes "under" on press, with a 50 x 30 button on top at (10, 10).
    static tk::Element<RuntimeMsg> view(const State& s) {
        auto top = tk::button<RuntimeMsg>(tk::Space{tk::Length::fixed(30), tk::Length::fixed(10)}).padding(10);
        auto top_el = s.top_enabled ? std::move(top).on_press({"top"}) : std::move(top);
        tk::Stack<RuntimeMsg> st;
        st.add(
            tk::mouse_area<RuntimeMsg>(tk::Space{tk::Length::fixed(200), tk::Length::fixed(100)}).on_press({"under"}));
        st.add(std::move(top_el), tk::Placement{tk::Point{10, 10}});
        return st;
    }
    static tk::Subscription<RuntimeMsg> subscription(const State&) {
        auto filter = [](const char* name) {
            return [name](const tk::Event& e, tk::Status st) -> std::optional<RuntimeMsg> {
                if (std::holds_alternative<tk::mouse::ButtonPressed>(e))
                    return RuntimeMsg{name, st == tk::Status::Captured};
                return std::nullopt;
            };
        };
        return tk::Subscription<RuntimeMsg>::batch({tk::Subscription<RuntimeMsg>::events(filter("filter1")),
                                                    tk::Subscription<RuntimeMsg>::events(filter("filter2"))});
    }
};
static_assert(tk::App<Demo>);

struct ToolkitRuntime : ::testing::Test {
    tk::testing::FakePlatform platform;
    tk::Runtime<Demo> rt{platform, Demo::Init{5}, Demo::Context{}, {400, 200}, 2.f};

    void click_at(float x, float y) {
        rt.handle(tk::mouse::CursorMoved{{x, y}});
        rt.handle(tk::mouse::ButtonPressed{});
        rt.handle(tk::mouse::ButtonReleased{});
    }
};

TEST_F(ToolkitRuntime, TopLayerCapturesThenFiltersRunInOrderThenTasks) {
    // Physical (40, 40) is logical (20, 20): over the button.
    click_at(40, 40);
    EXPECT_EQ(rt.state().count, 6);
    // Press: the button captures, so the area below sees nothing; the filters follow in batch
    // order and see the capture. Release: the button's message, then its tasks in order.
    EXPECT_EQ(rt.state().log, (std::vector<std::string>{"filter1*", "filter2*", "top", "followup", "mapped-inner"}));
}

TEST_F(ToolkitRuntime, PressBesideTheButtonReachesTheLayerBelow) {
    click_at(300, 150);  // logical (150, 75): only the area
    EXPECT_EQ(rt.state().log, (std::vector<std::string>{"under", "filter1*", "filter2*"}));
}

TEST_F(ToolkitRuntime, DisabledButtonPublishesNothingAndBlocksNothing) {
    rt.handle(tk::mouse::CursorMoved{{300, 150}});
    // A filter-only press outside both: nothing captured.
    rt.handle(tk::mouse::CursorLeft{});
    rt.handle(tk::mouse::ButtonPressed{});
    EXPECT_EQ(rt.state().log, (std::vector<std::string>{"filter1", "filter2"}));
}

TEST_F(ToolkitRuntime, PointerCaptureCursorShapeAndRedraws) {
    tk::Image frame = rt.render_image();
    EXPECT_EQ(frame.width(), 400);  // physical pixels at scale 2
    EXPECT_FALSE(rt.needs_redraw());
    rt.handle(tk::mouse::CursorMoved{{40, 40}});
    ASSERT_FALSE(platform.cursors.empty());
    EXPECT_EQ(platform.cursors.back(), tk::mouse::Interaction::Pointer);  // over an enabled button
    EXPECT_TRUE(rt.needs_redraw());                                       // hover changed
    rt.handle(tk::mouse::ButtonPressed{});
    rt.handle(tk::mouse::ButtonPressed{tk::mouse::Button::Right});
    rt.handle(tk::mouse::ButtonReleased{tk::mouse::Button::Right});
    rt.handle(tk::mouse::ButtonReleased{});
    // Captured once while any button is held.
    EXPECT_EQ(platform.captures, (std::vector<bool>{true, false}));
    rt.handle(tk::mouse::CursorMoved{{300, 150}});
    EXPECT_EQ(platform.cursors.back(), tk::mouse::Interaction::None);
}

TEST_F(ToolkitRuntime, RefreshIsItsOwnEventAndResizeRelaysOut) {
    rt.tick();
    EXPECT_TRUE(rt.state().log.empty());  // no filter answers refresh
    rt.handle(tk::window::Resized{{1000, 600}, 2.f});
    EXPECT_EQ(rt.logical_size(), (tk::Size{500, 300}));
}

// The window reports a size with the scale it has then. A host that changes the scale and the
// size between two frames must not have the size read at the scale of the last frame (a window
// of 2048 x 1280 at scale 4 taken for 8192 x 5120 at scale 1 told the host a wrong size).
TEST(ToolkitRuntimeScale, AResizeIsReadAtTheScaleItCameWithEvenBeforeTheNextFrame) {
    struct Case {
        const char* what;
        float painted_scale;  // the scale of the last frame drawn
        tk::window::Resized report;
        tk::Size logical;
    };
    const Case cases[] = {
        {"same scale", 2.f, {{1000, 600}, 2.f}, {500, 300}},
        {"scale raised since the last frame", 1.f, {{8192, 5120}, 4.f}, {2048, 1280}},
        {"scale lowered since the last frame", 4.f, {{1800, 1160}, 2.f}, {900, 580}},
        {"no usable scale", 2.f, {{1000, 600}, 0.f}, {1000, 600}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tk::testing::FakePlatform platform;
        tk::Runtime<Demo> rt{platform, Demo::Init{}, Demo::Context{}, {400, 200}, c.painted_scale};
        (void)rt.render_image();
        rt.handle(c.report);
        EXPECT_EQ(rt.logical_size(), c.logical);
    }
}

}  // namespace
