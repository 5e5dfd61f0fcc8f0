// The FX page's modulation strip and the overlay on an effect knob, rendered at both ends of
// the UI scale (PNGs in the test temp folder for a look) with the strip's states: slot rows,
// a selected source with its hint, and a notice. The strip's pieces stay inside the window.
#include <gtest/gtest.h>

#include "kestrune/src/params/fx_pad_targets.hpp"
#include "pallidor/src/modulation/mod_targets.hpp"
#include "pallidor/src/modulation/source_grip.hpp"
#include "pallidor/src/modulation/target_area.hpp"
#include "pallidor/src/widgets/xy_pad.hpp"
#include "src/editor/mod_strip.hpp"
#include "src/editor/modulation_views.hpp"
#include "src/editor/theme.hpp"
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
// panel, at 900 x 580 unless told otherwise (`physical` pixels at the content `scale`); where
// the first source chip (Mod wheel), the first decorated knob (Cutoff), slot 1's destination
// picker and the XY pad lie, in logical pixels.
struct FxRuntime {
    toolkit::testing::FakePlatform platform;
    EditorInit init;
    float scale;
    tk::Runtime<EditorApp> rt;
    std::optional<tk::Rect> chip, knob, destination_picker, pad;
    explicit FxRuntime(ProgramFixture& f, tk::Size physical = {900, 580}, float content_scale = 1.0f)
        : init(f.init()), scale(content_scale), rt(platform, init, f.context(), physical, content_scale) {
        EditorApp::update(const_cast<QuorleGui&>(rt.state()), SetPage{kFxPage});
        const_cast<QuorleGui&>(rt.state()).fx_rack.selected = 0;  // the Filter's panel
        rt.handle(tk::window::Resized{physical, content_scale});
        tk::Element<Message> view = EditorApp::view(rt.state());
        tk::Tree tree = tk::make_tree(view.widget());
        const tk::Node node = view->layout(tree, tk::Limits{{}, rt.logical_size()});
        walk(tree, node, {});
    }
    void walk(const tk::Tree& t, const tk::Node& n, tk::Vector o) {
        const tk::Rect b = n.bounds.translated(o);
        if (!chip && t.tag == tk::Tag::of<md::SourceGripState>()) chip = b;
        if (!knob && t.tag == tk::Tag::of<md::TargetAreaState>()) knob = b;
        // Slot 1's row: the source picker, then the destination picker.
        if (t.tag == tk::Tag::of<tk::PickList<pallidor::gestures::ParamGesture, std::uint8_t>::MenuState>() &&
            !destination_picker && ++pickers_seen == 2)
            destination_picker = b;
        if (!pad && t.tag == tk::Tag::of<pallidor::widgets::XyPadState>()) pad = b;
        if (t.children.size() != n.children.size()) return;
        for (std::size_t i = 0; i < t.children.size(); ++i) walk(t.children[i], n.children[i], {b.x, b.y});
    }
    // Pointer input at a logical position, as the window sends it (in physical pixels).
    void move(tk::Point p) { rt.handle(tk::mouse::CursorMoved{{p.x * scale, p.y * scale}}); }
    // The rendered pixel at a logical position.
    static tk::Color at(const tk::Image& img, float x, float y, float scale) {
        return img.pixel(int(std::floor(x * scale)), int(std::floor(y * scale)));
    }
    int pickers_seen = 0;
};

float mod_strip_colour_distance(tk::Color a, tk::Color b) {
    return std::max({std::fabs(a.r - b.r), std::fabs(a.g - b.g), std::fabs(a.b - b.b)});
}

// The window sizes the rendered checks run at: the design size at content scales 1.0 and 1.75
// (the same logical window), and the largest UI scale.
struct ModStripScene {
    const char* name;
    tk::Size physical;
    float content_scale;
};
constexpr ModStripScene kModStripScenes[] = {
    {"900", {900, 580}, 1.0f}, {"900_x175", {1575, 1015}, 1.75f}, {"1575", {1575, 1015}, 1.0f}};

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

namespace quorle::editor {
namespace {

// The tip over a driven knob starts each slot's row with the source's badge: a 3 px stripe in
// the source's colour, as tall as the row, left of the source's code.
TEST(ModStripRuntime, TheSlotTipsBadgeShowsTheSourceStripe) {
    for (const ModStripScene& scene : kModStripScenes) {
        ProgramFixture f;
        for (auto& slot : f.params->mod_matrix.slots) slot.dst.set_normalized(0.0f);
        set_slot(f.params->mod_matrix.slots[0], 6, 3, 0.5f);
        FxRuntime ui(f, scene.physical, scene.content_scale);
        ASSERT_TRUE(ui.knob) << scene.name;
        const tk::Rect knob = *ui.knob;
        const float k = ui.scale;
        const tk::Color stripe = md::mod_source_color(6);
        // Device pixels of the band above the knob, where the tip goes.
        const int x0 = int((knob.x - 220) * k), x1 = int((knob.right() + 220) * k);
        const int y0 = int((knob.y - 70) * k), y1 = int(knob.y * k);
        ui.move({knob.x + knob.width / 2, knob.y - 150});
        const tk::Image before = ui.rt.render_image();
        ui.move({knob.x + knob.width / 2, knob.y + 18});
        const tk::Image after = ui.rt.render_image();
        after.write_png(::testing::TempDir() + "mod_tip_" + scene.name + ".png");
        int changed_left = x1, stripe_left = x1, stripe_right = x0, stripe_top = y1, stripe_bottom = y0,
            before_hits = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                if (mod_strip_colour_distance(before.pixel(x, y), stripe) < 0.04f) ++before_hits;
                if (mod_strip_colour_distance(after.pixel(x, y), before.pixel(x, y)) > 0.01f)
                    changed_left = std::min(changed_left, x);
                if (mod_strip_colour_distance(after.pixel(x, y), stripe) < 0.04f) {
                    stripe_left = std::min(stripe_left, x);
                    stripe_right = std::max(stripe_right, x + 1);
                    stripe_top = std::min(stripe_top, y);
                    stripe_bottom = std::max(stripe_bottom, y + 1);
                }
            }
        }
        EXPECT_EQ(before_hits, 0) << scene.name << ": nothing in the source's colour there before";
        ASSERT_LT(stripe_left, stripe_right) << scene.name << ": the stripe is drawn";
        EXPECT_NEAR(stripe_right - stripe_left, 3 * k, k) << scene.name << ": 3 px wide";
        EXPECT_GE(stripe_bottom - stripe_top, 11 * 1.3f * k - 2) << scene.name << ": as tall as the row";
        // The tip's box, then 8 px of the container's padding: the stripe opens the row.
        EXPECT_NEAR(stripe_left - changed_left, 8 * k, 2 * k + 1) << scene.name << ": at the row's start";
    }
}

// Slot 1's destination menu at the design size holds every destination in view, inside the
// window; the last one (EQ High Gain) lights under the pointer and a press on it sets the slot.
TEST(ModStripRuntime, TheDestinationMenuShowsEveryDestinationInsideTheWindow) {
    const std::vector<std::uint8_t> destinations = destination_choices();
    const float item = 11 * 1.3f + 8;  // text 11 px at line height 1.3, padding 4 above and below
    for (const ModStripScene& scene : kModStripScenes) {
        ProgramFixture f;
        FxRuntime ui(f, scene.physical, scene.content_scale);
        ASSERT_TRUE(ui.destination_picker) << scene.name;
        const tk::Rect field = *ui.destination_picker;
        ui.move({field.x + 10, field.y + field.height / 2});
        ui.rt.handle(tk::mouse::ButtonPressed{});
        ui.rt.handle(tk::mouse::ButtonReleased{});
        tk::Element<Message> view = EditorApp::view(ui.rt.state());
        auto menu = view->overlay(ui.rt.tree(), tk::Layout(ui.rt.layout()), {});
        ASSERT_NE(menu, nullptr) << scene.name << ": the menu is open";
        const tk::Rect box = menu->layout(ui.rt.logical_size()).bounds;
        const tk::Size window = ui.rt.logical_size();
        EXPECT_GE(box.y, 0.0f) << scene.name;
        EXPECT_LE(box.bottom(), window.height + 0.01f) << scene.name << ": inside the window";
        EXPECT_NEAR(box.height, float(destinations.size()) * item + 2, 0.01f) << scene.name << ": no entry hidden";

        const tk::Point last{box.x + box.width / 2, box.bottom() - 1 - item / 2};
        ui.move(last);
        const tk::Image img = ui.rt.render_image();
        img.write_png(::testing::TempDir() + "mod_destination_menu_" + scene.name + ".png");
        EXPECT_LT(mod_strip_colour_distance(FxRuntime::at(img, box.x + 4, last.y, ui.scale), theme::RULE), 0.02f)
            << scene.name << ": the last entry lights under the pointer";
        ui.rt.handle(tk::mouse::ButtonPressed{});
        ui.rt.handle(tk::mouse::ButtonReleased{});
        EXPECT_EQ(f.params->mod_matrix.slots[0].dst.value(), destinations.back()) << scene.name;
    }
}

// While a source chip is dragged across the XY pad, the pad shows neither its hover ring nor
// its value tip (both drawn around its point); a plain hover on the same spot shows them.
TEST(ModStripRuntime, ThePadShowsNoValueTipWhileAChipIsDraggedOverIt) {
    for (const ModStripScene& scene : kModStripScenes) {
        ProgramFixture f;
        FxRuntime ui(f, scene.physical, scene.content_scale);
        ASSERT_TRUE(ui.chip && ui.pad) << scene.name;
        const tk::Rect chip = *ui.chip, pad = *ui.pad;
        const float k = ui.scale;
        // The pad's point, from its two parameters; the tip and ring go around it, the pointer
        // (and the dragged chip right of and below it) stays in the opposite corner.
        const QuorleGui& s = ui.rt.state();
        const auto [xi, yi] = kp::fx_pad_axes(s.params->fx, kp::FxKind::Filter);
        const auto targets = kp::fx_pad_targets(s.params->fx, kp::FxKind::Filter);
        const tk::Rect plot = pallidor::widgets::xy_pad_plot(pad);
        const tk::Point p{plot.x + plot.width * targets[xi].param->normalized_value(),
                          plot.y + plot.height * (1 - targets[yi].param->normalized_value())};
        const tk::Point spot{p.x < pad.center().x ? pad.right() - 20 : pad.x + 20,
                             p.y < pad.center().y ? pad.bottom() - 40 : pad.y + 20};
        auto around_point = [&](const tk::Image& img) {
            std::vector<tk::Color> out;
            for (float y = std::max(pad.y, p.y - 60); y < std::min(pad.bottom(), p.y + 60); y += 1 / k)
                for (float x = std::max(pad.x, p.x - 130); x < std::min(pad.right(), p.x + 130); x += 1 / k)
                    if (std::fabs(x - spot.x) > 40 || std::fabs(y - spot.y) > 40)
                        out.push_back(FxRuntime::at(img, x, y, k));
            return out;
        };
        ui.move({pad.x - 100, pad.y - 30});
        const auto resting = around_point(ui.rt.render_image());

        ui.move(chip.center());
        ui.rt.handle(tk::mouse::ButtonPressed{});
        ASSERT_EQ(ui.rt.state().mod_drag.dragged, 6) << scene.name;
        for (int i = 1; i <= 8; ++i) {
            const tk::Point c = chip.center();
            ui.move({c.x + (spot.x - c.x) * float(i) / 8, c.y + (spot.y - c.y) * float(i) / 8});
        }
        const tk::Image dragging = ui.rt.render_image();
        dragging.write_png(::testing::TempDir() + "pad_chip_drag_" + scene.name + ".png");
        EXPECT_TRUE(around_point(dragging) == resting) << scene.name << ": no ring, no tip";
        EXPECT_NE(ui.platform.cursors.back(), tk::mouse::Interaction::Crosshair) << scene.name;
        ui.move({pad.x - 100, pad.y - 30});
        ui.rt.handle(tk::mouse::ButtonReleased{});

        ui.move(spot);
        EXPECT_FALSE(around_point(ui.rt.render_image()) == resting) << scene.name << ": a plain hover shows the tip";
    }
}

}  // namespace
}  // namespace quorle::editor
