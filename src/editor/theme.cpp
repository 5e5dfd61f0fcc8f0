/*
 * Builds each style as a fresh value from the palette and a few flags. Raised surfaces run from
 * RAISED_TOP to RAISED_BOTTOM, and pressed or opened ones swap the two, while sunken ones start
 * dark and reach their flat colour within the first 12 to 15 percent of the height. Container
 * styles ignore their status argument; button, pick-list and text-field styles choose colours by
 * it. A member that a function does not set keeps the toolkit's default.
 */
#include "src/editor/theme.hpp"

#include <algorithm>

#include "src/editor/ui_scale.hpp"

namespace quorle::editor::theme {

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kHalfPi = 1.5707964f;
// Fraction of the way to white for hovered chips and pick-lists, and for the top of the dragged
// rack row.
constexpr float kHoverLift = 0.08f;
constexpr Color black_at(float a) { return Color{0, 0, 0, a}; }
constexpr Color white_at(float a) { return Color{1, 1, 1, a}; }

// The corner radius is part of the border, so a rounded shape without an outline still needs one,
// transparent and zero wide.
toolkit::Border no_border(toolkit::Radius radius) { return {toolkit::kTransparent, 0, radius}; }

LinearGradient gradient(float angle, const std::vector<GradientStop>& stops) {
    LinearGradient g(angle);
    for (const auto& s : stops) g.add_stop(std::clamp(s.offset, 0.0f, 1.0f), s.color);
    return g;
}

LinearGradient top_down(Color top, Color bottom) { return linear_gradient_180({{0.0f, top}, {1.0f, bottom}}); }

bool hovered_or_pressed(ButtonStatus s) { return s == ButtonStatus::Hovered || s == ButtonStatus::Pressed; }

}  // namespace

// The result is opaque whatever alpha c had, so a see-through colour needs with_alpha after the
// lift, not before. A channel of 0.5 with t at 0.08 becomes 0.54.
Color lifted(Color c, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return {c.r + (1 - c.r) * t, c.g + (1 - c.g) * t, c.b + (1 - c.b) * t, 1.0f};
}

// The 55 is the percentage removed, not the part kept: a channel of 0.2 becomes 0.09.
Color darkened_55(Color c) { return {c.r * 0.45f, c.g * 0.45f, c.b * 0.45f, 1.0f}; }

toolkit::Shadow drop_shadow() { return {black_at(0.45f), {0, 1}, 2}; }

LinearGradient linear_gradient_180(const std::vector<GradientStop>& stops) { return gradient(kPi, stops); }
LinearGradient linear_gradient_90(const std::vector<GradientStop>& stops) { return gradient(kHalfPi, stops); }

// ---- container styles ----

ContainerStyle card_container_style(ContainerStatus) {
    ContainerStyle s;
    s.text_color = TEXT;
    s.background = CARD_HEAD;
    s.border = no_border({3, 3, 0, 0});
    return s;
}

ContainerStyle card_text_style(ContainerStatus) {
    ContainerStyle s;
    s.text_color = TEXT;
    // The last stop is at 0.4, so the lower 60 percent stays plain MENU_BG.
    s.background = linear_gradient_180({{0.0f, RAISED_BOTTOM}, {0.4f, MENU_BG}});
    s.border = no_border(3);
    return s;
}

ContainerStyle dark_panel_style(ContainerStatus) {
    ContainerStyle s;
    s.text_color = TEXT;
    // The dark start acts as a shadow under the top edge and makes the panel look sunken; from 12
    // percent down it is plain FIELD.
    s.background = linear_gradient_180({{0.0f, lerp_color(FIELD, toolkit::kBlack, 0.55f)}, {0.12f, FIELD}});
    s.border = {RIM, 1, 4};
    return s;
}

ContainerStyle header_style(ContainerStatus) {
    ContainerStyle s;
    s.text_color = CAPTION;
    s.background = linear_gradient_180({{0.0f, lerp_color(INSET, toolkit::kBlack, 0.55f)}, {0.15f, INSET}});
    s.border = no_border(8);
    return s;
}

ContainerStyle chip_container_style(ContainerStatus) {
    ContainerStyle s;
    s.background = HOVER_FILL;
    s.border = {RULE, 1, 4};
    return s;
}

ContainerStyle well_style(ContainerStatus) {
    ContainerStyle s;
    s.background = black_at(0.16f);
    s.border = no_border(5);
    return s;
}

ContainerStyle glow_dot_style(Color colour, bool off, ContainerStatus) {
    ContainerStyle s;
    s.border = no_border(4);
    if (off) {
        s.background = RULE;
    } else {
        s.background = colour;
        // With no offset, the blur spreads evenly to all sides and reads as a glow instead of a
        // shadow.
        s.shadow = {colour.with_alpha(0.35f), {0, 0}, 4};
    }
    return s;
}

ContainerStyle left_bar_style(Color colour, ContainerStatus) {
    ContainerStyle s;
    s.background = colour;
    s.border = no_border({6, 0, 0, 6});
    return s;
}

ContainerStyle fill_style(Color colour, ContainerStatus) {
    ContainerStyle s;
    s.background = colour;
    return s;
}

// Gives the same result as glow_dot_style, with bypassed in the place of off. Change both together
// to keep the dots alike.
ContainerStyle mod_slot_source_style(Color colour, bool bypassed, ContainerStatus) {
    ContainerStyle s;
    s.border = no_border(4);
    if (bypassed) {
        s.background = RULE;
    } else {
        s.background = colour;
        s.shadow = {Color{colour.r, colour.g, colour.b, 0.35f}, {0, 0}, 4};
    }
    return s;
}

// Selection decides the fill and shadow, drop_target only the border, so a selected row can carry
// the accent outline too.
ContainerStyle rack_row_style(Color accent, bool selected, bool drop_target, ContainerStatus) {
    ContainerStyle s;
    if (selected) {
        s.background = top_down(RAISED_TOP, RAISED_BOTTOM);
        s.shadow = drop_shadow();
    } else {
        s.background = black_at(0.18f);
    }
    // Both borders use radius 6, so the corners keep their shape when the outline appears.
    s.border = drop_target ? toolkit::Border{accent, 1, 6} : no_border(6);
    return s;
}

ContainerStyle rack_slot_placeholder_style(Color accent, bool drop_target, ContainerStatus) {
    ContainerStyle s;
    s.background = black_at(0.3f);
    // The outline stays one pixel wide and changes only its colour, from EDGE to the accent.
    s.border = {drop_target ? accent : EDGE, 1, 6};
    return s;
}

ContainerStyle rack_drag_ghost_style(Color accent, ContainerStatus) {
    // See-through, with a faint edge of its own: the accent outline of the row it would drop
    // onto shows through it and is the only one.
    constexpr float kGhostOpacity = 0.82f;
    ContainerStyle s;
    // The alpha is applied after lifted, which would otherwise reset it to 1.
    s.background =
        top_down(lifted(RAISED_TOP, kHoverLift).with_alpha(kGhostOpacity), RAISED_BOTTOM.with_alpha(kGhostOpacity));
    s.border = {Color{accent.r, accent.g, accent.b, 0.25f}, 1, 6};
    s.shadow = {black_at(0.3f), {0, 3}, 6};
    return s;
}

ContainerStyle sync_frame_style(ContainerStatus) {
    ContainerStyle s;
    s.text_color = CAPTION;
    s.background = linear_gradient_180({{0.0f, darkened_55(INSET)}, {0.15f, INSET}});
    s.border = no_border(8);
    s.snap = false;
    return s;
}

// ---- button styles ----

ButtonStyle icon_button_style(ButtonStatus status) {
    ButtonStyle s;
    s.border = no_border(6);
    // Idle and disabled set no background, only the dimmer text colour.
    if (hovered_or_pressed(status)) {
        s.background = HOVER_FILL;
        s.text_color = TEXT;
    } else {
        s.text_color = CAPTION;
    }
    return s;
}

ButtonStyle raised_button_style(bool selected, ButtonStatus status) {
    ButtonStyle s;
    s.border = no_border(6);
    // The order of the tests matters. Pressed comes before selected, so pressing a selected button
    // inverts its gradient and drops its shadow; selected comes before hovered, so a selected
    // button looks the same under the pointer.
    if (status == ButtonStatus::Pressed) {
        s.background = top_down(RAISED_BOTTOM, RAISED_TOP);
        s.text_color = TEXT;
    } else if (selected) {
        s.background = top_down(RAISED_TOP, RAISED_BOTTOM);
        s.text_color = TEXT;
        s.shadow = drop_shadow();
    } else if (status == ButtonStatus::Hovered) {
        s.background = white_at(0.035f);
        s.text_color = TEXT;
    } else {
        s.text_color = CAPTION;
    }
    return s;
}

ButtonStyle tab_button_style(bool selected, ButtonStatus status) { return raised_button_style(selected, status); }

ButtonStyle toggle_pill_style(ButtonStatus status) {
    ButtonStyle s;
    s.border = {RULE, 1, 8};
    if (hovered_or_pressed(status)) {
        s.background = HOVER_FILL;
        s.text_color = TEXT;
    } else {
        s.background = MENU_BG;
        s.text_color = CAPTION;
    }
    return s;
}

ButtonStyle fx_page_button_style(ButtonStatus status) {
    ButtonStyle s;
    // The border is one pixel wide even when transparent, so hovering changes its colour and not
    // its width.
    s.border = {hovered_or_pressed(status) ? white_at(0.25f) : toolkit::kTransparent, 1, 8};
    return s;
}

ButtonStyle chip_button_style(bool selected, ButtonStatus status) {
    ButtonStyle s;
    s.border = no_border(5);
    // Only Hovered lifts the colours; a press returns to the plain ones and shows itself by the
    // swapped gradient.
    const float t = status == ButtonStatus::Hovered ? kHoverLift : 0.0f;
    const Color top = lerp_color(RAISED_TOP, toolkit::kWhite, t);
    const Color bottom = lerp_color(RAISED_BOTTOM, toolkit::kWhite, t);
    // Selected and pressed share the inverted gradient without a shadow, but only selected
    // brightens the text to TEXT.
    const bool pushed = selected || status == ButtonStatus::Pressed;
    s.background = pushed ? top_down(bottom, top) : top_down(top, bottom);
    s.text_color = selected ? TEXT : CAPTION;
    if (!pushed) s.shadow = drop_shadow();
    return s;
}

// ---- pick-lists and text fields ----

toolkit::PickListStyle pick_list_style(float ar, float ag, float ab, toolkit::PickListStatus status) {
    const Color accent_border{ar, ag, ab, 0.6f};
    Color top = RAISED_TOP, bottom = RAISED_BOTTOM, border = black_at(0.45f);
    if (status == toolkit::PickListStatus::Hovered) {
        top = lifted(RAISED_TOP, kHoverLift);
        bottom = lifted(RAISED_BOTTOM, kHoverLift);
        border = accent_border;
    } else if (status == toolkit::PickListStatus::Opened) {
        // Swapping the ends makes the field look pushed in while its menu is open.
        top = RAISED_BOTTOM;
        bottom = RAISED_TOP;
        border = accent_border;
    }
    toolkit::PickListStyle s;
    // A thin highlight along the top edge. It is lifted from the top already chosen for the
    // status, so it follows the hovered and opened colours.
    s.background = linear_gradient_180({{0.0f, lifted(top, 0.07f)}, {0.12f, top}, {1.0f, bottom}});
    s.text = TEXT;
    s.placeholder = DIM_TEXT;
    s.handle = DIM_TEXT;
    s.border = {border, 1, 6};
    return s;
}

toolkit::PickListMenuStyle pick_list_menu_style() {
    toolkit::PickListMenuStyle s;
    s.background = MENU_BG;
    s.border = {RULE, 1, 8};
    s.text = CAPTION;
    s.selected_text = TEXT;
    s.selected_background = RULE;
    s.shadow = {};
    return s;
}

toolkit::TextInputStyle search_field_style(toolkit::TextInputStatus status) {
    toolkit::TextInputStyle s;
    s.background = linear_gradient_180({{0.0f, darkened_55(FIELD)}, {0.12f, FIELD}});
    // Focus changes only the border's colour; the other statuses share RIM.
    s.border = {status == toolkit::TextInputStatus::Focused ? ACCENT.with_alpha(0.5f) : RIM, 1, 4};
    s.icon = DIM_TEXT;
    s.placeholder = DIM_TEXT;
    s.value = TEXT;
    s.selection = ACCENT.with_alpha(0.35f);
    return s;
}

}  // namespace quorle::editor::theme
