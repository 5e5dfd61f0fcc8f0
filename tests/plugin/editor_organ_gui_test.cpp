// The Organ page through the real binary in the in-repo CLAP and VST3 hosts on this platform's
// windows (X11 under a private Xvfb, Win32 under Wine), driven with xdotool's commands: a drawbar
// drag reaches the host as begin, sets and end and leaves the parameter at the dragged step; a
// Shift drag moves a tenth as far and leaves the pointer at its press point; a double click and a
// Ctrl-click reset a knob; the wheel steps it; "Perc" enables "Soft"; the speed selector sets
// "Fast".
//
// The controls' places come from laying out the editor's own view at 900 x 580 (the same code
// the plug-in runs), so the clicks follow the layout. Audio blocks run while the loop is
// pumped; in CLAP the editor's gestures arrive as output events of those blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

// The editor's own headers first: the platform's macros (Bool, None, Status, ...), which the
// host headers bring in, would rename names in them.
#include "tests/unit/editor_control_boxes.hpp"
#include "tests/unit/editor_support.hpp"

#include "hosts/clap_editor_fixture.hpp"
#include "hosts/vst3_gui_host.hpp"
#include "quorle_test_paths.hpp"

namespace quorle::test {
namespace {

namespace tk = quorle::toolkit;
using editor::testing::ControlBox;
using editor::testing::nth;

constexpr int kTimeoutMs = kOutcomeDeadlineMs;
// How long a test watches for something that must not happen (ms).
constexpr int kNoChangeWindowMs = 300;
constexpr float kDrawbarTrackInset = 6;     // the slot's top below the drawbar's top
constexpr float kDrawbarTrackReserve = 28;  // the drawbar's height less its slot

// The Organ page's controls at 900 x 580, laid out by the editor's own view code.
std::vector<ControlBox> organ_controls() {
    editor::testing::ProgramFixture f;
    const editor::QuorleGui s = f.make();
    return editor::testing::control_boxes(s, {900, 580});
}

struct Gesture {
    char kind;  // b, s, e
    std::uint32_t id;
    double value = 0;
};

// A drawbar's slot and the height of a step on it.
struct Slot {
    float x, top, length;
    float y_of(int step) const { return top + length * float(step) / 8.0f; }
};
Slot slot_of(const tk::Rect& drawbar) {
    return {drawbar.x + drawbar.width / 2, drawbar.y + kDrawbarTrackInset, drawbar.height - kDrawbarTrackReserve};
}

int ix(float v) { return static_cast<int>(std::lround(v)); }

class EditorOrganClapTest : public ClapEditorTest {
protected:
    void SetUp() override {
        ClapEditorTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        controls_ = organ_controls();
        ASSERT_EQ(controls_.size(), 36u);
    }
    void TearDown() override {
        if (xdotool_installed()) xdotool("keyup shift keyup ctrl mouseup 1");
        ClapEditorTest::TearDown();
    }

    std::uint32_t id(const std::string& name) {
        for (const ClapParamInfo& p : plugin_->params())
            if (p.name == name) return p.id;
        ADD_FAILURE() << "no parameter " << name;
        return 0;
    }
    double value(std::uint32_t param) { return plugin_->param_value(param).value_or(-1); }

    // One audio block and the editor's loop; gestures the block carries out are recorded.
    void step(const ClapEvents& events = {}) {
        const ClapBlock block = plugin_->process(256, events);
        for (const ClapAnyEvent& e : block.out_events) {
            if (e.header.type == abi::kClapEventParamGestureBegin) gestures_.push_back({'b', e.gesture.param_id});
            if (e.header.type == abi::kClapEventParamGestureEnd) gestures_.push_back({'e', e.gesture.param_id});
            if (e.header.type == abi::kClapEventParamValue)
                gestures_.push_back({'s', e.param_value.param_id, e.param_value.value});
        }
        plugin_->run_loop().run_for(10);
    }
    bool pump_until(const std::function<bool()>& done, int ms = kTimeoutMs) {
        return PlatformGuiTest::pump_until([&] { step(); }, done, ms);
    }
    void pump_for(int ms) {
        pump_until([] { return false; }, ms);
    }
    void set_from_host(std::uint32_t param, double v) {
        ClapEvents e;
        e.param_value(0, param, v);
        step(e);
        EXPECT_TRUE(pump_until([&] { return std::abs(value(param) - v) < 1e-6; })) << "the host set " << v;
    }
    // The host has seen the end of the last edit of `param`.
    bool edit_ended(std::uint32_t param) const {
        const auto g = gestures_of(param);
        return !g.empty() && g.back().kind == 'e';
    }
    // The pointer's input reaches the editor in order, so a step waits only where the test needs
    // its outcome. Moves go without --sync where the editor may put the pointer back under
    // xdotool's feet.
    void move_to(float x, float y) { ASSERT_TRUE(xdotool("mousemove " + screen(ix(x), ix(y)))); }
    // Presses on the control of `param` and waits for the edit it begins.
    void press_at(std::uint32_t param, float x, float y) {
        const std::size_t before = gestures_of(param).size();
        ASSERT_TRUE(xdotool("mousemove --sync " + screen(ix(x) + 30, ix(y) + 30) + " mousemove --sync " +
                            screen(ix(x), ix(y)) + " mousedown 1"));
        ASSERT_TRUE(pump_until([&] {
            const auto g = gestures_of(param);
            return g.size() > before && g[before].kind == 'b';
        })) << "the press begins an edit";
    }
    void release() { ASSERT_TRUE(xdotool("mouseup 1")); }
    void click_at(tk::Point p) {
        ASSERT_TRUE(xdotool("mousemove --sync " + screen(ix(p.x) + 30, ix(p.y) + 30) + " mousemove --sync " +
                            screen(ix(p.x), ix(p.y)) + " click 1"));
    }
    static tk::Point centre(const tk::Rect& r) { return {r.x + r.width / 2, r.y + r.height / 2}; }
    // The knob's dial centre (the dial's top half is the widget's top 36 px).
    static tk::Point dial(const tk::Rect& knob) { return {knob.x + knob.width / 2, knob.y + 18}; }

    std::vector<Gesture> gestures_of(std::uint32_t param) const {
        std::vector<Gesture> out;
        for (const Gesture& g : gestures_)
            if (g.id == param) out.push_back(g);
        return out;
    }

    std::vector<ControlBox> controls_;
    std::vector<Gesture> gestures_;
};

TEST_F(EditorOrganClapTest, DraggingAnUpperDrawbarSendsBeginSetsEndAndReachesTheStep) {
    const std::uint32_t bar = id("Upper 16'");
    const Slot slot = slot_of(nth(controls_, "drawbar", 0));
    set_from_host(bar, 0);
    gestures_.clear();
    press_at(bar, slot.x, slot.y_of(0));
    for (int s = 1; s <= 6; ++s) {
        move_to(slot.x, slot.y_of(s));
        ASSERT_TRUE(pump_until([&] { return value(bar) == s; })) << "step " << s << "; now " << value(bar);
    }
    release();
    EXPECT_TRUE(pump_until([&] { return value(bar) == 6 && edit_ended(bar); })) << "now " << value(bar);
    const auto g = gestures_of(bar);
    ASSERT_GE(g.size(), 3u);
    EXPECT_EQ(g.front().kind, 'b');
    EXPECT_EQ(g.back().kind, 'e');
    int sets = 0;
    for (std::size_t i = 1; i + 1 < g.size(); ++i) {
        EXPECT_EQ(g[i].kind, 's');
        ++sets;
    }
    EXPECT_GE(sets, 5) << "a set for each step passed";
    EXPECT_EQ(g[g.size() - 2].value, 6.0);
}

TEST_F(EditorOrganClapTest, ShiftDragMovesATenthAndKeepsThePointerAtItsPressPoint) {
#if defined(_WIN32)
    // The pointer move that follows the editor's warp carries Wine's idea of the modifiers, which
    // it takes from the X server's keyboard, where SendInput's Shift never arrives.
    GTEST_SKIP() << "under Wine a warp's pointer move drops a Shift held with SendInput";
#endif
    const std::uint32_t bar = id("Upper 8'");
    const Slot slot = slot_of(nth(controls_, "drawbar", 2));
    set_from_host(bar, 0);
    ASSERT_TRUE(xdotool("keydown shift"));
    press_at(bar, slot.x, slot.y_of(0));
    const auto pressed = parent().pointer();
    ASSERT_TRUE(pressed);
    // 1.25 slot lengths down make one step in fine mode; a plain drag would reach 8. Each move
    // has ended once the editor has put the pointer back (xdotool returns after the server has
    // moved it), so the next one is measured from the press point again.
    const int moves = static_cast<int>(std::ceil(1.5f * slot.length / 10.0f));
    for (int i = 0; i < moves; ++i) {
        move_to(slot.x, slot.y_of(0) + 10);
        ASSERT_TRUE(pump_until([&] { return parent().pointer() == pressed; })) << "move " << i << " is taken back";
    }
    const auto held = parent().pointer();
    release();
    ASSERT_TRUE(xdotool("keyup shift"));
    EXPECT_TRUE(pump_until([&] { return edit_ended(bar); })) << "the drag ends";
    EXPECT_EQ(value(bar), 1.0);
    ASSERT_TRUE(held);
    EXPECT_EQ(*held, *pressed) << "the pointer stays at its press point";
    const auto after = parent().pointer();
    ASSERT_TRUE(after);
    EXPECT_EQ(*after, *pressed);
}

TEST_F(EditorOrganClapTest, DoubleClickAndCtrlClickResetAKnobAndTheWheelStepsIt) {
    // The host sees Tuning normalized over 415..466 Hz.
    const std::uint32_t tuning = id("Tuning");
    auto hz = [&] { return 415.0 + 51.0 * value(tuning); };
    auto at = [&](double want) { return std::abs(hz() - want) < 1e-2; };
    const tk::Point knob = dial(nth(controls_, "knob", 1));
    ASSERT_TRUE(at(440.0)) << hz();

    set_from_host(tuning, (450.0 - 415.0) / 51.0);
    ASSERT_TRUE(xdotool("mousemove --sync " + screen(ix(knob.x) + 30, ix(knob.y)) + " mousemove --sync " +
                        screen(ix(knob.x), ix(knob.y)) + " click --repeat 2 --delay 80 1"));
    EXPECT_TRUE(pump_until([&] { return at(440.0); })) << "double click; now " << hz();

    set_from_host(tuning, (430.0 - 415.0) / 51.0);
    ASSERT_TRUE(xdotool("keydown ctrl"));
    click_at(knob);
    ASSERT_TRUE(xdotool("keyup ctrl"));
    EXPECT_TRUE(pump_until([&] { return at(440.0) && edit_ended(tuning); })) << "ctrl-click; now " << hz();

    // One notch up is 0.02 of the range: one edit of its own.
    gestures_.clear();
    ASSERT_TRUE(xdotool("click 4"));
    EXPECT_TRUE(pump_until([&] { return at(440.0 + 0.02 * 51.0) && edit_ended(tuning); })) << "wheel up; now " << hz();
    const auto g = gestures_of(tuning);
    ASSERT_EQ(g.size(), 3u);
    EXPECT_EQ(g[0].kind, 'b');
    EXPECT_EQ(g[2].kind, 'e');
    ASSERT_TRUE(xdotool("click 5"));
    EXPECT_TRUE(pump_until([&] { return at(440.0); })) << "wheel down; now " << hz();
}

TEST_F(EditorOrganClapTest, PercEnablesSoftFastAndThird) {
    const std::uint32_t perc = id("Percussion");
    const std::uint32_t soft = id("Percussion Soft");
    const std::uint32_t fast = id("Percussion Fast");
    const std::uint32_t third = id("Percussion Third");
    set_from_host(perc, 0);
    const double soft_was = value(soft), fast_was = value(fast), third_was = value(third);
    for (int i = 1; i <= 3; ++i) click_at(centre(nth(controls_, "tab", i)));
    // The clicks reach the editor in order: once Perc's click has arrived, so have the three
    // before it, and anything they changed has reached the host.
    click_at(centre(nth(controls_, "tab", 0)));
    ASSERT_TRUE(pump_until([&] { return value(perc) == 1.0; }));
    EXPECT_EQ(value(soft), soft_was) << "disabled while Perc is off";
    EXPECT_EQ(value(fast), fast_was);
    EXPECT_EQ(value(third), third_was);

    for (int i = 1; i <= 3; ++i) click_at(centre(nth(controls_, "tab", i)));
    EXPECT_TRUE(pump_until([&] {
        return value(soft) == 1.0 - soft_was && value(fast) == 1.0 - fast_was && value(third) == 1.0 - third_was;
    }));
}

TEST_F(EditorOrganClapTest, ClosingTheWindowMidDragEndsTheEdit) {
    // A knob held down (its cursor hidden) when the host closes the editor: the host still
    // receives the End of the edit the press began.
    const std::uint32_t gain = id("Gain");
    const tk::Point knob = dial(nth(controls_, "knob", 2));
    press_at(gain, knob.x, knob.y);
    move_to(knob.x, knob.y - 20);
    ASSERT_TRUE(pump_until([&] { return gestures_of(gain).back().kind == 's'; })) << "the drag moves the knob";
    EXPECT_EQ(gestures_of(gain).front().kind, 'b');
    plugin_->gui_close();
    EXPECT_TRUE(pump_until([&] { return edit_ended(gain); })) << "the edit ends with the window";
    const auto g = gestures_of(gain);
    EXPECT_EQ(std::count_if(g.begin(), g.end(), [](const Gesture& x) { return x.kind == 'b'; }),
              std::count_if(g.begin(), g.end(), [](const Gesture& x) { return x.kind == 'e'; }));
}

TEST_F(EditorOrganClapTest, TheWindowHiddenMidDragEndsTheEdit) {
    // The host hides the editor while a drawbar is held: the window loses the pointer, which
    // counts as the release.
    const std::uint32_t bar = id("Upper 4'");
    const Slot slot = slot_of(nth(controls_, "drawbar", 3));
    press_at(bar, slot.x, slot.y_of(2));
    const auto* gui = plugin_->extension<abi::clap_plugin_gui>(abi::kClapExtGui);
    ASSERT_NE(gui, nullptr);
    ASSERT_TRUE(gui->hide(plugin_->plugin()));
    EXPECT_TRUE(pump_until([&] { return edit_ended(bar); })) << "the lost pointer ended the drag";
    // Shown again with the button still down, a movement drags nothing.
    ASSERT_TRUE(gui->show(plugin_->plugin()));
    ASSERT_TRUE(pump_until([&] { return editor_painted(parent()); })) << "the editor shows again";
    const double held = value(bar);
    ASSERT_TRUE(xdotool("mousemove --sync " + screen(ix(slot.x), ix(slot.y_of(7)))));
    // Nothing is to happen, so there is no outcome to wait for: the editor gets a while to
    // (wrongly) drag.
    pump_for(kNoChangeWindowMs);
    EXPECT_EQ(value(bar), held);
}

TEST_F(EditorOrganClapTest, TheSpeedSelectorSetsFast) {
    const std::uint32_t speed = id("Rotary Speed");
    set_from_host(speed, 1);  // Slow
    const tk::Rect selector = nth(controls_, "segmented", 0);
    // The third of three segments.
    click_at({selector.x + selector.width * 5.0f / 6.0f, selector.y + selector.height / 2});
    EXPECT_TRUE(pump_until([&] { return value(speed) == 2.0; })) << "now " << value(speed);
}

// The same drawbar drag in the VST3 host: beginEdit, performEdit and endEdit on the handler.
TEST_F(PlatformGuiTest, Vst3HostReceivesADrawbarDragAsBeginPerformEnd) {
    if (!xdotool_installed()) GTEST_SKIP() << "needs xdotool";
    const std::vector<ControlBox> controls = organ_controls();
    std::string error;
    auto module = Vst3Module::load(QUORLE_VST3_BUNDLE_PATH, &error);
    ASSERT_NE(module, nullptr) << error;
    auto plugin = module->create();
    ASSERT_NE(plugin, nullptr);
    auto param_named = [&](const std::string& wanted) -> std::optional<Steinberg::Vst::ParamID> {
        for (const auto& p : plugin->parameters()) {
            std::string name;
            for (int i = 0; i < 128 && p.title[i]; ++i) name += static_cast<char>(p.title[i]);
            if (name == wanted) return p.id;
        }
        return std::nullopt;
    };
    const auto bar = param_named("Upper 4'");
    ASSERT_TRUE(bar);
    plugin->controller()->setParamNormalized(*bar, 0.0);
    Vst3EditorHost editor(*plugin);
    ASSERT_TRUE(editor.open(parent().id(), std::nullopt, &error)) << error;
    // Input goes to the editor once its window shows a frame. From there the pointer's input
    // reaches it in order, so the drag needs no pauses: the test waits once more, for the host to
    // see the whole edit.
    ASSERT_TRUE(editor.run_loop().run_until([&] { return editor_painted(parent()); }, kTimeoutMs))
        << "the editor paints";
    const Slot slot = slot_of(nth(controls, "drawbar", 3));
    std::string moves = "mousemove --sync " + screen(ix(slot.x) + 30, ix(slot.top)) + " mousemove --sync " +
                        screen(ix(slot.x), ix(slot.top)) + " mousedown 1";
    for (int s = 1; s <= 4; ++s) moves += " mousemove --sync " + screen(ix(slot.x), ix(slot.y_of(s)));
    ASSERT_TRUE(xdotool(moves + " mouseup 1"));
    auto edit_ended = [&] {
        const auto& calls = plugin->handler().calls();
        for (auto c = calls.rbegin(); c != calls.rend(); ++c)
            if (c->id == *bar) return c->kind == Vst3ComponentHandler::Kind::End;
        return false;
    };
    EXPECT_TRUE(editor.run_loop().run_until(
        [&] { return plugin->controller()->getParamNormalized(*bar) == 0.5 && edit_ended(); }, kTimeoutMs));
    EXPECT_NEAR(plugin->controller()->getParamNormalized(*bar), 0.5, 1e-6);
    std::vector<Vst3ComponentHandler::Call> calls;
    for (const auto& c : plugin->handler().calls())
        if (c.id == *bar) calls.push_back(c);
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls.front().kind, Vst3ComponentHandler::Kind::Begin);
    EXPECT_EQ(calls.back().kind, Vst3ComponentHandler::Kind::End);
    EXPECT_EQ(calls[calls.size() - 2].kind, Vst3ComponentHandler::Kind::Perform);
    EXPECT_NEAR(calls[calls.size() - 2].value, 0.5, 1e-6);

    // The speed selector through the same host.
    const auto speed = param_named("Rotary Speed");
    ASSERT_TRUE(speed);
    plugin->controller()->setParamNormalized(*speed, 0.5);
    const tk::Rect selector = nth(controls, "segmented", 0);
    const int fx = ix(selector.x + selector.width * 5.0f / 6.0f), fy = ix(selector.y + selector.height / 2);
    ASSERT_TRUE(
        xdotool("mousemove --sync " + screen(fx + 30, fy + 30) + " mousemove --sync " + screen(fx, fy) + " click 1"));
    EXPECT_TRUE(editor.run_loop().run_until([&] { return plugin->controller()->getParamNormalized(*speed) == 1.0; },
                                            kTimeoutMs));
    editor.close();
}

}  // namespace
}  // namespace quorle::test
