/*
 * Derives the UI scale from the window size, keeps one value per thread and rounds lengths by it.
 */
#include "src/editor/ui_scale.hpp"

#include <algorithm>
#include <cmath>

namespace quorle::editor {

float ui_scale_for(float width, float height, float design_width, float design_height) {
    if (design_width <= 0 || design_height <= 0) return 1.0f;
    const float rx = width / design_width;
    const float ry = height / design_height;
    float r;
    // A NaN ratio gives way to the other one; if both are NaN, the finite test below returns 1.
    if (std::isnan(ry))
        r = rx;
    else if (std::isnan(rx))
        r = ry;
    else
        r = std::min(rx, ry);
    if (!std::isfinite(r)) return 1.0f;
    // For example, 1350 x 725 against 900 x 580 gives 1.5 and 1.25, so the result is 1.25.
    return std::clamp(r, kMinUiScale, kMaxUiScale);
}

float& ui_scale_cell() {
    thread_local float cell = 1.0f;
    return cell;
}

// At scale 1.25, 6 becomes 7.5 and rounds to 8.
float scaled(float x) { return std::round(x * ui_scale_cell()); }
float scaled_4() { return scaled(4.0f); }
float scaled_6() { return scaled(6.0f); }
float scaled_8() { return scaled(8.0f); }
float scaled_10() { return scaled(10.0f); }
float scaled_12() { return scaled(12.0f); }

toolkit::Color lerp_color(toolkit::Color a, toolkit::Color b, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

}  // namespace quorle::editor
