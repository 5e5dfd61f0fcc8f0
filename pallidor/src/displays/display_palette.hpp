// The editor's one palette: every colour the frame, the widgets and the displays draw with,
// named by role. The theme's style functions, the widgets' defaults and the displays take their
// colours from here and spell none of their own.
#pragma once

#include "toolkit/core/color.hpp"

namespace quorle::pallidor::displays {

using toolkit::Color;

// ---- text and lines ----
inline constexpr Color TEXT = Color::hex(0xE9EBEE);       // primary text
inline constexpr Color CAPTION = Color::hex(0x9AA0A8);    // captions and legends, secondary text
inline constexpr Color DIM_TEXT = Color::hex(0x7E848C);   // secondary captions, placeholders, headings
inline constexpr Color AXIS_TEXT = Color::hex(0x5A6068);  // axis labels, hints, bypassed names
inline constexpr Color FAINT = Color::hex(0x3A3F46);      // inactive handles, faint traces, unlit dots
inline constexpr Color RULE = Color::hex(0x24282D);       // zero lines, centre lines, value markers, dividers
inline constexpr Color GRID = Color::hex(0x1C1F23);       // grid lines of plots

// ---- accents and series ----
inline constexpr Color ACCENT{1.0f, 0.5411765f, 0.23921569f, 1.0f};  // #FF8A3D: focus, selection, arcs
inline constexpr Color CYAN = Color::hex(0x22C9DC);        // the right channel or second series, the lower manual
inline constexpr Color DELAY_BLUE = Color::hex(0x6A9DEA);  // the delay display's loop curve

// ---- surfaces, lightest to darkest ----
inline constexpr Color RAISED_TOP = Color::hex(0x262A30);     // top of raised surfaces
inline constexpr Color RAISED_BOTTOM = Color::hex(0x1B1E22);  // bottom of raised surfaces
inline constexpr Color MENU_BG = Color::hex(0x15171A);        // pick-list menus
inline constexpr Color CARD_HEAD = Color::hex(0x111316);      // header strips of cards
inline constexpr Color INSET = Color::hex(0x0E0F11);          // inset panels, wells, knob bezels
inline constexpr Color FIELD = Color::hex(0x0A0B0D);          // recessed fields, display panels
inline constexpr Color EDGE = Color::hex(0x0A0B0C);           // card hairlines
inline constexpr Color BACKGROUND = Color::hex(0x08090A);     // behind the pages
inline constexpr Color RIM = Color::hex(0x050506);            // dark outlines of recessed fields
inline constexpr Color HOVER_FILL = GRID;                     // hover fill and chip background

// ---- materials of the instrument's controls ----
// Drawbar caps and the tab switches' faces.
inline constexpr Color CAP_IVORY{0.93f, 0.92f, 0.89f, 1.0f};
inline constexpr Color CAP_BROWN{0.48f, 0.29f, 0.17f, 1.0f};
inline constexpr Color CAP_BLACK{0.14f, 0.14f, 0.15f, 1.0f};
// The slider's handle.
inline constexpr Color HANDLE_TOP{0.64313728f, 0.66666669f, 0.69411767f, 1.0f};
inline constexpr Color HANDLE_BOTTOM{0.50196081f, 0.52549022f, 0.55686277f, 1.0f};
// The XY pad's travel line (before its alpha).
inline constexpr Color PAD_TRAVEL{0.7960784f, 0.3882353f, 0.7137255f, 1.0f};
// The on-screen keyboard: naturals light, sharps dark (the inverted keyboard swaps them).
inline constexpr Color KEY_LIGHT_EDGE{0.62f, 0.65f, 0.69f, 1};
inline constexpr Color KEY_LIGHT_TOP{0.74f, 0.76f, 0.79f, 1};
inline constexpr Color KEY_LIGHT_BOTTOM{0.86f, 0.875f, 0.89f, 1};
inline constexpr Color KEY_LIGHT_LABEL{0.47f, 0.50f, 0.54f, 1};
inline constexpr Color KEY_DARK_BODY_TOP{0.06f, 0.065f, 0.075f, 1};
inline constexpr Color KEY_DARK_BODY_BOTTOM{0.10f, 0.11f, 0.12f, 1};
inline constexpr Color KEY_DARK_CAP_TOP{0.12f, 0.13f, 0.15f, 1};
inline constexpr Color KEY_DARK_CAP_BOTTOM{0.20f, 0.215f, 0.235f, 1};
inline constexpr Color KEY_DARK_LABEL{0.55f, 0.58f, 0.62f, 1};
inline constexpr Color KEY_ZONE_LABEL{0.08f, 0.09f, 0.10f, 1.0f};
// The zone bar: a wooden bar on felt, with brass handles.
inline constexpr Color ZONE_FELT{0.29f, 0.157f, 0.149f, 1.0f};
inline constexpr Color ZONE_LABEL{0.812f, 0.784f, 0.741f, 1.0f};
inline constexpr Color ZONE_SOFT_TEXT{0.592f, 0.565f, 0.529f, 1.0f};
inline constexpr Color ZONE_BRIGHT_TEXT{0.914f, 0.898f, 0.871f, 1.0f};
inline constexpr Color ZONE_BODY_TOP{0.227f, 0.141f, 0.086f, 1.0f};
inline constexpr Color ZONE_BODY_MID{0.165f, 0.098f, 0.059f, 1.0f};
inline constexpr Color ZONE_BODY_BOTTOM{0.110f, 0.063f, 0.039f, 1.0f};
inline constexpr Color ZONE_HANDLE_BRIGHT_TOP{0.91f, 0.867f, 0.773f, 1};
inline constexpr Color ZONE_HANDLE_BRIGHT_BOTTOM{0.608f, 0.553f, 0.447f, 1};
inline constexpr Color ZONE_HANDLE_TOP{0.749f, 0.69f, 0.573f, 1};
inline constexpr Color ZONE_HANDLE_BOTTOM{0.478f, 0.431f, 0.345f, 1};

inline constexpr float kCurveFillAlpha = 0.12f;
inline constexpr float kHandleRingAlpha = 0.55f;

}  // namespace quorle::pallidor::displays
