// The FX page: with each of the eight effects shown, every control, the display and the pad
// lie inside the window and overlap nothing, at the smallest window and at scale 1.75; the
// rack rows show the chain order; the program's rack message reaches the host as edits.
// Renders of every panel at 1.0 and 1.75 are written for inspection.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "kestrune/src/params/fx_order.hpp"
#include "pallidor/src/displays/chorus_display.hpp"
#include "pallidor/src/displays/delay_taps.hpp"
#include "pallidor/src/displays/distortion_display.hpp"
#include "pallidor/src/displays/eq_curve.hpp"
#include "pallidor/src/displays/filter_display.hpp"
#include "pallidor/src/displays/flanger_display.hpp"
#include "pallidor/src/displays/reverb_echo.hpp"
#include "pallidor/src/displays/rotary_display.hpp"
#include "pallidor/src/panels/panel_controls.hpp"
#include "pallidor/src/widgets/xy_pad.hpp"
#include "src/editor/fx_rack_rows.hpp"
#include "tests/unit/editor_control_boxes.hpp"
#include "tests/unit/editor_support.hpp"
#include "toolkit/toolkit.hpp"

namespace quorle::editor {
namespace {

namespace tk = quorle::toolkit;
namespace dp = quorle::pallidor::displays;
namespace kp = kestrune::params;
using testing::ControlBox;
using testing::ProgramFixture;

void collect_more(const tk::Tree& tree, const tk::Node& node, tk::Vector offset, std::vector<ControlBox>& out) {
    const tk::Rect b = node.bounds.translated(offset);
    const std::pair<tk::Tag, const char*> kinds[] = {
        {tk::Tag::of<pallidor::widgets::XyPadState>(), "pad"},
        {tk::Tag::of<tk::PickList<pallidor::gestures::ParamGesture, std::uint8_t>::MenuState>(), "picklist"},
        {tk::Tag::of<tk::PickList<pallidor::gestures::ParamGesture, pallidor::panels::PadChoice>::MenuState>(),
         "picklist"},
        {tk::Tag::of<dp::FilterDisplayState>(), "display"},
        {tk::Tag::of<dp::DistortionDisplayState>(), "display"},
        {tk::Tag::of<dp::ChorusDisplayState>(), "display"},
        {tk::Tag::of<dp::FlangerDisplayState>(), "display"},
        {tk::Tag::of<dp::DelayTapsState>(), "display"},
        {tk::Tag::of<dp::ReverbEchoState>(), "display"},
        {tk::Tag::of<dp::EqCurveState>(), "display"},
        {tk::Tag::of<dp::RotaryDisplayState>(), "display"},
    };
    for (const auto& [tag, name] : kinds)
        if (tree.tag == tag) out.push_back({name, b});
    if (tree.children.size() == 1 && node.children.size() != 1)
        return collect_more(tree.children[0], node, offset, out);
    if (tree.children.size() != node.children.size()) return;
    for (std::size_t i = 0; i < tree.children.size(); ++i)
        collect_more(tree.children[i], node.children[i], {b.x, b.y}, out);
}

std::vector<ControlBox> fx_boxes(const QuorleGui& s, tk::Size size) {
    tk::Element<Message> view = EditorApp::view(s);
    tk::Tree tree = tk::make_tree(view.widget());
    const tk::Node node = view->layout(tree, tk::Limits{{}, size});
    std::vector<ControlBox> out;
    testing::collect_controls(tree, node, {}, out);
    collect_more(tree, node, {}, out);
    return out;
}

// The program on the FX page in a window of `size`, with effect k shown.
QuorleGui fx_state(ProgramFixture& f, tk::Size size, std::uint8_t k) {
    QuorleGui s = f.make();
    s.page = 1;
    s.window = size;
    s.fx_rack.selected = k;
    return s;
}

bool overlap(const tk::Rect& a, const tk::Rect& b) {
    return a.x < b.right() - 0.01f && b.x < a.right() - 0.01f && a.y < b.bottom() - 0.01f && b.y < a.bottom() - 0.01f;
}

TEST(FxPage, EveryPanelFitsTheWindowWithoutOverlaps) {
    ProgramFixture f;
    for (const tk::Size size : {tk::Size{900, 580}, tk::Size{1575, 1015}}) {
        for (std::uint8_t k = 0; k < 8; ++k) {
            const std::vector<ControlBox> boxes = fx_boxes(fx_state(f, size, k), size);
            auto count = [&](const char* kind) {
                return std::count_if(boxes.begin(), boxes.end(), [&](const ControlBox& c) { return c.kind == kind; });
            };
            const std::string at = " panel " + std::to_string(k) + " at " + std::to_string(int(size.width));
            EXPECT_EQ(count("pad"), 1) << at;
            EXPECT_EQ(count("display"), 1) << at;
            EXPECT_GE(count("picklist"), 2) << at;
            EXPECT_GE(count("toggle"), 9) << at;  // eight rows and the card's on switch
            const tk::Rect window{0, 0, size.width, size.height};
            for (std::size_t i = 0; i < boxes.size(); ++i) {
                const tk::Rect& a = boxes[i].bounds;
                EXPECT_TRUE(a.width > 0 && a.height > 0) << boxes[i].kind << at;
                EXPECT_TRUE(a.x >= 0 && a.y >= 0 && a.right() <= window.right() + 0.01f &&
                            a.bottom() <= window.bottom() + 0.01f)
                    << boxes[i].kind << " " << i << " leaves the window" << at << ": " << a.x << "," << a.y << " "
                    << a.width << "x" << a.height;
                for (std::size_t j = i + 1; j < boxes.size(); ++j)
                    EXPECT_FALSE(overlap(a, boxes[j].bounds))
                        << boxes[i].kind << " " << i << " overlaps " << boxes[j].kind << " " << j << at << ": " << a.x
                        << "," << a.y << " " << a.width << "x" << a.height << " / " << boxes[j].bounds.x << ","
                        << boxes[j].bounds.y << " " << boxes[j].bounds.width << "x" << boxes[j].bounds.height;
            }
        }
    }
}

TEST(FxPage, RendersEveryPanelAtBothScales) {
    ProgramFixture f;
    for (const tk::Size size : {tk::Size{900, 580}, tk::Size{1575, 1015}}) {
        for (std::uint8_t k = 0; k < 8; ++k) {
            tk::Element<Message> view = EditorApp::view(fx_state(f, size, k));
            const tk::Image img = tk::render_offscreen(view, size, 1.0f);
            img.write_png(::testing::TempDir() + "fx_page_" + std::string(effect_name(kp::FxKind(k))) + "_" +
                          std::to_string(int(size.width)) + ".png");
            EXPECT_EQ(img.width(), int(size.width));
            if (size.width == 900)  // a host's content scale of 1.75 on the smallest window
                tk::render_offscreen(view, size, 1.75f)
                    .write_png(::testing::TempDir() + "fx_page_" + std::string(effect_name(kp::FxKind(k))) +
                               "_900_x175.png");
        }
    }
}

// For a look at both ends of the UI scale and at a content scale of 1.75: the Reverb row
// dragged over the second row (its accent outline shows beside and through the ghost), the
// Distortion panel keeping clean lows (legend and "filters" caption apart), and the slot rows'
// source pickers on Mod wheel and Pedal latch (names cut before the arrow).
TEST(FxPage, RendersTheRackDragTheDistortionLegendAndTheSourcePickers) {
    ProgramFixture f;
    auto& slots = f.params->mod_matrix.slots;
    slots[0].src.set_normalized(slots[0].src.range().normalize(6));   // Mod wheel
    slots[1].src.set_normalized(slots[1].src.range().normalize(12));  // Pedal latch
    slots[0].dst.set_normalized(slots[0].dst.range().normalize(3));
    slots[1].dst.set_normalized(slots[1].dst.range().normalize(4));
    f.params->fx.dist.keep.set_normalized(0.6f);
    for (const auto& [size, scale, tag] :
         {std::tuple{tk::Size{900, 580}, 1.0f, "900"}, std::tuple{tk::Size{900, 580}, 1.75f, "900_x175"},
          std::tuple{tk::Size{1575, 1015}, 1.0f, "1575"}}) {
        tk::Element<Message> legend =
            EditorApp::view(fx_state(f, size, static_cast<std::uint8_t>(kp::FxKind::Distortion)));
        tk::render_offscreen(legend, size, scale)
            .write_png(::testing::TempDir() + "fx_page_distortion_keep_" + tag + ".png");
        QuorleGui s = fx_state(f, size, static_cast<std::uint8_t>(kp::FxKind::Distortion));
        const auto reverb = static_cast<std::uint8_t>(kp::FxKind::Reverb);
        EditorApp::update(s, FxRack{pallidor::fx_rack::rack_msg::DragStarted{reverb}});
        EditorApp::update(s, FxRack{pallidor::fx_rack::rack_msg::SlotHovered{1}});
        s.fx_rack.drag_y = kRackRowHeight * 1.5f + 3;
        tk::Element<Message> view = EditorApp::view(s);
        const tk::Image img = tk::render_offscreen(view, size, scale);
        img.write_png(::testing::TempDir() + "fx_page_rack_drag_" + tag + ".png");
        EXPECT_EQ(img.width(), int(std::lround(size.width * scale)));
    }
}

TEST(FxPage, ARackReorderReachesTheHostAsSlotEdits) {
    ProgramFixture f;
    QuorleGui s = f.make();
    const auto before = kp::read_fx_order(f.params->fx);
    const auto reverb = static_cast<std::uint8_t>(kp::FxKind::Reverb);
    EditorApp::update(s, FxRack{pallidor::fx_rack::rack_msg::DragStarted{reverb}});
    EditorApp::update(s, FxRack{pallidor::fx_rack::rack_msg::SlotHovered{0}});
    EditorApp::update(s, FxRack{pallidor::fx_rack::rack_msg::DragReleased{}});
    const auto after = kp::read_fx_order(f.params->fx);
    EXPECT_EQ(after[0], kp::FxKind::Reverb);
    EXPECT_NE(after, before);
    EXPECT_EQ(f.gui.calls.size(), 8u * 3);  // begin, set, end per FX Slot
    EXPECT_EQ(s.fx_rack.selected, reverb);
}

}  // namespace
}  // namespace quorle::editor
