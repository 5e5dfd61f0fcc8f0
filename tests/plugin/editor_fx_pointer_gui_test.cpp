// Pointer details of the editor through the real binary in the in-repo CLAP host on this
// platform's windows (X11 under a private Xvfb, Win32 under Wine), driven with xdotool: a knob a
// slot drives shows its slot tip while hovered; a chip dragged out of the window and back is no
// drop; a click that does not move sends no value on any kind of control (knobs, the modulation
// ring, drawbars, sliders, the split handles, every display's handles, the pad) and leaves every
// value and the host's project as they were; Escape or a press elsewhere closes an open
// pick-list menu. Every step waits for its outcome with a deadline.
//
// The places come from laying out the editor's own view at 900 x 580 (the code the plug-in runs).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The editor's own headers first (Xlib's macros would rename names in them).
#include "kestrune/src/params/fx_order.hpp"
#include "kestrune/src/params/fx_pad_targets.hpp"
#include "pallidor/src/displays/delay_taps.hpp"
#include "pallidor/src/displays/eq_curve.hpp"
#include "pallidor/src/displays/filter_display.hpp"
#include "pallidor/src/displays/reverb_echo.hpp"
#include "pallidor/src/displays/rotary_display.hpp"
#include "pallidor/src/modulation/source_grip.hpp"
#include "pallidor/src/modulation/target_area.hpp"
#include "pallidor/src/panels/panel_controls.hpp"
#include "pallidor/src/widgets/drawbar.hpp"
#include "pallidor/src/widgets/slider.hpp"
#include "pallidor/src/widgets/xy_pad.hpp"
#include "pallidor/src/widgets/zone_bar.hpp"
#include "src/editor/split_strip.hpp"
#include "tests/unit/editor_control_boxes.hpp"
#include "tests/unit/editor_support.hpp"
#include "tests/unit/test_environment.hpp"

#include "hosts/clap_editor_fixture.hpp"

namespace quorle::test {
namespace {

namespace tk = quorle::toolkit;
namespace kp = kestrune::params;
namespace md = quorle::pallidor::modulation;
namespace wd = quorle::pallidor::widgets;
namespace dp = quorle::pallidor::displays;
using editor::testing::ControlBox;

constexpr int kTimeoutMs = kOutcomeDeadlineMs;
constexpr tk::Size kWindow{900, 580};

int ix(float v) { return static_cast<int>(std::lround(v)); }
tk::Point centre(const tk::Rect& r) { return {r.x + r.width / 2, r.y + r.height / 2}; }
tk::Point dial(const tk::Rect& knob) { return {knob.x + knob.width / 2, knob.y + 18}; }

// One page of the editor at 900 x 580, laid out by its own view code.
struct Places {
    std::vector<ControlBox> controls;  // drawbar, knob, tab, toggle, segmented
    std::vector<tk::Rect> chips, targets, sliders, pads;
    std::vector<tk::Rect> choice_lists, pad_axis_lists;  // the slot rows' and the models'; the pad's axes
    std::vector<tk::Rect> displays;                      // the shown panel's display with handles
    tk::Rect zone_bar;
    explicit Places(std::uint8_t page, kp::FxKind shown = kp::FxKind::Filter) {
        editor::testing::ProgramFixture f;
        editor::QuorleGui s = f.make();
        s.page = page;
        s.fx_rack.selected = static_cast<std::uint8_t>(shown);
        controls = editor::testing::control_boxes(s, kWindow);
        tk::Element<editor::Message> view = editor::EditorApp::view(s);
        tk::Tree tree = tk::make_tree(view.widget());
        const tk::Node node = view->layout(tree, tk::Limits{{}, kWindow});
        collect(tree, node, {});
    }
    void collect(const tk::Tree& tree, const tk::Node& node, tk::Vector offset) {
        const tk::Rect b = node.bounds.translated(offset);
        using Gesture = pallidor::gestures::ParamGesture;
        if (tree.tag == tk::Tag::of<md::SourceGripState>()) chips.push_back(b);
        if (tree.tag == tk::Tag::of<md::TargetAreaState>()) targets.push_back(b);
        if (tree.tag == tk::Tag::of<wd::SliderState>()) sliders.push_back(b);
        if (tree.tag == tk::Tag::of<wd::XyPadState>()) pads.push_back(b);
        if (tree.tag == tk::Tag::of<wd::ZoneBarState>()) zone_bar = b;
        for (const tk::Tag t :
             {tk::Tag::of<dp::FilterDisplayState>(), tk::Tag::of<dp::EqCurveState>(), tk::Tag::of<dp::DelayTapsState>(),
              tk::Tag::of<dp::ReverbEchoState>(), tk::Tag::of<dp::RotaryDisplayState>()})
            if (tree.tag == t) displays.push_back(b);
        if (tree.tag == tk::Tag::of<tk::PickList<Gesture, std::uint8_t>::MenuState>()) choice_lists.push_back(b);
        if (tree.tag == tk::Tag::of<tk::PickList<Gesture, pallidor::panels::PadChoice>::MenuState>())
            pad_axis_lists.push_back(b);
        if (tree.children.size() == 1 && node.children.size() != 1) return collect(tree.children[0], node, offset);
        if (tree.children.size() != node.children.size()) return;
        for (std::size_t i = 0; i < tree.children.size(); ++i) collect(tree.children[i], node.children[i], {b.x, b.y});
    }
    tk::Rect nth(const std::string& kind, std::size_t n) const { return editor::testing::nth(controls, kind, n); }
    // The rack row at chain position p: right of its on switch, on its name (the strip's "Holds
    // notes" switch comes first).
    tk::Point row_name(std::size_t p) const {
        const tk::Rect t = nth("toggle", p + 1);
        return {t.right() + 30, t.y + t.height / 2};
    }
};

class EditorPointerTest : public ClapEditorTest {
protected:
    EditorPointerTest() : ClapEditorTest(false) {}

    void SetUp() override {
        ClapEditorTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        for (const ClapParamInfo& p : plugin_->params()) infos_.emplace(p.name, p);
        // Both slots free (the defaults drive the rotor).
        set("Mod 1 Dst", 0);
        set("Mod 2 Dst", 0);
    }
    void TearDown() override {
        set_env("SYNTH_PAGE", nullptr);
        if (xdotool_installed()) xdotool("mouseup 1");
        ClapEditorTest::TearDown();
    }

    // Opens the editor on a page and waits for its first frame (an earlier click is lost).
    void open(std::uint8_t page) {
        set_env("SYNTH_PAGE", page == 0 ? "0" : "1");
        open_editor();
    }

    const ClapParamInfo& info(const std::string& name) {
        static const ClapParamInfo none{};
        const auto it = infos_.find(name);
        if (it == infos_.end()) ADD_FAILURE() << "no parameter " << name;
        return it == infos_.end() ? none : it->second;
    }
    double value(const std::string& name) { return plugin_->param_value(info(name).id).value_or(-1); }
    // Sets a parameter as the host does, in the next block.
    void set(const std::string& name, double v) {
        ClapEvents e;
        e.param_value(0, info(name).id, v);
        step(e);
    }
    void step(const ClapEvents& events = {}) {
        const ClapBlock block = plugin_->process(256, events);
        for (const ClapAnyEvent& e : block.out_events) {
            if (e.header.type == abi::kClapEventParamGestureBegin) gestures_.push_back({e.gesture.param_id, 'b'});
            if (e.header.type == abi::kClapEventParamGestureEnd) gestures_.push_back({e.gesture.param_id, 'e'});
            if (e.header.type == abi::kClapEventParamValue) gestures_.push_back({e.param_value.param_id, 's'});
        }
        plugin_->run_loop().run_for(10);
    }
    bool pump_until(const std::function<bool()>& done, int ms = kTimeoutMs) {
        return PlatformGuiTest::pump_until([&] { step(); }, done, ms);
    }
    // Begin, set and end of one parameter as the host saw them, in order.
    std::string gestures(const std::string& name) {
        std::string out;
        for (const auto& [id, kind] : gestures_)
            if (id == info(name).id) out += kind;
        return out;
    }

    unsigned long editor_window() { return parent().children().front(); }
    // The editor's pixels in an area (row by row), read in one request.
    std::vector<std::uint32_t> pixels(const tk::Rect& area) {
        std::vector<std::uint32_t> out;
        const tk::Rect a = area.intersection({0, 0, kWindow.width, kWindow.height});
        parent().count_pixels(editor_window(), ix(a.x), ix(a.y), ix(a.width), ix(a.height), [&](std::uint32_t c) {
            out.push_back(c);
            return true;
        });
        return out;
    }

    // Waits until an area shows the same pixels in a few frames running.
    bool still(const tk::Rect& area) {
        std::vector<std::uint32_t> last;
        int same = 0;
        return pump_until([&] {
            auto now = pixels(area);
            same = now == last ? same + 1 : 0;
            last = std::move(now);
            return same >= 3;
        });
    }
    // Onto a point by way of its neighbour (a move onto the pointer's own spot makes no motion),
    // so that nothing on a longer path is hovered.
    static void move_to(tk::Point p) {
        ASSERT_TRUE(xdotool("mousemove --sync " + screen(ix(p.x) + 1, ix(p.y)) + " mousemove --sync " +
                            screen(ix(p.x), ix(p.y))));
    }
    static void click(tk::Point p) {
        move_to(p);
        ASSERT_TRUE(xdotool("click 1"));
    }

    std::map<std::string, ClapParamInfo> infos_;
    std::vector<std::pair<std::uint32_t, char>> gestures_;
};

TEST_F(EditorPointerTest, HoveringAKnobASlotDrivesShowsItsTipAtOnce) {
    open(1);
    const Places fx(1);
    ASSERT_FALSE(fx.targets.empty());
    const tk::Rect cutoff = fx.targets[0];
    click(fx.row_name(0));  // the Filter's panel
    const tk::Rect knob_face{cutoff.x + cutoff.width / 2 - 18, cutoff.y, 36, 36};
    ASSERT_TRUE(pump_until([&] { return !pixels(knob_face).empty(); }));
    const auto unassigned = pixels(knob_face);
    set("Mod 1 Src", 6);  // Mod wheel
    set("Mod 1 Dst", 3);  // Cutoff
    ASSERT_TRUE(pump_until([&] { return pixels(knob_face) != unassigned; })) << "the knob shows its ring";
    // Above the knob, where the tip goes; below it, where the tip has no business.
    const tk::Rect above{cutoff.x - 40, cutoff.y - 80, cutoff.width + 80, 76};
    const tk::Rect below{cutoff.x - 40, cutoff.bottom() + 2, cutoff.width + 80, kWindow.height - cutoff.bottom() - 2};
    const tk::Point away{fx.row_name(7).x, fx.row_name(7).y + 60};  // the chain card under its rows
    move_to(away);
    const auto plain = pixels(above), under = pixels(below);
    move_to(dial(cutoff));
    EXPECT_TRUE(pump_until([&] { return pixels(above) != plain; })) << "the tip shows above the knob";
    EXPECT_EQ(pixels(below), under) << "the tip keeps to its rows";
    move_to(away);
    EXPECT_TRUE(pump_until([&] { return pixels(above) == plain; })) << "the tip is gone once the pointer left";
}

TEST_F(EditorPointerTest, AChipDraggedOutOfTheWindowAndBackIsNoDrop) {
    open(1);
    const Places fx(1);
    ASSERT_EQ(fx.chips.size(), 3u);
    ASSERT_GE(fx.targets.size(), 2u);
    click(fx.row_name(0));
    const tk::Point chip = centre(fx.chips[0]), cutoff = dial(fx.targets[0]), resonance = dial(fx.targets[1]);
    auto drag = [&](bool out_of_window, tk::Point to) {
        move_to(chip);
        std::string path = "mousedown 1";
        // Along the strip first, then down into the panel: the rack rows stay out of the way.
        if (out_of_window) path += " mousemove " + screen(ix(kWindow.width) + 60, ix(chip.y));
        path += " mousemove " + screen(ix(to.x), ix(chip.y)) + " mousemove " + screen(ix(to.x), ix(to.y)) +
                " mousemove --sync " + screen(ix(to.x) + 1, ix(to.y)) + " mouseup 1";
        ASSERT_TRUE(xdotool(path));
    };
    drag(true, cutoff);
    // A drop that follows is taken: once it has landed, the first drag has been handled too.
    drag(false, resonance);
    ASSERT_TRUE(pump_until([&] { return value("Mod 1 Dst") != 0.0; })) << "the second drop landed";
    EXPECT_EQ(value("Mod 1 Dst"), 4.0) << "slot 1 went to Resonance, not to Cutoff";
    EXPECT_EQ(value("Mod 2 Dst"), 0.0) << "no second slot was taken";
}

// The Delay's echo point taken 3 px left of and 4 px below its centre and dragged 40 px to the
// right: the time goes where the point's own place plus 40 px puts it, and the feedback, whose
// axis the drag never travelled, gets no value.
TEST_F(EditorPointerTest, AHandleDragMovesByThePointersTravelFromThePress) {
    open(1);
    editor::testing::ProgramFixture defaults;
    auto& delay = defaults.params->fx.delay;
    ASSERT_FALSE(kp::synced_delay_time(delay, 120.0f)) << "the echo point shows while the time is free";
    const Places places(1, kp::FxKind::Delay);
    ASSERT_EQ(places.displays.size(), 1u);
    const auto order = kp::read_fx_order(defaults.params->fx);
    std::size_t row = 0;
    while (row < order.size() && order[row] != kp::FxKind::Delay) ++row;
    click(places.row_name(row));
    dp::DelayTaps d;
    d.echo = dp::DelayEchoParams{&delay.time, &delay.fb};
    d.low_cut = &delay.lcut;
    d.high_cut = &delay.hcut;
    d.time_s = delay.time.value();
    d.feedback = delay.fb.value();
    const dp::DelayTapsGeometry g = dp::delay_taps_geometry(d, places.displays[0]);
    const tk::Point echo = dp::delay_taps_handles(d, g).front();
    const tk::Point grip{echo.x - 3, echo.y + 4};
    const double feedback = value(delay.fb.name());
    gestures_.clear();
    move_to(grip);
    std::string path = "mousedown 1";
    for (int dx = 8; dx <= 40; dx += 8) path += " mousemove --sync " + screen(ix(grip.x) + dx, ix(grip.y));
    ASSERT_TRUE(xdotool(path + " mouseup 1"));
    ASSERT_TRUE(pump_until([&] { return gestures(delay.time.name()).find('e') != std::string::npos; }));
    const float want = (echo.x + 40 - g.plot.left) / g.plot.width * g.span_s;
    // The host holds the time as its normalized value.
    const double time = delay.time.plain_of(static_cast<float>(value(delay.time.name())));
    EXPECT_NEAR(time, want, 1e-4 * g.span_s) << "time from the point's place, not the pointer's";
    EXPECT_EQ(gestures(delay.fb.name()), "be") << "the feedback's axis was not travelled";
    EXPECT_EQ(value(delay.fb.name()), feedback);
}

TEST_F(EditorPointerTest, EscapeOrAPressElsewhereClosesAPickListMenu) {
    open(1);
    const Places filter(1, kp::FxKind::Filter), reverb(1, kp::FxKind::Reverb);
    ASSERT_EQ(filter.choice_lists.size(), 4u) << "two slot rows, source and destination";
    ASSERT_FALSE(filter.pad_axis_lists.empty());
    ASSERT_EQ(reverb.choice_lists.size(), 5u) << "the slot rows' lists and the model";
    // A spot that takes a press and shows nothing for it: the chain card under its rows.
    const tk::Point elsewhere{filter.row_name(7).x, filter.row_name(7).y + 60};
    struct Case {
        const char* what;
        std::size_t chain_position;  // of the effect whose panel shows
        tk::Rect field;
        bool escape;  // else a press elsewhere
    };
    const Case cases[] = {
        {"slot source, Escape", 0, filter.choice_lists[0], true},
        {"slot destination, press elsewhere", 0, filter.choice_lists[1], false},
        {"pad axis, Escape", 0, filter.pad_axis_lists[0], true},
        {"pad axis, press elsewhere", 0, filter.pad_axis_lists[0], false},
        {"Reverb model, Escape", 7, reverb.choice_lists[4], true},
        {"Reverb model, press elsewhere", 7, reverb.choice_lists[4], false},
    };
    // The Filter's panel (the Rotary's animates its rotors).
    click(filter.row_name(0));
    ASSERT_TRUE(still(filter.pad_axis_lists[0])) << "the Filter's panel shows";
    std::size_t shown = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const tk::Rect& f = c.field;
        if (c.chain_position != shown) {
            const auto old = pixels(f);
            click(filter.row_name(c.chain_position));
            ASSERT_TRUE(pump_until([&] { return pixels(f) != old; })) << "the panel with the list shows";
            ASSERT_TRUE(still(f));
            shown = c.chain_position;
        }
        // Where the menu opens: the field's column above and below it, the field left out (it
        // shows its own hover).
        auto around = [&] {
            const float top = std::max(50.0f, f.y - 340), bottom = std::min(kWindow.height, f.bottom() + 340);
            std::vector<std::uint32_t> out = pixels({f.x - 4, top, f.width + 8, f.y - 2 - top});
            const auto below = pixels({f.x - 4, f.bottom() + 2, f.width + 8, bottom - f.bottom() - 2});
            out.insert(out.end(), below.begin(), below.end());
            return out;
        };
        ASSERT_TRUE(pump_until([&] { return !around().empty(); }));
        const auto closed = around();
        click(centre(f));
        ASSERT_TRUE(pump_until([&] { return around() != closed; })) << "the menu opened";
        if (c.escape) {
            ASSERT_TRUE(xdotool("key Escape"));
        } else {
            click(elsewhere);
        }
        EXPECT_TRUE(pump_until([&] { return around() == closed; })) << "the menu closed";
        move_to({kWindow.width - 20, kWindow.height - 20});
    }
}

class EditorStillClickTest;

// A press and release on the same spot, on a control that already holds what that spot means,
// gives Begin and End and no value, on every kind of control, and leaves every parameter as it
// was (so the preset is not shown modified) and the host's project clean.
struct StillClick {
    const char* what;
    std::uint8_t page;
    std::function<void(EditorStillClickTest&)> prepare;  // host-side values the spot stands for
    std::function<tk::Point(const Places&)> where;
    std::vector<std::string> params;
    kp::FxKind shown = kp::FxKind::Filter;  // the effect whose panel the FX page shows
    bool shift = false;                     // Shift held over the click
};

class EditorStillClickTest : public EditorPointerTest {
protected:
    void run(const std::vector<StillClick>& cases) {
        for (const StillClick& c : cases) {
            SCOPED_TRACE(c.what);
            if (c.prepare) c.prepare(*this);
            const Places places(c.page, c.shown);
            ASSERT_FALSE(places.controls.empty()) << "the page is laid out";
            if (c.page == 1 && shown_ != c.shown) {
                // The effect's rack row shows its panel; the click below is handled after it.
                click(places.row_name(chain_position(c.shown)));
                shown_ = c.shown;
            }
            const std::map<std::string, double> before = values();
            const int dirty = plugin_->record().state_mark_dirty.load();
            gestures_.clear();
            if (c.shift) ASSERT_TRUE(xdotool("keydown shift"));
            click(c.where(places));
            if (c.shift) ASSERT_TRUE(xdotool("keyup shift"));
            for (const std::string& p : c.params) {
                EXPECT_TRUE(pump_until([&] { return gestures(p).find('e') != std::string::npos; })) << p << " ended";
                EXPECT_EQ(gestures(p), "be") << p;
            }
            EXPECT_EQ(moved_since(before), std::vector<std::string>{}) << "no parameter moved";
            EXPECT_EQ(plugin_->record().state_mark_dirty.load(), dirty) << "the host's project stays clean";
            // Off the control: the next case starts with nothing hovered.
            move_to({kWindow.width - 20, kWindow.height - 20});
        }
    }
    std::map<std::string, double> values() {
        std::map<std::string, double> out;
        for (const auto& [name, p] : infos_) out.emplace(name, value(name));
        return out;
    }
    // The parameters whose values differ from `before`, by name.
    std::vector<std::string> moved_since(const std::map<std::string, double>& before) {
        std::vector<std::string> out;
        for (const auto& [name, v] : values())
            if (const auto it = before.find(name); it == before.end() || it->second != v) out.push_back(name);
        return out;
    }
    static std::size_t chain_position(kp::FxKind k) {
        editor::testing::ProgramFixture defaults;
        const auto order = kp::read_fx_order(defaults.params->fx);
        for (std::size_t p = 0; p < order.size(); ++p)
            if (order[p] == k) return p;
        return 0;
    }
    std::optional<kp::FxKind> shown_;

public:
    void set_lowest(const std::string& name) { set(name, info(name).min); }
    void set_middle(const std::string& name) { set(name, (info(name).min + info(name).max) / 2); }
    using EditorPointerTest::pixels;
    using EditorPointerTest::pump_until;
    using EditorPointerTest::set;
    using EditorPointerTest::still;
};

TEST_F(EditorStillClickTest, FxPageControlsSendNoValue) {
    open(1);
    const Places fx(1);
    click(fx.row_name(0));  // the Filter's panel: Cutoff, Resonance, Mix and its pad
    shown_ = kp::FxKind::Filter;
    editor::testing::ProgramFixture defaults;
    const auto targets = kp::fx_pad_targets(defaults.params->fx, kp::FxKind::Filter);
    const auto [xi, yi] = kp::fx_pad_axes(defaults.params->fx, kp::FxKind::Filter);
    const std::string pad_x = targets[xi].param->name(), pad_y = targets[yi].param->name();
    run({
        {"Cutoff knob", 1, {}, [](const Places& p) { return dial(p.targets[0]); }, {"Filter Cutoff"}},
        {"Resonance knob", 1, {}, [](const Places& p) { return dial(p.targets[1]); }, {"Filter Resonance"}},
        // The Rotary's row (on, so its Mix knob is enabled), seventh in the chain.
        {"rack Mix knob", 1, {}, [](const Places& p) { return dial(p.nth("knob", 6)); }, {"Rotary Mix"}},
        // The slider and the pad jump to the pressed spot: pressed where their value already is.
        {"slot Amount slider at its lowest",
         1,
         [](EditorStillClickTest& t) { t.set_lowest("Mod 1 Amt"); },
         [](const Places& p) {
             const wd::SliderGeometry g = wd::slider_geometry(p.sliders[0], 0.0f);
             return tk::Point{std::floor(g.left), g.line_y};
         },
         {"Mod 1 Amt"}},
        {"XY pad in its lowest corner",
         1,
         [&](EditorStillClickTest& t) {
             t.set_lowest(pad_x);
             t.set_lowest(pad_y);
         },
         [](const Places& p) {
             return tk::Point{p.pads[0].x + 1, p.pads[0].bottom() - 2};
         },
         {pad_x, pad_y}},
        // On the slider's handle the press keeps its offset from the handle: no jump. (In the
        // middle of the track, far from the click before, which would make a double click.)
        {"slot Amount slider on its handle, 4 px right of its centre",
         1,
         [](EditorStillClickTest& t) { t.set_middle("Mod 1 Amt"); },
         [](const Places& p) {
             const wd::SliderGeometry g = wd::slider_geometry(p.sliders[0], 0.5f);
             return tk::Point{g.handle_x + 4, g.line_y};
         },
         {"Mod 1 Amt"}},
        // With Shift the pad does not jump: anywhere on it.
        {"XY pad with Shift held",
         1,
         {},
         [](const Places& p) { return centre(p.pads[0]); },
         {pad_x, pad_y},
         kp::FxKind::Filter,
         true},
        // Last: the Cutoff knob's ring (radius 12 around the dial), once slot 1 drives the Cutoff.
        {"modulation ring",
         1,
         [](EditorStillClickTest& t) {
             const tk::Rect cutoff = Places(1).targets[0];
             const tk::Rect face{cutoff.x + cutoff.width / 2 - 18, cutoff.y, 36, 36};
             ASSERT_TRUE(t.still(face));
             const auto plain = t.pixels(face);
             t.set("Mod 1 Src", 6);  // Mod wheel
             t.set("Mod 1 Dst", 3);  // Cutoff
             ASSERT_TRUE(t.pump_until([&] { return t.pixels(face) != plain; })) << "the ring shows";
         },
         [](const Places& p) {
             return dial(p.targets[0]) + tk::Vector{12, 0};
         },
         {"Mod 1 Amt"}},
    });
}

// Every display's handles, taken off their centres (within the 10 px they answer to), as the
// plug-in starts.
TEST_F(EditorStillClickTest, DisplayHandlesSendNoValue) {
    open(1);
    editor::testing::ProgramFixture defaults;
    auto& fx = defaults.params->fx;
    const tk::Vector off{3, -2};
    auto display = [](const Places& p) {
        EXPECT_EQ(p.displays.size(), 1u) << "the panel shows one display with handles";
        return p.displays.empty() ? tk::Rect{} : p.displays[0];
    };
    auto filter = [&](const Places& p) {
        dp::FilterDisplay d;
        d.cutoff = fx.filter.cutoff.value();
        d.resonance = fx.filter.res.value();
        return dp::filter_handle(d, dp::plot_area(display(p))) + off;
    };
    auto eq = [&](std::size_t handle) {
        return [&fx, off, display, handle](const Places& p) {
            return dp::eq_curve_handles(fx.eq, dp::plot_area(display(p)))[handle] + off;
        };
    };
    const bool synced = kp::synced_delay_time(fx.delay, 120.0f).has_value();
    auto delay = [&, synced](std::size_t handle) {
        return [&fx, off, display, synced, handle](const Places& p) {
            dp::DelayTaps d;
            if (!synced) d.echo = dp::DelayEchoParams{&fx.delay.time, &fx.delay.fb};
            d.low_cut = &fx.delay.lcut;
            d.high_cut = &fx.delay.hcut;
            d.time_s = synced ? *kp::synced_delay_time(fx.delay, 120.0f) : fx.delay.time.value();
            d.feedback = fx.delay.fb.value();
            // Echo point (0), low cut, high cut; while synced there is no echo point.
            const auto h = dp::delay_taps_handles(d, dp::delay_taps_geometry(d, display(p)));
            return h[synced ? handle - 1 : handle] + off;
        };
    };
    auto reverb = [&](const Places& p) {
        dp::ReverbEcho d;
        d.predelay_param = &fx.reverb.pre;
        d.predelay_s = fx.reverb.pre.value();
        return dp::reverb_echo_handle(d, dp::plot_area(display(p))) + off;
    };
    auto rotary = [&](const Places& p) {
        const float distance = fx.rotary.dist.value(), spread = fx.rotary.spread.value();
        const dp::RotaryFrame f = dp::rotary_frame(display(p), distance, spread);
        return dp::rotary_listeners(f, distance, spread)[0] + off;
    };
    std::vector<StillClick> cases = {
        {"Filter handle", 1, {}, filter, {fx.filter.cutoff.name(), fx.filter.res.name()}, kp::FxKind::Filter},
        {"EQ low cut handle", 1, {}, eq(0), {fx.eq.lcut.name()}, kp::FxKind::EQ},
        {"EQ mid handle", 1, {}, eq(2), {fx.eq.mfreq.name(), fx.eq.mgain.name()}, kp::FxKind::EQ},
        {"EQ high shelf handle", 1, {}, eq(3), {fx.eq.hfreq.name(), fx.eq.hgain.name()}, kp::FxKind::EQ},
        {"Delay loop low cut", 1, {}, delay(1), {fx.delay.lcut.name()}, kp::FxKind::Delay},
        {"Delay loop high cut", 1, {}, delay(2), {fx.delay.hcut.name()}, kp::FxKind::Delay},
        {"Reverb pre-delay", 1, {}, reverb, {fx.reverb.pre.name()}, kp::FxKind::Reverb},
        {"Rotary listener", 1, {}, rotary, {fx.rotary.dist.name(), fx.rotary.spread.name()}, kp::FxKind::Rotary},
    };
    if (!synced)
        cases.push_back(
            {"Delay echo point", 1, {}, delay(0), {fx.delay.time.name(), fx.delay.fb.name()}, kp::FxKind::Delay});
    run(cases);
}

TEST_F(EditorStillClickTest, OrganPageDrawbarSendsNoValue) {
    open(0);
    editor::testing::ProgramFixture defaults;
    const std::string bar = defaults.params->upper_drawbars[0].pos.name();
    const double v = value(bar);
    const double share = (v - info(bar).min) / (info(bar).max - info(bar).min);
    run({
        {"upper 16' drawbar on its cap",
         0,
         {},
         [share](const Places& p) {
             const tk::Rect b = p.nth("drawbar", 0);
             return tk::Point{b.x + b.width / 2, wd::drawbar_geometry(b, static_cast<float>(share)).cap_y};
         },
         {bar}},
        // The split handles, off their centres: "Split", and "Lower Split" parked beside it.
        {"Split handle",
         0,
         {},
         [&](const Places& p) {
             const wd::ZoneLayout l = wd::zone_bar_layout_zones(editor::split_strip(*defaults.params), p.zone_bar);
             return tk::Point{l.handles[0].x - 4, p.zone_bar.y + p.zone_bar.height / 2};
         },
         {defaults.params->split.name()}},
        {"Lower Split handle",
         0,
         {},
         [&](const Places& p) {
             const wd::ZoneLayout l = wd::zone_bar_layout_zones(editor::split_strip(*defaults.params), p.zone_bar);
             return tk::Point{l.handles[1].x + 3, p.zone_bar.y + p.zone_bar.height / 2};
         },
         {defaults.params->lsplit.name()}},
    });
}

}  // namespace
}  // namespace quorle::test
