// The FX page through the real binary in the in-repo CLAP and VST3 hosts on this platform's windows
// (X11 under a private Xvfb, Win32 under Wine), driven with xdotool's commands: the FX tab opens
// the page; a rack row's switch turns an effect on; a drag of the Reverb row's grip onto the Rotary
// row reaches the host as the FX Slot edits and changes the chain order; the Delay row opens the
// Delay panel, whose loop-filter handle drags its parameter; the XY pad moves both of its target
// parameters.
//
// The controls' places come from laying out the editor's own view at 900 x 580 (the same code
// the plug-in runs), so the clicks follow the layout.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The editor's own headers first: Xlib's macros, which the host headers bring in, would rename
// names in them.
#include "kestrune/src/params/fx_order.hpp"
#include "kestrune/src/params/fx_pad_targets.hpp"
#include "pallidor/src/displays/delay_taps.hpp"
#include "pallidor/src/displays/display_palette.hpp"
#include "pallidor/src/panels/panel_controls.hpp"
#include "pallidor/src/widgets/xy_pad.hpp"
#include "tests/unit/editor_control_boxes.hpp"
#include "tests/unit/editor_support.hpp"

#include "hosts/clap_host.hpp"
#include "hosts/gui_test_fixture.hpp"
#include "hosts/vst3_gui_host.hpp"
#include "quorle_test_paths.hpp"

namespace quorle::test {
namespace {

namespace tk = quorle::toolkit;
namespace kp = kestrune::params;
namespace dp = quorle::pallidor::displays;
using editor::testing::ControlBox;

constexpr int kFxTabCentreX = 731, kHeaderCentreY = 22;
// How long an action may take to show its outcome: generous, since CI may run on two loaded
// cores or in the sanitizer build; a passing run waits only as long as the editor needs.
constexpr int kTimeoutMs = kOutcomeDeadlineMs;

int ix(float v) { return static_cast<int>(std::lround(v)); }
tk::Point centre(const tk::Rect& r) { return {r.x + r.width / 2, r.y + r.height / 2}; }

// The FX page at 900 x 580 with one effect shown: its controls, pad and display, laid out by
// the editor's own view code, and the parameters it starts from (the plug-in's defaults).
struct FxLayout {
    editor::testing::ProgramFixture f;
    std::vector<ControlBox> boxes;
    explicit FxLayout(kp::FxKind shown) {
        editor::QuorleGui s = f.make();
        s.page = 1;
        s.fx_rack.selected = static_cast<std::uint8_t>(shown);
        tk::Element<editor::Message> view = editor::EditorApp::view(s);
        tk::Tree tree = tk::make_tree(view.widget());
        const tk::Node node = view->layout(tree, tk::Limits{{}, {900, 580}});
        editor::testing::collect_controls(tree, node, {}, boxes);
        collect(tree, node, {});
    }
    void collect(const tk::Tree& tree, const tk::Node& node, tk::Vector offset) {
        const tk::Rect b = node.bounds.translated(offset);
        if (tree.tag == tk::Tag::of<pallidor::widgets::XyPadState>()) boxes.push_back({"pad", b});
        if (tree.tag == tk::Tag::of<dp::DelayTapsState>()) boxes.push_back({"display", b});
        if (tree.children.size() == 1 && node.children.size() != 1) return collect(tree.children[0], node, offset);
        if (tree.children.size() != node.children.size()) return;
        for (std::size_t i = 0; i < tree.children.size(); ++i) collect(tree.children[i], node.children[i], {b.x, b.y});
    }
    tk::Rect nth(const std::string& kind, std::size_t n) const { return editor::testing::nth(boxes, kind, n); }
    // Rack row p: its on switch (after the modulation strip's "Holds notes", the rows' switches
    // come first, in chain order).
    tk::Rect row_switch(std::size_t p) const { return nth("toggle", p + 1); }
    // The grip sits left of the switch.
    tk::Point grip(std::size_t p) const {
        const tk::Rect t = row_switch(p);
        return {t.x - 10, t.y + t.height / 2};
    }
    // The effect name, right of the switch.
    tk::Point name(std::size_t p) const {
        const tk::Rect t = row_switch(p);
        return {t.right() + 30, t.y + t.height / 2};
    }
    std::size_t position_of(kp::FxKind k) const {
        const auto order = kp::read_fx_order(f.params->fx);
        for (std::size_t p = 0; p < order.size(); ++p)
            if (order[p] == k) return p;
        return 0;
    }
};

// What a test needs of either host.
struct HostDriver {
    // Runs audio blocks and the editor's loop until `done` holds or `ms` pass; the last answer.
    std::function<bool(const std::function<bool()>& done, int ms)> pump_until;
    std::function<double(const std::string&)> plain;  // the parameter's plain value
    std::function<void(const std::string&, double)> set_plain;
    std::function<std::vector<char>(const std::string&)> gestures;  // b, s, e in order
    std::function<void()> clear_gestures;
};

// Clicks go to the editor only once its child window shows a frame: on a loaded machine (or in
// the sanitizer build) the first frame can take seconds, and an earlier click would be lost.
bool wait_for_first_frame(const PlatformParentWindow& parent, HostDriver& host) {
    return host.pump_until([&] { return editor_painted(parent); }, kTimeoutMs);
}

class FxPageScript {
public:
    FxPageScript(std::function<std::string(int, int)> screen, HostDriver& h) : screen_(std::move(screen)), h_(h) {}

    // The editor takes its input in the order it was sent and handles each event against the
    // view the events before it left, so an action needs no pause before the next one: the script
    // waits only where it checks an outcome, until that outcome shows or the deadline passes.
    void click(tk::Point p) {
        ASSERT_TRUE(xdotool("mousemove --sync " + screen_(ix(p.x) + 30, ix(p.y) + 30) + " mousemove --sync " +
                            screen_(ix(p.x), ix(p.y)) + " click 1"));
    }
    void drag(tk::Point from, tk::Point to, int steps = 6) {
        std::string moves = "mousemove --sync " + screen_(ix(from.x) + 30, ix(from.y) + 30) + " mousemove --sync " +
                            screen_(ix(from.x), ix(from.y)) + " mousedown 1";
        for (int i = 1; i <= steps; ++i) {
            const float t = float(i) / float(steps);
            moves += " mousemove --sync " + screen_(ix(from.x + (to.x - from.x) * t), ix(from.y + (to.y - from.y) * t));
        }
        ASSERT_TRUE(xdotool(moves + " mouseup 1"));
    }
    // Waits until `done` holds; false (with the reason in the test's output) when it never does.
    bool outcome(const std::function<bool()>& done, const std::string& what) {
        const bool ok = h_.pump_until(done, kTimeoutMs);
        EXPECT_TRUE(ok) << what << ": no outcome within " << kTimeoutMs << " ms";
        return ok;
    }
    // The host saw one finished edit: a begin, at least one value and an end.
    bool edit_ended(const std::string& param) {
        const std::vector<char> g = h_.gestures(param);
        return g.size() >= 3 && g.back() == 'e';
    }
    static void expect_one_edit(const std::vector<char>& g, const std::string& what) {
        ASSERT_GE(g.size(), 3u) << what;
        EXPECT_EQ(g.front(), 'b') << what;
        EXPECT_EQ(g.back(), 'e') << what;
    }

    void run() {
        // The FX tab.
        click({kFxTabCentreX, kHeaderCentreY});

        // A rack row's switch turns its effect on.
        {
            const FxLayout l(kp::FxKind::Rotary);
            h_.set_plain("Flanger On", 0);
            h_.clear_gestures();
            click(centre(l.row_switch(l.position_of(kp::FxKind::Flanger))));
            outcome([&] { return h_.plain("Flanger On") == 1.0 && edit_ended("Flanger On"); }, "Flanger On");
            EXPECT_EQ(h_.plain("Flanger On"), 1.0) << "the row's switch turned the Flanger on";
            expect_one_edit(h_.gestures("Flanger On"), "Flanger On");
        }

        // The Reverb row dragged above the Rotary row.
        {
            const FxLayout l(kp::FxKind::Rotary);
            const auto before = kp::read_fx_order(l.f.params->fx);
            const std::size_t reverb = l.position_of(kp::FxKind::Reverb), rotary = l.position_of(kp::FxKind::Rotary);
            ASSERT_NE(reverb, rotary);
            h_.clear_gestures();
            drag(l.grip(reverb), l.name(rotary), 8);
            std::vector<kp::FxKind> want(before.begin(), before.end());
            want.erase(want.begin() + static_cast<std::ptrdiff_t>(reverb));
            want.insert(want.begin() + static_cast<std::ptrdiff_t>(rotary), kp::FxKind::Reverb);
            outcome(
                [&] {
                    for (std::size_t p = 0; p < 8; ++p) {
                        const std::string slot = "FX Slot " + std::to_string(p + 1);
                        if (h_.plain(slot) != double(static_cast<int>(want[p]) + 1) || !edit_ended(slot)) return false;
                    }
                    return true;
                },
                "the Reverb row moved to the Rotary's place");
            for (std::size_t p = 0; p < 8; ++p) {
                const std::string slot = "FX Slot " + std::to_string(p + 1);
                EXPECT_EQ(h_.plain(slot), double(static_cast<int>(want[p]) + 1)) << slot;
                expect_one_edit(h_.gestures(slot), slot);
            }
        }

        // The Delay panel, and its loop filter's low-cut handle dragged sideways.
        {
            const FxLayout rack(kp::FxKind::Rotary);
            click(rack.name(rack.position_of(kp::FxKind::Delay)));
            const FxLayout l(kp::FxKind::Delay);
            const tk::Rect display = l.nth("display", 0);
            ASSERT_GT(display.width, 0) << "the Delay panel shows its display";
            dp::DelayTaps d;
            auto& fx = l.f.params->fx;
            const std::optional<float> synced = kp::synced_delay_time(fx.delay, 120.0f);
            if (!synced) d.echo = dp::DelayEchoParams{&fx.delay.time, &fx.delay.fb};
            d.low_cut = &fx.delay.lcut;
            d.high_cut = &fx.delay.hcut;
            d.time_s = synced ? *synced : fx.delay.time.value();
            d.feedback = fx.delay.fb.value();
            const auto handles = dp::delay_taps_handles(d, dp::delay_taps_geometry(d, display));
            const tk::Point low_cut = handles[d.echo ? 1 : 0];
            const double before = h_.plain("Delay Low Cut");
            h_.clear_gestures();
            drag(low_cut, {low_cut.x + 60, low_cut.y});
            outcome([&] { return h_.plain("Delay Low Cut") > before + 1.0 && edit_ended("Delay Low Cut"); },
                    "Delay Low Cut");
            EXPECT_GT(h_.plain("Delay Low Cut"), before + 1.0) << "the handle raised the low cut";
            expect_one_edit(h_.gestures("Delay Low Cut"), "Delay Low Cut");

            // The pad: both targets follow the handle.
            const tk::Rect pad = l.nth("pad", 0);
            ASSERT_GT(pad.width, 40);
            const auto targets = kp::fx_pad_targets(fx, kp::FxKind::Delay);
            const auto axes = kp::fx_pad_axes(fx, kp::FxKind::Delay);
            const std::size_t xi = axes.first, yi = axes.second;
            const std::string xname = targets[xi].param->name(), yname = targets[yi].param->name();
            const tk::Rect plot = pallidor::widgets::xy_pad_plot(pad);
            const double x0 = h_.plain(xname), y0 = h_.plain(yname);
            h_.clear_gestures();
            drag({plot.x + plot.width * 0.3f, plot.y + plot.height * 0.7f},
                 {plot.x + plot.width * 0.8f, plot.y + plot.height * 0.2f});
            outcome(
                [&] {
                    return std::abs(targets[xi].param->normalized_of(h_.plain(xname)) - 0.8) < 0.03 &&
                           std::abs(targets[yi].param->normalized_of(h_.plain(yname)) - 0.8) < 0.03 &&
                           edit_ended(xname) && edit_ended(yname);
                },
                "the pad's two targets");
            const double x1 = h_.plain(xname), y1 = h_.plain(yname);
            EXPECT_NE(x1, x0) << xname;
            EXPECT_NE(y1, y0) << yname;
            EXPECT_NEAR(targets[xi].param->normalized_of(x1), 0.8, 0.03) << xname;
            EXPECT_NEAR(targets[yi].param->normalized_of(y1), 0.8, 0.03) << yname;
            expect_one_edit(h_.gestures(xname), xname);
            expect_one_edit(h_.gestures(yname), yname);
        }
    }

private:
    std::function<std::string(int, int)> screen_;
    HostDriver& h_;
};

class EditorFxClapTest : public PlatformGuiTest {};

TEST_F(EditorFxClapTest, RackRowsReorderPanelDisplayAndPad) {
    if (!xdotool_installed()) GTEST_SKIP() << "the FX page tests drive the pointer with xdotool";
    std::string error;
    auto library = ClapLibrary::open(QUORLE_CLAP_PATH, &error);
    ASSERT_NE(library, nullptr) << error;
    auto plugin = ClapInstance::create(*library);
    ASSERT_NE(plugin, nullptr);
    ASSERT_TRUE(plugin->activate(48000.0, 1, 512));
    ASSERT_TRUE(plugin->start_processing());
    ASSERT_TRUE(plugin->gui_open(parent().id(), 1.0, &error)) << error;

    std::map<std::string, std::uint32_t> ids;
    std::map<std::string, bool> normalized;  // the host sees the parameter's 0..1 value
    for (const ClapParamInfo& p : plugin->params()) {
        ids.emplace(p.name, p.id);
        normalized.emplace(p.name, p.min == 0.0 && p.max == 1.0);
    }
    // The editor's own parameter tree turns a normalized value into the plain one.
    editor::testing::ProgramFixture names;
    std::map<std::string, const bridge::params::Param*> tree;
    for (const auto& entry : names.params->list_parameters())
        tree.emplace(entry.param.param->name(), entry.param.param);
    std::vector<std::pair<std::uint32_t, char>> gestures;
    ClapEvents pending;
    auto step = [&] {
        const ClapBlock block = plugin->process(256, pending);
        pending = {};
        for (const ClapAnyEvent& e : block.out_events) {
            if (e.header.type == abi::kClapEventParamGestureBegin) gestures.push_back({e.gesture.param_id, 'b'});
            if (e.header.type == abi::kClapEventParamGestureEnd) gestures.push_back({e.gesture.param_id, 'e'});
            if (e.header.type == abi::kClapEventParamValue) gestures.push_back({e.param_value.param_id, 's'});
        }
        plugin->run_loop().run_for(10);
    };
    auto id = [&](const std::string& name) {
        const auto it = ids.find(name);
        EXPECT_NE(it, ids.end()) << name;
        return it == ids.end() ? 0u : it->second;
    };
    HostDriver host;
    host.pump_until = [&](const std::function<bool()>& done, int ms) {
        return PlatformGuiTest::pump_until(step, done, ms);
    };
    host.plain = [&](const std::string& n) -> double {
        const double v = plugin->param_value(id(n)).value_or(-1.0);
        const auto t = tree.find(n);
        return normalized[n] && t != tree.end() ? t->second->plain_of(static_cast<float>(v)) : v;
    };
    host.set_plain = [&](const std::string& n, double v) {
        const auto t = tree.find(n);
        pending.param_value(0, id(n), normalized[n] && t != tree.end() ? t->second->normalized_of(v) : v);
        EXPECT_TRUE(host.pump_until([&] { return std::abs(host.plain(n) - v) < 1e-6; }, kTimeoutMs))
            << n << " set to " << v;
    };
    host.gestures = [&](const std::string& n) {
        std::vector<char> out;
        for (const auto& [gid, k] : gestures)
            if (gid == id(n)) out.push_back(k);
        return out;
    };
    host.clear_gestures = [&] { gestures.clear(); };
    ASSERT_TRUE(wait_for_first_frame(parent(), host));

    FxPageScript script([](int x, int y) { return screen(x, y); }, host);
    script.run();

    plugin->gui_close();
    plugin->stop_processing();
    xdotool("mouseup 1");
}

TEST_F(PlatformGuiTest, Vst3HostRackRowsReorderPanelDisplayAndPad) {
    if (!xdotool_installed()) GTEST_SKIP() << "needs xdotool";
    std::string error;
    auto module = Vst3Module::load(QUORLE_VST3_BUNDLE_PATH, &error);
    ASSERT_NE(module, nullptr) << error;
    auto plugin = module->create();
    ASSERT_NE(plugin, nullptr);
    std::map<std::string, Steinberg::Vst::ParameterInfo> infos;
    for (const auto& p : plugin->parameters()) {
        std::string name;
        for (int i = 0; i < 128 && p.title[i]; ++i) name += static_cast<char>(p.title[i]);
        infos.emplace(name, p);
    }
    // Plain values of the editor's own parameter tree, to turn normalized values back.
    editor::testing::ProgramFixture names;
    std::map<std::string, const bridge::params::Param*> tree;
    for (const auto& entry : names.params->list_parameters())
        tree.emplace(entry.param.param->name(), entry.param.param);
    auto info = [&](const std::string& n) {
        const auto it = infos.find(n);
        EXPECT_NE(it, infos.end()) << n;
        return it == infos.end() ? Steinberg::Vst::ParameterInfo{} : it->second;
    };
    Vst3EditorHost editor(*plugin);
    ASSERT_TRUE(editor.open(parent().id(), std::nullopt, &error)) << error;
    HostDriver host;
    host.pump_until = [&](const std::function<bool()>& done, int ms) { return editor.run_loop().run_until(done, ms); };
    host.plain = [&](const std::string& n) -> double {
        const double v = plugin->controller()->getParamNormalized(info(n).id);
        const auto t = tree.find(n);
        return t == tree.end() ? v : t->second->plain_of(static_cast<float>(v));
    };
    host.set_plain = [&](const std::string& n, double v) {
        const auto t = tree.find(n);
        plugin->controller()->setParamNormalized(info(n).id, t == tree.end() ? v : t->second->normalized_of(v));
    };
    host.gestures = [&](const std::string& n) {
        std::vector<char> out;
        const auto pid = info(n).id;
        for (const auto& c : plugin->handler().calls()) {
            if (c.id != pid) continue;
            using K = Vst3ComponentHandler::Kind;
            if (c.kind == K::Begin) out.push_back('b');
            if (c.kind == K::Perform) out.push_back('s');
            if (c.kind == K::End) out.push_back('e');
        }
        return out;
    };
    host.clear_gestures = [&] { plugin->handler().clear(); };
    ASSERT_TRUE(wait_for_first_frame(parent(), host));

    FxPageScript script([](int x, int y) { return screen(x, y); }, host);
    script.run();
    editor.close();
    xdotool("mouseup 1");
}

}  // namespace
}  // namespace quorle::test
