// Modulation by drag and drop through the real binary in the in-repo CLAP and VST3 hosts on this
// platform's windows (X11 under a private Xvfb, Win32 under Wine), driven with xdotool's commands:
// the "Mod wheel" chip dragged onto the Filter Cutoff knob gives slot 1 that source and
// destination; the mod wheel (CC 1) then moves the knob's live dot; a click on the chip selects it
// and a click on a knob assigns it; Escape cancels a drag.
//
// The chips' and knobs' places come from laying out the editor's own FX page at 900 x 580.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

// The editor's own headers first (Xlib's macros would rename names in them).
#include "pallidor/src/modulation/source_grip.hpp"
#include "pallidor/src/modulation/target_area.hpp"
#include "tests/unit/editor_control_boxes.hpp"
#include "tests/unit/editor_support.hpp"
#include "tests/unit/test_environment.hpp"

#include "hosts/clap_editor_fixture.hpp"
#include "hosts/vst3_gui_host.hpp"
#include "quorle_test_paths.hpp"

namespace quorle::test {
namespace {

namespace tk = quorle::toolkit;
using editor::testing::ControlBox;
using editor::testing::nth;

constexpr int kTimeoutMs = kOutcomeDeadlineMs;

int ix(float v) { return static_cast<int>(std::lround(v)); }
tk::Point centre(const tk::Rect& r) { return {r.x + r.width / 2, r.y + r.height / 2}; }
tk::Point dial(const tk::Rect& knob) { return {knob.x + knob.width / 2, knob.y + 18}; }

void collect_chips(const tk::Tree& tree, const tk::Node& node, tk::Vector offset, std::vector<tk::Rect>& out,
                   std::vector<tk::Rect>& targets) {
    const tk::Rect b = node.bounds.translated(offset);
    if (tree.tag == tk::Tag::of<pallidor::modulation::SourceGripState>()) out.push_back(b);
    if (tree.tag == tk::Tag::of<pallidor::modulation::TargetAreaState>()) targets.push_back(b);
    if (tree.children.size() != node.children.size()) return;
    for (std::size_t i = 0; i < tree.children.size(); ++i)
        collect_chips(tree.children[i], node.children[i], {b.x, b.y}, out, targets);
}

// The FX page's knobs and source chips (Mod wheel, Pedal, Pedal latch) at 900 x 580.
struct FxPlaces {
    std::vector<ControlBox> controls;
    std::vector<tk::Rect> chips;
    // The Filter's rack row (first in the default order): a click on its name shows its panel.
    tk::Point filter_row() const {
        const tk::Rect t = nth(controls, "toggle", 1);  // after "Holds notes"
        return {t.right() + 30, t.y + t.height / 2};
    }
    // The knobs the overlay decorates, in tree order: the Filter panel's Cutoff, Resonance, Mix.
    std::vector<tk::Rect> targets;
    tk::Rect cutoff() const { return targets.empty() ? tk::Rect{} : targets[0]; }
};
FxPlaces fx_places() {
    editor::testing::ProgramFixture f;
    editor::QuorleGui s = f.make();
    s.page = editor::kFxPage;
    s.fx_rack.selected = 0;  // the Filter's panel
    FxPlaces out;
    out.controls = editor::testing::control_boxes(s, {900, 580});
    tk::Element<editor::Message> view = editor::EditorApp::view(s);
    tk::Tree tree = tk::make_tree(view.widget());
    const tk::Node node = view->layout(tree, tk::Limits{{}, {900, 580}});
    collect_chips(tree, node, {}, out.chips, out.targets);
    return out;
}

// Presses at `from`, moves to `to` in steps and releases there (screen positions from `screen`).
// The editor takes the pointer's input in order, so the steps need no pauses between them.
void drag(const std::function<std::string(int, int)>& screen, tk::Point from, tk::Point to, bool release = true) {
    std::string moves = "mousemove --sync " + screen(ix(from.x) + 20, ix(from.y) + 20) + " mousemove --sync " +
                        screen(ix(from.x), ix(from.y)) + " mousedown 1";
    // Across the strip first, then down into the panel: the rack rows, which show their
    // effect's panel when hovered, stay out of the way.
    for (int i = 1; i <= 4; ++i)
        moves += " mousemove --sync " + screen(ix(from.x + (to.x - from.x) * float(i) / 4.0f), ix(from.y));
    for (int i = 1; i <= 4; ++i)
        moves += " mousemove --sync " + screen(ix(to.x), ix(from.y + (to.y - from.y) * float(i) / 4.0f));
    ASSERT_TRUE(xdotool(release ? moves + " mouseup 1" : moves));
}

class EditorModulationClapTest : public ClapEditorTest {
protected:
    EditorModulationClapTest() : ClapEditorTest(false) {}

    void SetUp() override {
        ClapEditorTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        places_ = fx_places();
        ASSERT_EQ(places_.chips.size(), 3u);
        set_env("SYNTH_PAGE", "1");
        // Both slots free (the defaults drive the rotor).
        ClapEvents e;
        e.param_value(0, id("Mod 1 Dst"), 0).param_value(0, id("Mod 2 Dst"), 0);
        step(e);
        open_editor();
        if (HasFatalFailure()) return;
        const tk::Point row = places_.filter_row();
        ASSERT_TRUE(xdotool("mousemove --sync " + screen(ix(row.x), ix(row.y)) + " click 1"));
    }
    void TearDown() override {
        set_env("SYNTH_PAGE", nullptr);
        if (xdotool_installed()) xdotool("mouseup 1");
        ClapEditorTest::TearDown();
    }
    std::uint32_t id(const std::string& name) {
        for (const ClapParamInfo& p : plugin_->params())
            if (p.name == name) return p.id;
        ADD_FAILURE() << "no parameter " << name;
        return 0;
    }
    double value(const std::string& name) { return plugin_->param_value(id(name)).value_or(-1); }
    void step(const ClapEvents& events = {}) {
        plugin_->process(256, events);
        plugin_->run_loop().run_for(10);
    }
    bool pump_until(const std::function<bool()>& done, int ms = kTimeoutMs) {
        return PlatformGuiTest::pump_until([&] { step(); }, done, ms);
    }
    static std::function<std::string(int, int)> screen_fn() {
        return [](int x, int y) { return screen(x, y); };
    }
    // The dial's pixels, for telling whether its drawing changed.
    std::vector<std::uint32_t> dial_pixels(const tk::Rect& knob) {
        std::vector<std::uint32_t> out;
        const unsigned long window = parent().children().front();
        for (int y = ix(knob.y); y < ix(knob.y) + 36; ++y)
            for (int x = ix(knob.x + knob.width / 2) - 18; x < ix(knob.x + knob.width / 2) + 18; ++x)
                out.push_back(parent().pixel(window, x, y).value_or(0));
        return out;
    }

    FxPlaces places_;
};

TEST_F(EditorModulationClapTest, DraggingModWheelOntoCutoffFillsSlotOneAndCc1MovesTheLiveDot) {
    const tk::Rect cutoff = places_.cutoff();
    drag(screen_fn(), centre(places_.chips[0]), dial(cutoff));
    EXPECT_TRUE(pump_until([&] { return value("Mod 1 Dst") == 3.0; })) << "now " << value("Mod 1 Dst");
    EXPECT_EQ(value("Mod 1 Src"), 6.0) << "Mod wheel";
    EXPECT_NEAR(value("Mod 1 Amt"), 0.75, 1e-6) << "amount 0.5 of -1 .. 1, as the host sees it";
    EXPECT_EQ(value("Mod 2 Dst"), 0.0);

    ASSERT_TRUE(xdotool("mousemove --sync " + screen(600, 400)));  // off the knob: no hover
    const auto before =
        read_when_still([&](auto done) { return pump_until(done); }, [&] { return dial_pixels(cutoff); });
    ASSERT_TRUE(before) << "the dial comes to rest";
    ClapEvents cc;
    cc.midi(0, 0xB0, 1, 127);
    step(cc);
    EXPECT_TRUE(pump_until([&] { return dial_pixels(cutoff) != *before; })) << "the live dot moved";
}

TEST_F(EditorModulationClapTest, AClickSelectsTheSourceAndAClickOnAKnobAssignsIt) {
    ASSERT_GE(places_.targets.size(), 2u);
    const tk::Rect resonance = places_.targets[1];
    ASSERT_TRUE(xdotool("mousemove --sync " + screen(ix(centre(places_.chips[1]).x), ix(centre(places_.chips[1]).y)) +
                        " click 1"));
    // Pedal is selected: a click on the Resonance knob assigns it at 0.5.
    ASSERT_TRUE(xdotool("mousemove --sync " + screen(ix(dial(resonance).x) + 20, ix(dial(resonance).y)) +
                        " mousemove --sync " + screen(ix(dial(resonance).x), ix(dial(resonance).y)) + " click 1"));
    EXPECT_TRUE(pump_until([&] { return value("Mod 1 Dst") == 4.0; })) << "now " << value("Mod 1 Dst");
    EXPECT_EQ(value("Mod 1 Src"), 11.0) << "Pedal";
    EXPECT_NEAR(value("Mod 1 Amt"), 0.75, 1e-6) << "amount 0.5 of -1 .. 1, as the host sees it";
    // A click on the same knob again removes it. It lands a little aside, so that it is a click of
    // its own and not the second of a double click, however soon it follows.
    const int aside = ix(tk::mouse::Click::kDistancePx) + 2;
    ASSERT_TRUE(
        xdotool("mousemove --sync " + screen(ix(dial(resonance).x) + aside, ix(dial(resonance).y)) + " click 1"));
    EXPECT_TRUE(pump_until([&] { return value("Mod 1 Dst") == 0.0; })) << "now " << value("Mod 1 Dst");
}

TEST_F(EditorModulationClapTest, EscapeCancelsADrag) {
    const tk::Rect cutoff = places_.cutoff();
    drag(screen_fn(), centre(places_.chips[0]), dial(cutoff), false);
    // The drag takes the keyboard for its Escape once the editor has seen the press; a key typed
    // before that is still the host's.
    ASSERT_TRUE(pump_until([&] { return parent().child_has_focus(); }));
    ASSERT_TRUE(xdotool("key Escape"));
    ASSERT_TRUE(xdotool("mouseup 1"));
    // The pointer's input reaches the editor in order: once an assignment made after the
    // cancelled drop has arrived, so has the drop, and it took no slot (this one got slot 1).
    ASSERT_GE(places_.targets.size(), 2u);
    const tk::Point pedal = centre(places_.chips[1]), resonance = dial(places_.targets[1]);
    ASSERT_TRUE(xdotool("mousemove --sync " + screen(ix(pedal.x), ix(pedal.y)) + " click 1"));
    ASSERT_TRUE(xdotool("mousemove --sync " + screen(ix(resonance.x) + 20, ix(resonance.y)) + " mousemove --sync " +
                        screen(ix(resonance.x), ix(resonance.y)) + " click 1"));
    ASSERT_TRUE(pump_until([&] { return value("Mod 1 Dst") != 0.0 || value("Mod 2 Dst") != 0.0; }));
    EXPECT_EQ(value("Mod 1 Dst"), 4.0) << "Resonance, in the first slot";
    EXPECT_EQ(value("Mod 1 Src"), 11.0) << "Pedal";
    EXPECT_EQ(value("Mod 2 Dst"), 0.0);
}

// PlatformGuiTest's screen positions, for the VST3 test's free-standing drag.
struct Vst3Screen : PlatformGuiTest {
    static std::string at(int x, int y) { return screen(x, y); }
};

// The same drop in the VST3 host: the slot's parameters reach the edit controller.
TEST_F(PlatformGuiTest, Vst3HostTakesAModulationDrop) {
    if (!xdotool_installed()) GTEST_SKIP() << "needs xdotool";
    const FxPlaces places = fx_places();
    ASSERT_EQ(places.chips.size(), 3u);
    set_env("SYNTH_PAGE", "1");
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
    const auto dst1 = param_named("Mod 1 Dst"), dst2 = param_named("Mod 2 Dst"), src1 = param_named("Mod 1 Src");
    ASSERT_TRUE(dst1 && dst2 && src1);
    plugin->controller()->setParamNormalized(*dst1, 0.0);
    plugin->controller()->setParamNormalized(*dst2, 0.0);
    Vst3EditorHost editor(*plugin);
    ASSERT_TRUE(editor.open(parent().id(), std::nullopt, &error)) << error;
    ASSERT_TRUE(editor.run_loop().run_until([&] { return editor_painted(parent()); }, kTimeoutMs))
        << "the editor paints";
    const tk::Point row = places.filter_row();
    ASSERT_TRUE(xdotool("mousemove --sync " + Vst3Screen::at(ix(row.x), ix(row.y)) + " click 1"));
    drag([](int x, int y) { return Vst3Screen::at(x, y); }, centre(places.chips[0]), dial(places.cutoff()));
    EXPECT_TRUE(editor.run_loop().run_until(
        [&] { return std::abs(plugin->controller()->getParamNormalized(*dst1) - 3.0 / 25.0) < 1e-6; }, kTimeoutMs));
    EXPECT_NEAR(plugin->controller()->getParamNormalized(*src1), 6.0 / 12.0, 1e-6);
    set_env("SYNTH_PAGE", nullptr);
}

}  // namespace
}  // namespace quorle::test
