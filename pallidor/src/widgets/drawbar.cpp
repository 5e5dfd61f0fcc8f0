/*
 * Draws a vertical slider for one integer parameter and turns pointer events into changes of it.
 * The drag state lives in the tree as DrawbarState and the value stays in the parameter, so the
 * widget itself holds only its description. An update wraps the parameter and the geometry in
 * callbacks for track_update; draw and damage read the same state and value afterwards. Painting
 * and pointer input share the geometry functions at the end, so a press lands where the track is
 * seen.
 */
#include "pallidor/src/widgets/drawbar.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include "pallidor/src/displays/display_palette.hpp"
#include "pallidor/src/displays/draw_primitives.hpp"
#include "pallidor/src/gestures/reset_emitters.hpp"
#include "pallidor/src/widgets/control_damage.hpp"

namespace quorle::pallidor::widgets {

namespace tk = quorle::toolkit;
namespace dp = quorle::pallidor::displays;

namespace {

// Half of kCapHeight, so at value 0 the cap's top edge lies exactly on the top of the bounds.
constexpr float kTrackInsetTop = 6.0f;
constexpr float kTrackReserve = 28.0f;  // slot insets plus the text line
constexpr float kCapWidth = 22.0f;
constexpr float kCapHeight = 12.0f;
constexpr float kDimmedAlpha = 0.4f;
constexpr float kDimmedFillAlpha = 0.35f;
constexpr float kHoverLift = 0.08f;
constexpr std::size_t kTickBatch = 32;  // tick rectangles per fill (even: both sides of a step)

// Infinities and NaN become 0, not the nearest end, so no non-finite value reaches the geometry.
float clamp01(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }
float luma(tk::Color c) { return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b; }

// The parameter is held through a plain pointer and is not owned, so it must outlive the widget.
// With a null pointer nothing is drawn or reported and events are ignored.
class DrawbarWidget final : public tk::Widget<gestures::ParamGesture> {
public:
    explicit DrawbarWidget(Drawbar d) : d_(std::move(d)) {}

    tk::Sizing size() const override { return {d_.width, d_.height}; }
    tk::Node layout(tk::Tree&, const tk::Limits& limits) override {
        return tk::Node(limits.resolve(d_.width, d_.height, {kDrawbarWidth, 0}));
    }
    tk::Tag tag() const override { return tk::Tag::of<DrawbarState>(); }
    tk::State state() const override { return tk::State::make<DrawbarState>(); }

    void draw(const tk::Tree& tree, tk::Renderer& r, const tk::InheritedStyle&, const tk::Layout& layout,
              tk::Cursor cursor, const tk::Rect& viewport) const override;
    void damage(const tk::Tree& tree, tk::Damage& d, const tk::InheritedStyle&, const tk::Layout& layout,
                tk::Cursor cursor, const tk::Rect& viewport) const override {
        if (!d_.param) return;
        const auto& s = tree.state_as<DrawbarState>();
        const tk::Rect b = layout.bounds();
        const gestures::IntParam& p = *d_.param;
        const float v = gestures::current_normalized(p);
        // Must stay the same test as in draw: it decides whether the value or the label is
        // painted. A drag keeps the control lit when the pointer has left the bounds.
        const bool lit = s.track.dragging || cursor.is_over(b);
        tk::Hasher key;
        key.all(v, lit, s.track.dragging, d_.dimmed, d_.text_size, int(p.step_count()));
        // Only the text that is on show goes into the key, so a new label causes no repaint while
        // the value covers it.
        if (lit)
            key.add(std::string_view(p.text_of(v, true)));
        else
            key.add(std::string_view(d_.label));
        hash_colour(key, d_.accent);
        hash_colour(key, d_.bar_colour);
        report_control(d, b, viewport, key);
    }
    void update(tk::Tree& tree, const tk::Event& event, const tk::Layout& layout, tk::Cursor cursor,
                gestures::GestureShell& shell, const tk::Rect&) override {
        if (!d_.param) return;
        auto& s = tree.state_as<DrawbarState>();
        const tk::Rect b = layout.bounds();
        gestures::IntParam& p = *d_.param;
        TrackActions actions{
            [b](tk::Point at) { return drawbar_track_position(b, at.y); },
            [&p, b](tk::Point at) { return drawbar_cap(b, clamp01(gestures::current_normalized(p))).contains(at); },
            [&p](GestureShell& sh, TrackDrag& t, tk::Point at, float pos, bool shift, bool on_handle) {
                drag_start_int(t, sh, p, at, pos, shift, true, on_handle);
            },
            [&p, b](GestureShell& sh, TrackDrag& t, tk::Point at, float pos, bool shift) {
                // The track length does not depend on the value, so 0 serves as well as the
                // current one.
                drag_step_int(t, sh, p, at, pos, shift, true, drawbar_geometry(b, 0).length, 1.0f);
            },
            [&p](GestureShell& sh) { gestures::reset_int_to_default(sh, p); },
        };
        track_update(s, event, b, cursor, shell, actions);
    }
    tk::mouse::Interaction mouse_interaction(const tk::Tree& tree, const tk::Layout& layout, tk::Cursor cursor,
                                             const tk::Rect&) const override {
        return track_interaction(tree.state_as<DrawbarState>(), layout.bounds(), cursor);
    }

private:
    Drawbar d_;
};

void DrawbarWidget::draw(const tk::Tree& tree, tk::Renderer& r, const tk::InheritedStyle&, const tk::Layout& layout,
                         tk::Cursor cursor, const tk::Rect& viewport) const {
    if (!d_.param) return;
    const auto& s = tree.state_as<DrawbarState>();
    const tk::Rect b = layout.bounds();
    const gestures::IntParam& p = *d_.param;
    const float v = clamp01(gestures::current_normalized(p));
    const DrawbarGeometry g = drawbar_geometry(b, v);
    const float a = d_.dimmed ? kDimmedAlpha : 1.0f;
    const bool dragging = s.track.dragging;
    const bool lit = dragging || cursor.is_over(b);

    // The step ticks on both sides of the slot, filled together.
    const std::int32_t n = p.step_count();
    std::array<tk::Rect, kTickBatch> ticks;
    std::size_t count = 0;
    const tk::Color tick_colour = dp::FAINT.with_alpha(a);
    // A range of n steps has n + 1 ticks, and the test of n keeps the division below from running
    // with zero steps.
    for (std::int32_t i = 0; n > 0 && i <= n; ++i) {
        // Half a pixel up centres the one-pixel line on its step. With 8 steps on a 160 px track
        // the ticks are 20 px apart, the first at top - 0.5.
        const float yi = g.top + static_cast<float>(i) * g.length / static_cast<float>(n) - 0.5f;
        ticks[count++] = {g.cx - 9, yi, 5, 1};
        ticks[count++] = {g.cx + 4, yi, 5, 1};
        // Two rectangles are added per step and the batch size is even, so the count meets the
        // size exactly and never runs past it. Eight steps make 18 rectangles and leave them all
        // to the fill after the loop.
        if (count == ticks.size()) {
            r.fill_rects(ticks, tick_colour);
            count = 0;
        }
    }
    r.fill_rects(std::span<const tk::Rect>(ticks.data(), count), tick_colour);
    dp::recessed_well(r, {g.cx - 3, g.top - 3, 6, g.length + 6}, 3, a);
    // Reaches 2 px past both ends, so at value 0 a 4 px stub remains, hidden under the cap.
    dp::fill_rounded_rect(r, {g.cx - 2, g.top - 2, 4, g.cap_y - g.top + 4}, 2,
                          d_.dimmed ? d_.accent.with_alpha(kDimmedFillAlpha) : d_.accent);

    tk::Color top = tk::lerp(d_.bar_colour, tk::kWhite, 0.15f);
    tk::Color bottom = tk::lerp(d_.bar_colour, tk::kBlack, 0.13f);
    // Judged before the hover lift, so the grip line does not switch between dark and light when
    // the pointer enters.
    const bool light = luma(top) > 0.5f;
    if (lit) {
        top = tk::lerp(top, tk::kWhite, kHoverLift);
        bottom = tk::lerp(bottom, tk::kWhite, kHoverLift);
    }
    const tk::Rect cap = drawbar_cap(b, v);
    dp::raised_face(r, cap, 3, top, bottom, a);
    dp::fill_rect(r, {g.cx - 8, g.cap_y - 6, 16, 1}, tk::Color{1, 1, 1, 0.07f * a});
    if (light) {
        dp::fill_rect(r, {g.cx - 8, g.cap_y - 0.5f, 16, 1}, tk::Color{0, 0, 0, 0.5f * a});
        dp::fill_rect(r, {g.cx - 8, g.cap_y + 0.5f, 16, 1}, tk::Color{1, 1, 1, 0.3f * a});
    } else {
        dp::fill_rect(r, {g.cx - 8, g.cap_y - 0.5f, 16, 1}, tk::Color{1, 1, 1, 0.45f * a});
    }
    if (dragging) {
        tk::Border border;
        border.color = d_.accent.with_alpha(0.6f);
        border.width = 1;
        border.radius = 3;
        r.fill_quad({cap, border}, tk::kTransparent);
    }

    const float ty = b.y + b.height - 8;
    if (lit) {
        const std::string text = p.text_of(gestures::current_normalized(p), true);
        // Dimming wins over dragging: a faded control keeps the grey text even while it is pulled.
        const tk::Color c = d_.dimmed ? dp::AXIS_TEXT : dragging ? d_.accent : dp::TEXT;
        dp::draw_label(r, text, tk::Font::mono(), d_.text_size, g.cx, ty, dp::LabelAlign::Centre, c, viewport);
    } else {
        dp::draw_label(r, d_.label, d_.label_font, d_.text_size, g.cx, ty, dp::LabelAlign::Centre,
                       d_.dimmed ? dp::AXIS_TEXT : dp::CAPTION, viewport);
    }
}

}  // namespace

DrawbarGeometry drawbar_geometry(const tk::Rect& b, float v) {
    const float top = b.y + kTrackInsetTop;
    // Bounds lower than the reserve give a track of length 0, and the cap then stays at the top
    // for every value. At a height of 128 the length is 100, and v = 0.5 puts the cap centre at
    // b.y + 56.
    const float length = std::max(0.0f, b.height - kTrackReserve);
    return {b.x + b.width / 2, top, length, top + clamp01(v) * length};
}

tk::Rect drawbar_cap(const tk::Rect& b, float v) {
    const DrawbarGeometry g = drawbar_geometry(b, v);
    return {g.cx - kCapWidth / 2, g.cap_y - kCapHeight / 2, kCapWidth, kCapHeight};
}

// The inverse of drawbar_geometry's cap_y: at a height of 128, py = b.y + 56 gives 50 / 100 = 0.5.
// Points above or below the track yield 0 or 1, so a drag may leave the bounds. Inset and reserve
// must match those used there.
float drawbar_track_position(const tk::Rect& b, float py) {
    const float length = std::max(0.0f, b.height - kTrackReserve);
    if (!(length > 0.0f)) return 0.0f;
    return clamp01((py - (b.y + kTrackInsetTop)) / length);
}

tk::Element<gestures::ParamGesture> drawbar_element(Drawbar d) {
    return tk::Element<gestures::ParamGesture>(std::make_unique<DrawbarWidget>(std::move(d)));
}

}  // namespace quorle::pallidor::widgets
