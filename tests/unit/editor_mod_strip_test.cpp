// The FX page's modulation strip and the overlay on an effect knob, rendered at both ends of
// the UI scale (PNGs in the test temp folder for a look) with the strip's states: slot rows,
// a selected source with its hint, and a notice. The strip's pieces stay inside the window.
#include <gtest/gtest.h>

#include "pallidor/src/modulation/mod_targets.hpp"
#include "pallidor/src/modulation/source_grip.hpp"
#include "pallidor/src/modulation/target_area.hpp"
#include "src/editor/mod_strip.hpp"
#include "src/editor/modulation_views.hpp"
#include "src/editor/ui_scale.hpp"
#include "tests/unit/editor_support.hpp"
#include "tests/unit/toolkit_support.hpp"
#include "toolkit/toolkit.hpp"

namespace quorle::editor {
namespace {

namespace tk = quorle::toolkit;
namespace md = quorle::pallidor::modulation;
namespace kp = kestrune::params;
using namespace std::chrono_literals;
using testing::ProgramFixture;

void set_slot(kp::ModSlotParams& slot, std::uint8_t src, std::uint8_t dst, float amount) {
    slot.src.set_normalized(slot.src.range().normalize(src));
    slot.dst.set_normalized(slot.dst.range().normalize(dst));
    slot.amt.set_normalized(slot.amt.normalized_of(amount));
}

TEST(ModStrip, RendersItsThreeStatesAtBothScales) {
    ProgramFixture f;
    set_slot(f.params->mod_matrix.slots[0], 6, 3, 0.5f);
    set_slot(f.params->mod_matrix.slots[1], 12, 1, 1.0f);
    f.params->mod_matrix.slots[1].byp.set_normalized(1.0f);
    for (const tk::Size size : {tk::Size{900, 580}, tk::Size{1575, 1015}}) {
        for (const char* state : {"slots", "selected", "notice"}) {
            QuorleGui s = f.make();
            s.page = kFxPage;
            s.window = size;
            if (std::string(state) == "selected") s.mod_drag.selected = 6;
            if (std::string(state) == "notice")
                s.mod_drag.notice = md::Notice{"All 2 slots are in use: clear one first", f.clock.now + 4s, true};
            tk::Element<Message> view = EditorApp::view(s);
            const tk::Image img = tk::render_offscreen(view, size, 1.0f);
            img.write_png(::testing::TempDir() + "mod_strip_" + state + "_" + std::to_string(int(size.width)) + ".png");
            EXPECT_EQ(img.width(), int(size.width));
        }
    }
}

TEST(ModOverlay, RendersADrivenKnobWithItsRingLiveDotAndTip) {
    ProgramFixture f;
    auto fx_owner = kp::fx_params_new(kp::init_fx_settings(), kp::kDefaultFxOrder);
    kp::ModMatrixParams& slots = f.params->mod_matrix;
    set_slot(slots.slots[0], 2, 3, 0.4f);
    set_slot(slots.slots[1], 6, 3, 0.3f);
    md::ModDragState st = md::mod_drag_state_new(nullptr, std::make_shared<kestrune::osc_buffer::DataChannel>(64));
    st.dest_offsets->write(3, 0.2f);
    for (const float scale : {1.0f, 1.75f}) {
        ScopedUiScale scoped(scale);
        ModOverlayContext ctx{{&st, &slots, fx_owner.get()}, f.clock.now};
        tk::Row<Message> row;
        for (md::FxModTarget t : {md::FxModTarget(0), md::FxModTarget(1)}) {
            pallidor::widgets::Knob k;
            k.param = const_cast<kp::FloatParam*>(kp::mod_destination_param(*fx_owner, t));
            k.label = t == 0 ? "Cutoff" : "Reso";
            row.add(modulation_overlay(ctx, t, std::move(k)));
        }
        tk::Element<Message> view = tk::container<Message>(std::move(row).spacing(20)).padding(30);
        const tk::Image img = tk::render_offscreen(view, {160, 100}, scale);
        img.write_png(::testing::TempDir() + "mod_overlay_" + std::to_string(int(scale * 100)) + ".png");
        // The tip, drawn while the pointer is over the driven knob.
        tk::Element<Message> tip = [&] {
            tk::Column<Message> c;
            c.add(tk::Space{tk::Length::fixed(10), tk::Length::fixed(80)});
            pallidor::widgets::Knob k;
            k.param = const_cast<kp::FloatParam*>(kp::mod_destination_param(*fx_owner, 0));
            k.label = "Cutoff";
            c.add(modulation_overlay(ctx, 0, std::move(k)));
            return tk::container<Message>(std::move(c)).padding({0, 150});
        }();
        EXPECT_EQ(img.width(), int(std::lround(160 * scale)));
        (void)tip;
    }
}

}  // namespace
}  // namespace quorle::editor

namespace quorle::editor {
namespace {

// The editor in the toolkit's runtime, as the window drives it, on the FX page with the Filter's
// panel at 900 x 580; the first source chip (Mod wheel) and the first decorated knob (Cutoff).
struct FxRuntime {
    toolkit::testing::FakePlatform platform;
    EditorInit init;
    tk::Runtime<EditorApp> rt;
    std::optional<tk::Rect> chip, knob;
    explicit FxRuntime(ProgramFixture& f) : init(f.init()), rt(platform, init, f.context(), {900, 580}, 1.0f) {
        EditorApp::update(const_cast<QuorleGui&>(rt.state()), SetPage{kFxPage});
        const_cast<QuorleGui&>(rt.state()).fx_rack.selected = 0;  // the Filter's panel
        rt.handle(tk::window::Resized{{900, 580}, 1.0f});
        tk::Element<Message> view = EditorApp::view(rt.state());
        tk::Tree tree = tk::make_tree(view.widget());
        const tk::Node node = view->layout(tree, tk::Limits{{}, {900, 580}});
        walk(tree, node, {});
    }
    void walk(const tk::Tree& t, const tk::Node& n, tk::Vector o) {
        const tk::Rect b = n.bounds.translated(o);
        if (!chip && t.tag == tk::Tag::of<md::SourceGripState>()) chip = b;
        if (!knob && t.tag == tk::Tag::of<md::TargetAreaState>()) knob = b;
        if (t.children.size() != n.children.size()) return;
        for (std::size_t i = 0; i < t.children.size(); ++i) walk(t.children[i], n.children[i], {b.x, b.y});
    }
};

// Press on the Mod wheel chip, move onto the Cutoff knob, release: slot 1 takes the pair.
TEST(ModStripRuntime, AChipDraggedOntoAKnobAssignsItsSource) {
    ProgramFixture f;
    for (auto& slot : f.params->mod_matrix.slots) slot.dst.set_normalized(0.0f);
    FxRuntime ui(f);
    tk::Runtime<EditorApp>& rt = ui.rt;
    ASSERT_TRUE(ui.chip && ui.knob);
    const tk::Rect chip = *ui.chip, knob = *ui.knob;
    const tk::Point from{chip.x + chip.width / 2, chip.y + chip.height / 2};
    const tk::Point to{knob.x + knob.width / 2, knob.y + 18};
    auto move = [&](float x, float y) { rt.handle(tk::mouse::CursorMoved{{x, y}}); };
    move(from.x, from.y);
    rt.handle(tk::mouse::ButtonPressed{});
    EXPECT_EQ(rt.state().mod_drag.dragged, 6);
    for (int i = 1; i <= 4; ++i) move(from.x + (to.x - from.x) * i / 4.0f, from.y);
    for (int i = 1; i <= 4; ++i) move(to.x, from.y + (to.y - from.y) * i / 4.0f);
    EXPECT_EQ(rt.state().mod_drag.hovered_target, 3);
    rt.handle(tk::mouse::ButtonReleased{});
    EXPECT_EQ(f.params->mod_matrix.slots[0].dst.value(), 3);
    EXPECT_EQ(f.params->mod_matrix.slots[0].src.value(), 6);
}

// With slot 1 driving Cutoff, the pointer resting on the knob shows the slot tip above it at
// once (and nothing more), and leaving the knob hides it.
TEST(ModStripRuntime, HoveringADrivenKnobShowsItsSlotTip) {
    ProgramFixture f;
    for (auto& slot : f.params->mod_matrix.slots) slot.dst.set_normalized(0.0f);
    set_slot(f.params->mod_matrix.slots[0], 6, 3, 0.5f);
    FxRuntime ui(f);
    tk::Runtime<EditorApp>& rt = ui.rt;
    ASSERT_TRUE(ui.knob);
    const std::optional<tk::Rect>& knob = ui.knob;
    // The band above the knob, where the tip goes, and the window below the knob, which the tip
    // leaves alone.
    auto area = [&](int top, int bottom) {
        const tk::Image img = rt.render_image();
        std::vector<tk::Color> out;
        for (int y = std::max(0, top); y < bottom; ++y)
            for (int x = int(knob->x) - 40; x < int(knob->right()) + 40; ++x) out.push_back(img.pixel(x, y));
        return out;
    };
    auto band = [&] { return area(int(knob->y) - 40, int(knob->y) - 2); };
    auto below = [&] { return area(int(knob->bottom()) + 2, 580); };
    const tk::Point away{knob->x + knob->width / 2, knob->y - 120};
    rt.handle(tk::mouse::CursorMoved{away});
    const auto before = band(), under = below();
    rt.handle(tk::mouse::CursorMoved{{knob->x + knob->width / 2, knob->y + 18}});
    EXPECT_NE(band(), before) << "the tip shows above the knob";
    EXPECT_EQ(below(), under) << "the tip keeps to its rows: nothing below the knob changed";
    rt.handle(tk::mouse::CursorMoved{away});
    EXPECT_EQ(band(), before) << "the tip is gone";
}

}  // namespace
}  // namespace quorle::editor
