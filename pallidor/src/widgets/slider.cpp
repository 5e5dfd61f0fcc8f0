/*
 * Converts between a normalized value and pixel positions on a horizontal track, and connects one
 * float parameter to the shared track input. `slider_geometry` is the single source of positions:
 * drawing, the handle's hit area, the press position and the fine drag's length all derive from
 * it. Input goes through `track_update`, which receives the slider's own behaviour as a set of
 * callbacks, while the drag itself lives in the tree state. Without a parameter the widget draws
 * nothing and ignores events.
 */
#include "pallidor/src/widgets/slider.hpp"
#include "pallidor/src/widgets/control_damage.hpp"

#include <algorithm>
#include <cmath>

#include "pallidor/src/displays/display_palette.hpp"
#include "pallidor/src/displays/draw_primitives.hpp"
#include "pallidor/src/gestures/reset_emitters.hpp"

namespace quorle::pallidor::widgets {

namespace tk = quorle::toolkit;
namespace dp = quorle::pallidor::displays;

namespace {

// Half of `kHandle`, so at either end of the track the handle's disc just touches the edge of the
// bounds. Changing one without the other would let the disc stick out or stop short.
constexpr float kInset = 6.0f;
constexpr float kHandle = 12.0f;
constexpr float kDisabledAlpha = 0.4f;
constexpr float kLift = 0.08f;
constexpr tk::Color kHandleTop = dp::HANDLE_TOP;
constexpr tk::Color kHandleBottom = dp::HANDLE_BOTTOM;

// `std::clamp` would pass NaN through, so values that are not finite are replaced first. Positive
// infinity becomes 0 as well, not 1.
float clamp01(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }

class SliderWidget final : public tk::Widget<gestures::ParamGesture> {
public:
    explicit SliderWidget(Slider s) : s_(s) {}

    tk::Sizing size() const override { return {s_.width, s_.height}; }
    tk::Node layout(tk::Tree&, const tk::Limits& limits) override {
        const tk::Size size = limits.resolve(s_.width, tk::Length::shrink(), {0, 0});
        // The node is at most `kSliderHeight` high whatever `Slider::height` asks for, and lower
        // when the limits allow less.
        return tk::Node({size.width, std::min(kSliderHeight, limits.max.height)});
    }
    tk::Tag tag() const override { return tk::Tag::of<SliderState>(); }
    tk::State state() const override { return tk::State::make<SliderState>(); }

    void draw(const tk::Tree& tree, tk::Renderer& r, const tk::InheritedStyle&, const tk::Layout& layout,
              tk::Cursor cursor, const tk::Rect&) const override {
        if (!s_.param) return;
        const auto& st = tree.state_as<SliderState>();
        const tk::Rect b = layout.bounds();
        const SliderGeometry g = slider_geometry(b, gestures::current_normalized(*s_.param));
        const float a = s_.disabled ? kDisabledAlpha : 1.0f;
        const bool dragging = st.track.dragging;
        const bool hovered = !s_.disabled && cursor.is_over(b);
        dp::recessed_well(r, {b.x + 3, g.line_y - 3, g.length + 6, 6}, 3, a);
        tk::Color fill = s_.accent;
        if (s_.disabled)
            fill = dp::FAINT;
        else if (hovered && !dragging)
            fill = tk::lerp(s_.accent, tk::kWhite, 0.2f);
        // The fill spans from the centre to the handle in either direction, with 2 extra at each
        // end. With the centre at 56 and the handle at 81 it runs from 54 to 83; at the centre a
        // stub 4 wide remains.
        dp::fill_rounded_rect(
            r, {std::min(g.handle_x, g.centre_x) - 2, g.line_y - 2, std::abs(g.handle_x - g.centre_x) + 4, 4}, 2, fill);
        tk::Color top = kHandleTop, bottom = kHandleBottom;
        if (hovered || dragging) {
            top = tk::lerp(top, tk::kWhite, kLift);
            bottom = tk::lerp(bottom, tk::kWhite, kLift);
        }
        const tk::Rect handle{g.handle_x - kHandle / 2, g.line_y - kHandle / 2, kHandle, kHandle};
        dp::raised_face(r, handle, kHandle / 2, top, bottom, a);
        if (!s_.disabled && (hovered || dragging)) {
            tk::Border border;
            border.color = s_.accent.with_alpha(dragging ? 0.6f : 0.35f);
            border.width = 1;
            border.radius = kHandle / 2;
            r.fill_quad({handle, border}, tk::kTransparent);
        }
    }

    void damage(const tk::Tree& tree, tk::Damage& d, const tk::InheritedStyle&, const tk::Layout& layout,
                tk::Cursor cursor, const tk::Rect& viewport) const override {
        if (!s_.param) return;
        const tk::Rect b = layout.bounds();
        tk::Hasher key;
        // Hover is taken from the cursor, as in `draw`, because no hover flag is read from the
        // state.
        key.all(gestures::current_normalized(*s_.param), tree.state_as<SliderState>().track.dragging,
                !s_.disabled && cursor.is_over(b), s_.disabled);
        hash_colour(key, s_.accent);
        report_control(d, b, viewport, key);
    }

    void update(tk::Tree& tree, const tk::Event& event, const tk::Layout& layout, tk::Cursor cursor,
                gestures::GestureShell& shell, const tk::Rect&) override {
        if (!s_.param) return;
        auto& st = tree.state_as<SliderState>();
        // Comes before any other handling, so a slider disabled in mid-drag passes its state to
        // `track_disabled` instead of continuing to follow the pointer.
        if (s_.disabled) {
            track_disabled(st, shell);
            return;
        }
        const tk::Rect b = layout.bounds();
        gestures::FloatParam& p = *s_.param;
        // Built anew for each event, so the callbacks work with the current bounds. The handle
        // test reads the parameter when called and so follows the handle to its present place.
        TrackActions actions{
            [b](tk::Point at) { return slider_track_position(b, at.x); },
            [&p, b](tk::Point at) { return slider_handle(b, gestures::current_normalized(p)).contains(at); },
            [&p](GestureShell& sh, TrackDrag& t, tk::Point at, float pos, bool shift, bool on_handle) {
                drag_start_float(t, sh, p, at, pos, shift, true, on_handle);
            },
            [&p, b](GestureShell& sh, TrackDrag& t, tk::Point at, float pos, bool shift) {
                // Only the track length is needed here, and it does not depend on the value, so 0
                // is passed.
                drag_step_float(t, sh, p, at, pos, shift, true, slider_geometry(b, 0).length);
            },
            [&p](GestureShell& sh) { gestures::reset_float_to_default(sh, p); },
        };
        track_update(st, event, b, cursor, shell, actions);
    }
    tk::mouse::Interaction mouse_interaction(const tk::Tree& tree, const tk::Layout& layout, tk::Cursor cursor,
                                             const tk::Rect&) const override {
        if (s_.disabled) return tk::mouse::Interaction::None;
        return track_interaction(tree.state_as<SliderState>(), layout.bounds(), cursor);
    }

private:
    Slider s_;
};

}  // namespace

// For bounds at x 0 and 112 wide, the track starts at 6 and is 100 long; a value of 0.75 puts the
// handle at 81, and the centre is 56. The line lies 6 above the bottom edge, which is the middle
// only at a height of 12. The minimum length of 1 protects the division in
// `slider_track_position`.
SliderGeometry slider_geometry(const tk::Rect& b, float v) {
    const float left = b.x + kInset;
    const float length = std::max(1.0f, b.width - 2 * kInset);
    return {left, length, b.y + b.height - kInset, left + clamp01(v) * length, left + length / 2};
}

tk::Rect slider_handle(const tk::Rect& b, float v) {
    const SliderGeometry g = slider_geometry(b, v);
    return {g.handle_x - kHandle / 2, g.line_y - kHandle / 2, kHandle, kHandle};
}

// The inverse of the handle position: on a slider 112 wide at x 0, a pointer at 31 gives (31 - 6)
// / 100 = 0.25. Points left or right of the track give 0 or 1.
float slider_track_position(const tk::Rect& b, float px) {
    const SliderGeometry g = slider_geometry(b, 0);
    return clamp01((px - g.left) / g.length);
}

tk::Element<gestures::ParamGesture> slider_element(Slider s) {
    return tk::Element<gestures::ParamGesture>(std::make_unique<SliderWidget>(s));
}

}  // namespace quorle::pallidor::widgets
