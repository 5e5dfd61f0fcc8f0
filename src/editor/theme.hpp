// The editor's theme: one dark palette, one accent, the two gradient builders and the style
// functions the frame (header, cards, pick-lists, rack rows) and the pages attach to the
// toolkit's elements. Every style is a pure function of its captured inputs and the element's
// status, evaluated by the toolkit at each draw; nothing depends on the host or the UI scale.
//
// Index: palette / derived colours / gradients / container styles / button styles /
// pick-list, menu and text-field styles.
#pragma once

#include <vector>

#include "pallidor/src/displays/display_palette.hpp"
#include "pallidor/src/modulation/mod_styles.hpp"
#include "toolkit/widgets/button.hpp"
#include "toolkit/widgets/container.hpp"
#include "toolkit/widgets/pick_list.hpp"
#include "toolkit/widgets/text_input.hpp"

namespace quorle::editor::theme {

using toolkit::ButtonStatus;
using toolkit::ButtonStyle;
using toolkit::Color;
using toolkit::ContainerStatus;
using toolkit::ContainerStyle;
using toolkit::GradientStop;
using toolkit::LinearGradient;

// ---- palette (the editor's one palette, display_palette.hpp) ----
using pallidor::displays::ACCENT;
using pallidor::displays::AXIS_TEXT;
using pallidor::displays::BACKGROUND;
using pallidor::displays::CAPTION;
using pallidor::displays::CARD_HEAD;
using pallidor::displays::CYAN;
using pallidor::displays::DIM_TEXT;
using pallidor::displays::EDGE;
using pallidor::displays::FAINT;
using pallidor::displays::FIELD;
using pallidor::displays::GRID;
using pallidor::displays::HOVER_FILL;
using pallidor::displays::INSET;
using pallidor::displays::MENU_BG;
using pallidor::displays::RAISED_BOTTOM;
using pallidor::displays::RAISED_TOP;
using pallidor::displays::RIM;
using pallidor::displays::RULE;
using pallidor::displays::TEXT;

// ---- derived colours ----
// c + (white - c) * t on all four channels, t clamped to 0..1.
Color lifted(Color c, float t);
// c * 0.45 on red, green and blue, alpha 1.
Color darkened_55(Color c);
// Black at 0.45, one pixel down, blur 2.
toolkit::Shadow drop_shadow();

// ---- gradients (offsets clamped to 0..1, at most eight stops) ----
LinearGradient linear_gradient_180(const std::vector<GradientStop>& stops);  // top to bottom
LinearGradient linear_gradient_90(const std::vector<GradientStop>& stops);   // left to right

// ---- container styles ----
ContainerStyle card_container_style(ContainerStatus s);
ContainerStyle card_text_style(ContainerStatus s);
ContainerStyle dark_panel_style(ContainerStatus s);
ContainerStyle header_style(ContainerStatus s);
ContainerStyle chip_container_style(ContainerStatus s);
using pallidor::modulation::mod_overlay_container_style;
ContainerStyle well_style(ContainerStatus s);
ContainerStyle glow_dot_style(Color colour, bool off, ContainerStatus s);
ContainerStyle left_bar_style(Color colour, ContainerStatus s);
ContainerStyle fill_style(Color colour, ContainerStatus s);
using pallidor::modulation::mod_chip_style;
ContainerStyle mod_slot_source_style(Color colour, bool bypassed, ContainerStatus s);
ContainerStyle rack_row_style(Color accent, bool selected, bool drop_target, ContainerStatus s);
ContainerStyle rack_slot_placeholder_style(Color accent, bool drop_target, ContainerStatus s);
ContainerStyle rack_drag_ghost_style(Color accent, ContainerStatus s);
ContainerStyle sync_frame_style(ContainerStatus s);

// ---- button styles (disabled looks like idle) ----
ButtonStyle icon_button_style(ButtonStatus s);
ButtonStyle tab_button_style(bool selected, ButtonStatus s);
ButtonStyle raised_button_style(bool selected, ButtonStatus s);
ButtonStyle toggle_pill_style(ButtonStatus s);
ButtonStyle fx_page_button_style(ButtonStatus s);
ButtonStyle chip_button_style(bool selected, ButtonStatus s);

// ---- pick-lists and text fields ----
toolkit::PickListStyle pick_list_style(float accent_r, float accent_g, float accent_b, toolkit::PickListStatus s);
toolkit::PickListMenuStyle pick_list_menu_style();
toolkit::TextInputStyle search_field_style(toolkit::TextInputStatus s);

}  // namespace quorle::editor::theme
