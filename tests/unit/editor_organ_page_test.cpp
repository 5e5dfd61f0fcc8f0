// The Organ page: registration texts, the lower manual's label rule, the rotary card's live
// values, and its layout: every control inside the window and none overlapping another, in
// the smallest window and at every UI scale up to 1.75. Renders at 1.0 and 1.75 are written
// for inspection.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "pallidor/src/widgets/drawbar.hpp"
#include "pallidor/src/widgets/knob.hpp"
#include "pallidor/src/widgets/segmented.hpp"
#include "pallidor/src/widgets/tab_switch.hpp"
#include "pallidor/src/widgets/toggle_button.hpp"
#include "src/editor/organ_page.hpp"
#include "src/editor/ui_scale.hpp"
#include "tests/unit/editor_control_boxes.hpp"
#include "tests/unit/editor_support.hpp"
#include "toolkit/toolkit.hpp"

namespace quorle::editor {
namespace {

namespace tk = quorle::toolkit;
namespace wd = quorle::pallidor::widgets;
using testing::ControlBox;
using testing::ProgramFixture;

TEST(OrganPage, RegistrationTexts) {
    // Nine drawbar values, written in groups of three digits. In the last row -3 becomes 0 while 9
    // and 12 become 8, so its first group reads 088.
    struct Case {
        std::array<std::int32_t, 9> values;
        const char* text;
    };
    const Case cases[] = {
        {{8, 8, 8, 0, 0, 0, 0, 0, 0}, "888 000 000"},
        {{8, 8, 8, 8, 8, 8, 8, 8, 8}, "888 888 888"},
        {{0, 0, 8, 8, 0, 0, 0, 0, 0}, "008 800 000"},
        {{-3, 9, 12, 1, 2, 3, 4, 5, 6}, "088 123 456"},  // shown clamped
    };
    for (const Case& c : cases) EXPECT_EQ(registration_text(c.values), c.text);
}

TEST(OrganPage, TheLowerManualHasKeysWhenTheSplitStripHasALowerZone) {
    struct Case {
        std::int32_t split, lower_split;
        bool keys;
    };
    // The lower split has to lie strictly above the split: 48 over 48 leaves no lower zone, and 49
    // over 48 is the first that does.
    const Case cases[] = {{48, 36, false}, {48, 48, false}, {48, 49, true}, {36, 37, true}, {49, 84, true}};
    for (const Case& c : cases) EXPECT_EQ(lower_manual_has_keys(c.split, c.lower_split), c.keys) << c.lower_split;
}

TEST(OrganPage, RotaryLiveValuesFromTheDisplayChannel) {
    // Without a channel the card still needs a horn position to draw, so a fixed 0.93 stands in
    // and live is false.
    const RotaryLive none = rotary_live(nullptr);
    EXPECT_FALSE(none.live);
    EXPECT_EQ(none.horn_phase, 0.93f);
    EXPECT_FALSE(none.speed);

    // Entry 0 holds the horn phase and entry 2 the speed. A channel with two entries therefore
    // gives a live phase but no speed.
    kestrune::osc_buffer::DataChannel two(2);
    two.write(0, 0.25f);
    EXPECT_TRUE(rotary_live(&two).live);
    EXPECT_EQ(rotary_live(&two).horn_phase, 0.25f);
    EXPECT_FALSE(rotary_live(&two).speed);

    kestrune::osc_buffer::DataChannel three(3);
    struct Case {
        float value;
        std::uint32_t speed;
    };
    // The stored float is rounded to the nearest speed, 1.4 to 1 and 1.6 to 2. Negative values and
    // NaN end up at 0, so neither is ever converted to an unsigned number as it is.
    for (const Case c : {Case{1.4f, 1}, Case{1.6f, 2}, Case{-3.0f, 0}, Case{std::nanf(""), 0}}) {
        three.write(2, c.value);
        EXPECT_EQ(rotary_live(&three).speed, c.speed) << c.value;
    }
}

// The comparisons are strict, so boxes that only share an edge do not overlap: one from 0 to 10
// and one from 10 to 20 pass.
bool overlap(const tk::Rect& a, const tk::Rect& b) {
    return a.x < b.right() && b.x < a.right() && a.y < b.bottom() && b.y < a.bottom();
}

TEST(OrganPage, NothingOverlapsOrLeavesTheWindowAtAnyScale) {
    ProgramFixture f;
    const tk::Size sizes[] = {{900, 580},  {960, 580},  {1000, 640},  {1125, 725},  {1260, 812},
                              {1350, 870}, {1500, 960}, {1575, 1015}, {2000, 1015}, {900, 1100}};
    for (const tk::Size size : sizes) {
        QuorleGui s = f.make();
        // The view takes its scale from the window stored in the state, so it has to match the
        // size given to control_boxes().
        s.window = size;
        const std::vector<ControlBox> boxes = testing::control_boxes(s, size);
        // Nine bars for the upper manual, two for the pedal and nine for the lower.
        EXPECT_EQ(std::count_if(boxes.begin(), boxes.end(), [](const ControlBox& c) { return c.kind == "drawbar"; }),
                  20);
        // The exact total of 36 catches a control that is no longer laid out, which the overlap
        // and window checks below would not notice.
        EXPECT_EQ(boxes.size(), 20u + 7 + 6 + 1 + 2) << size.width;
        const tk::Rect window{0, 0, size.width, size.height};
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            const tk::Rect& a = boxes[i].bounds;
            EXPECT_TRUE(a.x >= 0 && a.y >= 0 && a.right() <= window.right() && a.bottom() <= window.bottom())
                << boxes[i].kind << " leaves the " << size.width << " x " << size.height << " window";
            if (boxes[i].kind == "drawbar") {
                // The bars keep their full width at every size instead of being squeezed to fit.
                EXPECT_EQ(a.width, wd::kDrawbarWidth);
            }
            // Starting at i + 1 tests each pair once and never a box against itself.
            for (std::size_t j = i + 1; j < boxes.size(); ++j)
                EXPECT_FALSE(overlap(a, boxes[j].bounds))
                    << boxes[i].kind << " " << i << " overlaps " << boxes[j].kind << " " << j << " at " << size.width
                    << " x " << size.height << ": " << a.x << "," << a.y << " " << a.width << "x" << a.height << " / "
                    << boxes[j].bounds.x << "," << boxes[j].bounds.y;
        }
    }
}

// Where the page draws each text, by text.
std::vector<std::pair<std::string, tk::Rect>> drawn_texts(const QuorleGui& s, tk::Size size) {
    std::vector<std::pair<std::string, tk::Rect>> out;
    // The callback gets its target through a void pointer, so the lambda captures nothing and out
    // is passed as self. The observer stays in place until the function returns and so covers the
    // render below.
    tk::ScopedTextObserver observer(
        [](void* self, const tk::TextSpec& t, const tk::Rect& b) {
            static_cast<std::vector<std::pair<std::string, tk::Rect>>*>(self)->emplace_back(std::string(t.content), b);
        },
        &out);
    tk::Element<Message> view = EditorApp::view(s);
    // Rendered only for the text callbacks; the image is dropped. The content scale of 1 matches
    // the boxes these are compared with.
    tk::render_offscreen(view, size, 1.0f);
    return out;
}

// Returns the first match in drawing order. A missing text is recorded as a failure and gives an
// empty box, so the remaining checks still run.
tk::Rect text_box(const std::vector<std::pair<std::string, tk::Rect>>& texts, std::string_view starts_with) {
    for (const auto& [text, box] : texts)
        if (text.starts_with(starts_with)) return box;
    ADD_FAILURE() << "no text " << starts_with;
    return {};
}

TEST(OrganPage, CardsFollowTheirContentAndEachGroupIsOneLeftAlignedBlock) {
    ProgramFixture f;
    f.params->perc_on.set_plain(true);
    const tk::Size sizes[] = {{900, 580}, {1100, 700}, {1575, 1015}, {2000, 1015}, {900, 1100}};
    for (const tk::Size size : sizes) {
        QuorleGui s = f.make();
        s.window = size;
        // The limit on the gap below is in design units, so it needs the scale that belongs to
        // this window size.
        const float ui = ui_scale_for(size.width, size.height, kDesignWidth, kDesignHeight);
        const std::vector<ControlBox> boxes = testing::control_boxes(s, size);
        const auto texts = drawn_texts(s, size);
        // The Percussion, Character and Output row follows right under the drawbars: the
        // Drawbars card's padding, the gap and the next card's header and padding between them.
        float bars_bottom = 0;
        for (const ControlBox& b : boxes)
            if (b.kind == "drawbar") bars_bottom = std::max(bars_bottom, b.bounds.bottom());
        // The first tab control stands for the top of the row under the drawbars.
        const float tab_top = testing::nth(boxes, "tab", 0).y;
        EXPECT_GT(tab_top, bars_bottom) << size.width;
        // The lower bound above catches an overlap and this one catches empty space. At a scale of
        // 1.5 the row may start up to 105 below the bars.
        EXPECT_LT(tab_top - bars_bottom, 70 * ui) << size.width << " x " << size.height;
        // Label, badge and bars start at the group's left edge, however wide its column.
        struct Group {
            const char* label;
            std::size_t first_bar;
        };
        // The bars are numbered across the groups: 0 to 8 upper, 9 and 10 pedal, 11 to 19 lower.
        for (const Group g : {Group{"UPPER", 0}, Group{"PEDAL", 9}, Group{"LOWER", 11}}) {
            const tk::Rect label = text_box(texts, g.label);
            EXPECT_NEAR(testing::nth(boxes, "drawbar", g.first_bar).x, label.x, 0.5f)
                << g.label << " at " << size.width << " x " << size.height;
        }
        // The hint reads as its two sentences wherever they fit, one line where the whole fits.
        std::string hint_text;
        tk::Rect hint;
        // The match is case-sensitive, so the UPPER group label is passed over. If no text fits,
        // hint_text stays empty and either branch below fails.
        for (const auto& [text, box] : texts)
            if (text.starts_with("Upper") && text.find("only") != std::string::npos) hint_text = text, hint = box;
        // One line of the hint is 11 * 1.3 = 14.3 high, which tells a single line from a wrapped
        // one.
        const float line = 11 * 1.3f;
        if (size.width >= 1100) {
            EXPECT_EQ(hint_text, "Upper manual only. 1' is silent.") << size.width;
            EXPECT_NEAR(hint.height, line, 0.01f);
        } else {
            // At a width of 900 the break has to fall between the two sentences, not somewhere
            // within one.
            EXPECT_NE(hint_text.find("\n1' is silent."), std::string::npos) << hint_text;
        }
    }
}

TEST(OrganPage, RendersAtTheSmallestAndLargestScale) {
    ProgramFixture f;
    f.params->perc_on.set_plain(true);
    f.params->upper_drawbars[0].pos.set_plain(8);
    f.params->lower_ch.set_plain(0);
    f.params->lsplit.set_plain(36);
    for (const tk::Size size : {tk::Size{900, 580}, tk::Size{1100, 700}, tk::Size{1575, 1015}}) {
        QuorleGui s = f.make();
        s.window = size;
        tk::Element<Message> view = EditorApp::view(s);
        const tk::Image img = tk::render_offscreen(view, size, 1.0f);
        // The name holds only the width, so sizes added to this list need different widths or they
        // overwrite each other's image.
        img.write_png(::testing::TempDir() + "organ_page_" + std::to_string(int(size.width)) + ".png");
        // At a content scale of 1 the image is exactly as many pixels wide as the window.
        EXPECT_EQ(img.width(), int(size.width));
        if (size.width == 900) {  // the same at content scales of 1.75 and 2, for a closer look
            tk::render_offscreen(view, size, 1.75f).write_png(::testing::TempDir() + "organ_page_900_x175.png");
            tk::render_offscreen(view, size, 2.0f).write_png(::testing::TempDir() + "organ_page_900_x2.png");
        }
    }
}

}  // namespace
}  // namespace quorle::editor
