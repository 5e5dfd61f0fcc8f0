// The UI scale: the editor is designed for 900 x 580 logical pixels and grows with its window up
// to 1.75 times that. The root view computes the scale from the size it is given and parks it
// in a per-thread cell while it builds the widget tree; view builders read it through `scaled`.
// Widgets never read it while drawing or handling input. GUI thread.
#pragma once

#include "toolkit/core/color.hpp"

namespace quorle::editor {

inline constexpr float kDesignWidth = 900.0f;
inline constexpr float kDesignHeight = 580.0f;
inline constexpr float kMinUiScale = 1.0f;
inline constexpr float kMaxUiScale = 1.75f;

// The scale for an available size against a design size: the smaller ratio, 1.0 .. 1.75.
float ui_scale_for(float width, float height, float design_width, float design_height);

// The calling thread's cell; 1.0 until written.
float& ui_scale_cell();

// round(x * scale), half away from zero.
float scaled(float x);
float scaled_4();
float scaled_6();
float scaled_8();
float scaled_10();
float scaled_12();

// a + (b - a) * clamp(t, 0, 1) on all four channels.
toolkit::Color lerp_color(toolkit::Color a, toolkit::Color b, float t);

// Sets the cell for one view build and puts the previous value back afterwards.
class ScopedUiScale {
public:
    explicit ScopedUiScale(float scale) : saved_(ui_scale_cell()) { ui_scale_cell() = scale; }
    ~ScopedUiScale() { ui_scale_cell() = saved_; }
    ScopedUiScale(const ScopedUiScale&) = delete;
    ScopedUiScale& operator=(const ScopedUiScale&) = delete;

private:
    float saved_;
};

}  // namespace quorle::editor
