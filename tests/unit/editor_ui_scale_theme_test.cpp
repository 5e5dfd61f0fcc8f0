// The UI scale and the theme's pure functions: the numbers the editor's sizes and colours
// rest on.
#include <gtest/gtest.h>

#include "src/editor/theme.hpp"
#include "src/editor/ui_scale.hpp"

namespace quorle::editor {
namespace {

// Both ratios, w/dw and h/dh, are compared and the smaller sets the scale, held between 1 and
// 1.75. A window of 1800 by 580 over 900 by 580 has ratios 2 and 1, so it stays at 1.
TEST(EditorUiScale, SmallerRatioClampedToOneToOnePointSevenFive) {
    struct Case {
        float w, h, dw, dh, expected;
    };
    // A zero or negative design size gives 1. A NaN width drops out and leaves the height's
    // 870/580 = 1.5 to decide, while two infinite sides give 1 and not the upper limit.
    const Case cases[] = {
        {900, 580, 900, 580, 1.0f},    {450, 290, 900, 580, 1.0f},  {1350, 870, 900, 580, 1.5f},
        {1800, 1160, 900, 580, 1.75f}, {1800, 580, 900, 580, 1.0f}, {900, 580, 0, 580, 1.0f},
        {900, 580, 900, -1, 1.0f},     {NAN, 870, 900, 580, 1.5f},  {INFINITY, INFINITY, 900, 580, 1.0f},
    };
    for (const auto& c : cases) EXPECT_FLOAT_EQ(ui_scale_for(c.w, c.h, c.dw, c.dh), c.expected) << c.w << "x" << c.h;
}

// 1.125 and 1.375 are exact in binary, so the products are true halves. 4 * 1.125 = 4.5 must give
// 5, where rounding half to even would give 4. 4 * 1.1 = 4.4 shows that smaller fractions still
// round down.
TEST(EditorUiScale, FixedStepsRoundHalfAwayFromZeroAndTheCellIsRestored) {
    const float before = ui_scale_cell();
    {
        ScopedUiScale s(1.125f);
        EXPECT_EQ(scaled_4(), 5.0f);   // 4.5
        EXPECT_EQ(scaled(12), 14.0f);  // 13.5
    }
    {
        ScopedUiScale s(1.375f);
        EXPECT_EQ(scaled_4(), 6.0f);  // 5.5
    }
    {
        ScopedUiScale s(1.1f);
        EXPECT_EQ(scaled_4(), 4.0f);
    }
    // Each scope above has closed by now, so its destructor must have put the old value back. A
    // value left behind would change the sizes computed later from the same cell.
    EXPECT_EQ(ui_scale_cell(), before);
}

TEST(EditorUiScale, LerpColorClampsAndBlendsAlpha) {
    const toolkit::Color a{0, 0, 0, 0}, b{1, 0.5f, 0.25f, 1};
    EXPECT_EQ(lerp_color(a, b, -1), a);
    EXPECT_EQ(lerp_color(a, b, 2), b);
    // Alpha is mixed like the other channels: halfway between 0 and 1 is 0.5.
    EXPECT_FLOAT_EQ(lerp_color(a, b, 0.5f).a, 0.5f);
}

TEST(EditorTheme, DerivedColoursAndGradients) {
    const auto lifted = theme::lifted(theme::RAISED_TOP, 0.08f);
    EXPECT_NEAR(lifted.r, 0.21709804f, 1e-6f);
    EXPECT_NEAR(lifted.g, 0.23152941f, 1e-6f);
    EXPECT_NEAR(lifted.b, 0.25317648f, 1e-6f);
    const auto dark = theme::darkened_55(theme::INSET);
    EXPECT_NEAR(dark.r, 0.024705881f, 1e-6f);
    EXPECT_NEAR(dark.b, 0.030000001f, 1e-6f);
    // Offsets clamp into 0..1; a ninth stop is dropped.
    std::vector<toolkit::GradientStop> stops{{-0.5f, theme::TEXT}, {1.5f, theme::RULE}};
    // These seven join the two stops above to make nine, one more than the eight that the gradient
    // keeps.
    for (int i = 0; i < 7; ++i) stops.push_back({0.5f, theme::EDGE});
    const auto g = theme::linear_gradient_180(stops);
    // Angles are in radians, so 180 degrees is pi and 90 degrees is pi/2. The angle does not
    // depend on the stops: the empty list below still gets one.
    EXPECT_FLOAT_EQ(g.angle, 3.1415927f);
    EXPECT_EQ(g.count, 8u);
    EXPECT_FLOAT_EQ(g.stops[0].offset, 0.0f);
    EXPECT_FLOAT_EQ(theme::linear_gradient_90({}).angle, 1.5707964f);
}

TEST(EditorTheme, TabAndIconButtonsByStatus) {
    using S = toolkit::ButtonStatus;
    // A selected tab: raised with a drop shadow, pushed in without one while pressed.
    const auto raised = theme::tab_button_style(true, S::Active);
    EXPECT_GT(raised.shadow.color.a, 0.0f);
    EXPECT_EQ(raised.text_color, theme::TEXT);
    const auto pressed = theme::tab_button_style(true, S::Pressed);
    // The absence of a shadow is expressed as a shadow colour with zero alpha, so alpha is what
    // these tests compare.
    EXPECT_EQ(pressed.shadow.color.a, 0.0f);
    const auto idle = theme::tab_button_style(false, S::Active);
    EXPECT_FALSE(idle.background);
    EXPECT_EQ(idle.text_color, theme::CAPTION);
    // Disabled looks like idle.
    for (bool sel : {false, true}) {
        // Disabled is compared with Active for the same selection rather than with fixed colours,
        // so restyling both together keeps this passing.
        const auto d = theme::tab_button_style(sel, S::Disabled), a = theme::tab_button_style(sel, S::Active);
        EXPECT_EQ(d.text_color, a.text_color);
        EXPECT_EQ(d.shadow.color, a.shadow.color);
    }
    EXPECT_EQ(theme::icon_button_style(S::Hovered).text_color, theme::TEXT);
    EXPECT_EQ(theme::icon_button_style(S::Active).text_color, theme::CAPTION);
    EXPECT_FALSE(theme::icon_button_style(S::Active).background);
    EXPECT_EQ(theme::icon_button_style(S::Active).border.radius, toolkit::Radius(6));
}

TEST(EditorTheme, StylesThatIgnoreOrReplaceTheirColour) {
    const toolkit::Color pink{1, 0.2f, 0.6f, 0.5f};
    // The second argument switches the glow off: the dot then takes the RULE colour in place of
    // pink and casts no shadow.
    const auto off = theme::glow_dot_style(pink, true, toolkit::ContainerStatus::Active);
    EXPECT_EQ(std::get<toolkit::Color>(*off.background), theme::RULE);
    EXPECT_EQ(off.shadow.color.a, 0.0f);
    const auto on = theme::glow_dot_style(pink, false, toolkit::ContainerStatus::Active);
    // The shadow keeps pink's red, green and blue but has its own alpha of 0.35, which replaces
    // the 0.5 passed in.
    EXPECT_EQ(on.shadow.color, pink.with_alpha(0.35f));
    EXPECT_EQ(theme::mod_slot_source_style(pink, true, toolkit::ContainerStatus::Active).shadow.color.a, 0.0f);
    // An open pick-list is dark at the top, hovered or not, with the accent border.
    const auto open = theme::pick_list_style(1, 0.5f, 0.25f, toolkit::PickListStatus::Opened);
    const auto& og = std::get<toolkit::LinearGradient>(open.background);
    EXPECT_EQ(og.stops[1].color, theme::RAISED_BOTTOM);
    EXPECT_EQ(open.border.color, (toolkit::Color{1, 0.5f, 0.25f, 0.6f}));
    EXPECT_EQ(theme::search_field_style(toolkit::TextInputStatus::Hovered).border.color, theme::RIM);
}

}  // namespace
}  // namespace quorle::editor
