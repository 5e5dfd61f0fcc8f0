// The colours the displays and widgets draw with. The editor's theme uses the same names for
// the same colours and takes them from here.
#pragma once

#include "toolkit/core/color.hpp"

namespace quorle::pallidor::displays {

using toolkit::Color;

inline constexpr Color GRID = Color::hex(0x1C1F23);        // grid lines of plots
inline constexpr Color RULE = Color::hex(0x24282D);        // zero lines, centre lines, value markers
inline constexpr Color FAINT = Color::hex(0x3A3F46);       // inactive handles, faint traces
inline constexpr Color AXIS_TEXT = Color::hex(0x5A6068);   // axis labels
inline constexpr Color DIM_TEXT = Color::hex(0x7E848C);    // secondary captions
inline constexpr Color CAPTION = Color::hex(0x9AA0A8);     // captions and legends
inline constexpr Color CYAN = Color::hex(0x22C9DC);        // the right channel or second series
inline constexpr Color DELAY_BLUE = Color::hex(0x6A9DEA);  // the delay display's loop curve
inline constexpr Color TEXT = Color::hex(0xE9EBEE);        // primary text

// The editor's accent; displays receive it from the view that builds them.
inline constexpr Color kAccent{1.0f, 0.5411765f, 0.23921569f, 1.0f};
inline constexpr float kCurveFillAlpha = 0.12f;
inline constexpr float kHandleRingAlpha = 0.55f;

}  // namespace quorle::pallidor::displays
