/*
 * Turns a left press inside the bounds into one complete edit of a boolean parameter, and paints
 * the pill from that parameter's current value plus two passing flags, hovered and pressed, kept
 * in the tree state. update changes the flags, draw reads them, and damage hashes the same inputs
 * so that a change of look is reported. Without a parameter all three do nothing, though the size
 * is still taken up. toggle_bool closes its edit within the press, so the release only ends the
 * pushed-in look.
 */
#include "pallidor/src/widgets/toggle_button.hpp"

#include <cmath>
#include <variant>

#include "pallidor/src/displays/display_palette.hpp"
#include "pallidor/src/displays/draw_primitives.hpp"
#include "pallidor/src/widgets/control_damage.hpp"
#include "pallidor/src/widgets/fixed_control.hpp"
#include "pallidor/src/widgets/hover.hpp"
#include "toolkit/canvas/frame.hpp"

namespace quorle::pallidor::widgets {

namespace tk = quorle::toolkit;
namespace dp = quorle::pallidor::displays;
namespace cv = quorle::toolkit::canvas;

namespace {

// The two angles add up to a full turn, so the gap is centred on 12 o'clock: about 39.6 degrees on
// either side, where the bar stands.
constexpr float kGlyphArcFrom = 0.6911504f;  // radians clockwise from 12 o'clock
constexpr float kGlyphArcTo = 5.5920353f;

// Exactly 0.5 counts as off. Drawing and toggle_bool share this test, so a press flips the state
// that is shown.
bool is_on(const gestures::BoolParam& p) { return gestures::current_normalized(p) > 0.5f; }

class ToggleButtonWidget final : public FixedControl<ToggleButtonState> {
public:
    explicit ToggleButtonWidget(ToggleButton t) : t_(std::move(t)) {}
    tk::Size fixed_size() const override { return toggle_button_size(t_); }

    void update(tk::Tree& tree, const tk::Event& event, const tk::Layout& layout, tk::Cursor cursor,
                gestures::GestureShell& shell, const tk::Rect&) override {
        if (!t_.param) return;
        auto& s = tree.state_as<ToggleButtonState>();
        const tk::Rect b = layout.bounds();
        if (std::holds_alternative<tk::mouse::CursorMoved>(event)) {
            track_hover(s.hovered, cursor, b, shell);
        } else if (const auto* p = std::get_if<tk::mouse::ButtonPressed>(&event)) {
            // Other presses leave before capture_event, so they stay uncaptured.
            if (p->button != tk::mouse::Button::Left || !cursor.is_over(b)) return;
            toggle_bool(shell, *t_.param);
            s.pressed = true;
            shell.request_redraw();
            shell.capture_event();
        } else if (const auto* r = std::get_if<tk::mouse::ButtonReleased>(&event)) {
            // No bounds test here: the pointer may have left the pill before the release, and the
            // button would otherwise stay pushed in.
            if (r->button == tk::mouse::Button::Left && s.pressed) {
                s.pressed = false;
                shell.request_redraw();
            }
        }
    }
    tk::mouse::Interaction mouse_interaction(const tk::Tree&, const tk::Layout& layout, tk::Cursor cursor,
                                             const tk::Rect&) const override {
        return pointer_over(cursor, layout.bounds());
    }
    void draw(const tk::Tree& tree, tk::Renderer& r, const tk::InheritedStyle&, const tk::Layout& layout, tk::Cursor,
              const tk::Rect& viewport) const override;
    void damage(const tk::Tree& tree, tk::Damage& d, const tk::InheritedStyle&, const tk::Layout& layout, tk::Cursor,
                const tk::Rect& viewport) const override {
        if (!t_.param) return;
        const auto& s = tree.state_as<ToggleButtonState>();
        tk::Hasher key;
        // Whatever draw reads must go into this key, or a change of it goes unreported. has_value
        // is hashed apart from the text because an empty label still draws the light, while a
        // missing one draws the glyph.
        key.all(is_on(*t_.param), s.pressed, s.hovered, t_.compact, t_.label.has_value());
        if (t_.label) key.add(std::string_view(*t_.label));
        hash_colour(key, t_.accent);
        report_control(d, layout.bounds(), viewport, key);
    }

private:
    ToggleButton t_;
};

void ToggleButtonWidget::draw(const tk::Tree& tree, tk::Renderer& r, const tk::InheritedStyle&,
                              const tk::Layout& layout, tk::Cursor, const tk::Rect& viewport) const {
    if (!t_.param) return;
    const auto& s = tree.state_as<ToggleButtonState>();
    const tk::Rect b = layout.bounds();
    const bool on = is_on(*t_.param);
    // Being held affects only the face and the shift; the light and the glyph take the accent from
    // `on` alone.
    const bool lit = on || s.pressed;
    const float hb = t_.compact ? 18.0f : 22.0f;
    // The full-size pill sinks by 1 when lit, which is why toggle_button_size gives 23 for a body
    // of 22.
    const float shift = !t_.compact && lit ? 1.0f : 0.0f;
    const tk::Rect body{b.x, b.y + shift, b.width, hb};
    const float radius = t_.compact ? 4.0f : 5.0f;
    const float k = s.hovered ? 0.08f : 0.0f;
    const tk::Color top = tk::lerp(kFaceTop, tk::kWhite, k);
    const tk::Color bottom = tk::lerp(kFaceBottom, tk::kWhite, k);
    if (lit)
        dp::pressed_face(r, body, radius, top, bottom, 1.0f);
    else
        dp::raised_face(r, body, radius, top, bottom, 1.0f);

    const float cy = b.y + shift + hb / 2;
    if (t_.label) {
        const float light_r = t_.compact ? 2.0f : 2.5f;
        const float light_x = b.x + (t_.compact ? 7.0f : 9.0f) + light_r;
        dp::fill_circle(r, {light_x, cy}, light_r, on ? t_.accent : dp::FAINT);
        // The text starts 9 + 5 + 6 = 20 from the left edge, or 7 + 4 + 5 = 16 when compact.
        const float text_x = light_x + light_r + (t_.compact ? 5.0f : 6.0f);
        dp::draw_label(r, *t_.label, tk::Font::geist(), t_.compact ? 10.5f : 11.0f, text_x, cy, dp::LabelAlign::Left,
                       on || s.hovered ? dp::TEXT : dp::CAPTION, viewport);
        return;
    }
    const float R = 0.24f * hb;
    const tk::Point g{b.x + b.width / 2, b.y + shift + hb / 2 + 0.08f * R};
    const tk::Color colour = on ? t_.accent : s.hovered ? dp::CAPTION : dp::DIM_TEXT;
    cv::Frame f(r, b);
    f.push_transform();
    // The paths use the same coordinates as the bounds; this shift brings them to the frame's own
    // origin.
    f.translate({-b.x, -b.y});
    const cv::Path arc = dp::arc_path(g, R, kGlyphArcFrom, kGlyphArcTo).path;
    const cv::Path bar = cv::Path().move_to({g.x, g.y - 1.15f * R}).line_to({g.x, g.y - 0.05f * R});
    auto stroke = [&](tk::Color c, float width) {
        cv::Stroke st;
        st.style = c;
        st.width = width;
        st.cap = cv::LineCap::Round;
        st.join = cv::LineJoin::Round;
        f.stroke(arc, st);
        f.stroke(bar, st);
    };
    // The wide faint stroke comes first so that the glyph lies on top of its halo.
    if (on) stroke(t_.accent.with_alpha(0.1f), 4.0f);
    stroke(colour, 1.6f);
    f.pop_transform();
}

}  // namespace

tk::Size toggle_button_size(const ToggleButton& t) {
    if (!t.label) return t.compact ? tk::Size{18, 18} : tk::Size{22, 23};
    const float s = t.compact ? 10.5f : 11.0f;
    // The text start used in draw plus a right margin equal to the left one: 20 + 9 = 29, compact
    // 16 + 7 = 23.
    const float p = t.compact ? 23.0f : 29.0f;
    return {std::ceil(dp::text_width_estimate(*t.label, s) + p), t.compact ? 18.0f : 23.0f};
}

void toggle_bool(gestures::GestureShell& shell, gestures::BoolParam& p) {
    const bridge::params::ParamRef ref = gestures::ref_of(p);
    gestures::emit_begin(shell, ref);
    const bool target = !is_on(p);
    // The target comes from the current value, the comparison from the unmodulated one. If
    // modulation lifts an off parameter to on, the target is off, which it already holds, and only
    // Begin and End go out.
    if (target != gestures::unmodulated_plain(p)) gestures::emit_set(shell, ref, target ? 1.0f : 0.0f);
    gestures::emit_end(shell, ref);
}

tk::Element<gestures::ParamGesture> toggle_button_element(ToggleButton t) {
    return tk::Element<gestures::ParamGesture>(std::make_unique<ToggleButtonWidget>(std::move(t)));
}

}  // namespace quorle::pallidor::widgets
