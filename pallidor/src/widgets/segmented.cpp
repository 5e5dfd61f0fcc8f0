/*
 * Lays out equal segments in a track, maps the pointer to one of them and turns a press into a
 * complete parameter gesture. `segment_width` is shared by `draw` and `segment_hit`, so what is
 * painted and what can be clicked stay aligned. A choice index and a normalized value are
 * converted through `steps_of`: `segmented_current` multiplies by it and `select_segment` divides
 * by it. The widget keeps only the hover in its tree state; the choice is read from the parameter
 * at each draw, and `damage` hashes the state that decides whether the control is reported as
 * changed.
 */
#include "pallidor/src/widgets/segmented.hpp"

#include <algorithm>
#include <cmath>

#include "pallidor/src/displays/display_palette.hpp"
#include "pallidor/src/displays/draw_primitives.hpp"
#include "pallidor/src/gestures/gesture_shell.hpp"
#include "pallidor/src/widgets/control_damage.hpp"
#include "pallidor/src/widgets/fixed_control.hpp"

namespace quorle::pallidor::widgets {

namespace tk = quorle::toolkit;
namespace dp = quorle::pallidor::displays;

namespace {

constexpr float kInset = 2.0f;
constexpr float kGap = 2.0f;
constexpr float kTwoPi = 6.2831855f;
constexpr int kPreviewSegments = 48;

// At least one, because `segment_width` divides by it; with no options the loops over `options`
// still draw and hit nothing.
std::uint32_t option_count(const Segmented& s) { return std::max<std::uint32_t>(1, std::uint32_t(s.options.size())); }

// What remains after both insets and the gaps between segments, shared equally. For a width of 110
// and three segments: (110 - 4 - 4) / 3 = 34.
float segment_width(const Segmented& s, float w) {
    const auto n = static_cast<float>(option_count(s));
    return (w - 2 * kInset - kGap * (n - 1)) / n;
}

float height_of(const Segmented& s) { return s.row_height.value_or(kSegmentedDefaultHeight); }

// The highest choice index, one less than the number of variants: four variants give 3. It never
// goes below 1, so an enumeration with a single variant still has a usable divisor. A boolean
// falls through to 1.
std::int32_t steps_of(const SegmentedParam& param) {
    if (const auto* e = std::get_if<gestures::EnumParam*>(&param))
        return std::max<std::int32_t>(std::int32_t((*e)->variants().size()) - 1, 1);
    if (const auto* i = std::get_if<gestures::IntParam*>(&param)) return std::max((*i)->step_count(), 1);
    return 1;
}

// Draws the waveform as 48 joined strokes centred on `c`. Screen y grows downwards, so the value
// is subtracted: with `ph` 12, a value of 1 lies 6 above the centre and -1 lies 6 below. Values
// outside -1..1 are clamped, and one that is not finite is drawn as 0.
void shape_preview(tk::Renderer& r, tk::Point c, float pw, float ph, const SegmentPreview& f, tk::Color colour) {
    const float left = c.x - pw / 2;
    auto y_of = [&](float v) { return c.y - ph / 2 * std::clamp(std::isfinite(v) ? v : 0.0f, -1.0f, 1.0f); };
    tk::Point prev{left, y_of(f(0.0f))};
    for (int i = 1; i <= kPreviewSegments; ++i) {
        // The last sample stops just short of 1, because a periodic function such as
        // `lfo_shape_fn` wraps phase 1 to the start of its cycle. Its x position still uses the
        // full width.
        const float t = i == kPreviewSegments ? 0.9999f : float(i) / kPreviewSegments;
        const tk::Point next{left + float(i) / kPreviewSegments * pw, y_of(f(t))};
        dp::stroke_line(r, prev, next, 1.5f, colour);
        prev = next;
    }
}

class SegmentedWidget final : public tk::Widget<gestures::ParamGesture> {
public:
    explicit SegmentedWidget(Segmented s) : s_(std::move(s)) {}
    tk::Sizing size() const override { return {s_.width, tk::Length::fixed(height_of(s_))}; }
    tk::Node layout(tk::Tree&, const tk::Limits& limits) override {
        const tk::Size size = limits.resolve(s_.width, tk::Length::shrink(), {0, 0});
        // The parent's limits win over the wanted row height, so a short row squeezes the segments
        // instead of overflowing.
        return tk::Node({size.width, std::clamp(height_of(s_), limits.min.height, limits.max.height)});
    }
    tk::Tag tag() const override { return tk::Tag::of<SegmentedState>(); }
    tk::State state() const override { return tk::State::make<SegmentedState>(); }

    void update(tk::Tree& tree, const tk::Event& event, const tk::Layout& layout, tk::Cursor cursor,
                gestures::GestureShell& shell, const tk::Rect&) override {
        auto& st = tree.state_as<SegmentedState>();
        const tk::Rect b = layout.bounds();
        if (std::holds_alternative<tk::mouse::CursorMoved>(event)) {
            const auto hit = cursor.available ? segment_hit(s_, b, cursor.position) : std::nullopt;
            if (hit) {
                // Movement inside the same segment asks for no redraw; only entering another
                // segment, or leaving them all for a gap or the outside, does.
                if (st.hovered && st.hovered_index == *hit) return;
                st.hovered = true;
                st.hovered_index = *hit;
                shell.request_redraw();
            } else if (st.hovered) {
                st.hovered = false;
                shell.request_redraw();
            }
        } else if (const auto* p = std::get_if<tk::mouse::ButtonPressed>(&event)) {
            if (p->button != tk::mouse::Button::Left || !cursor.available) return;
            const auto hit = segment_hit(s_, b, cursor.position);
            // A press on the inset or a gap returns before the capture, so the event stays
            // available to others. A press on the current segment is captured but emits no
            // gesture.
            if (!hit) return;
            if (*hit != segmented_current(s_.param)) select_segment(s_.param, shell, *hit);
            shell.capture_event();
        }
    }
    tk::mouse::Interaction mouse_interaction(const tk::Tree&, const tk::Layout& layout, tk::Cursor cursor,
                                             const tk::Rect&) const override {
        if (!cursor.available || !segment_hit(s_, layout.bounds(), cursor.position))
            return tk::mouse::Interaction::None;
        return tk::mouse::Interaction::Pointer;
    }
    void draw(const tk::Tree& tree, tk::Renderer& r, const tk::InheritedStyle&, const tk::Layout& layout, tk::Cursor,
              const tk::Rect& viewport) const override;
    void damage(const tk::Tree& tree, tk::Damage& d, const tk::InheritedStyle&, const tk::Layout& layout, tk::Cursor,
                const tk::Rect& viewport) const override {
        const auto& st = tree.state_as<SegmentedState>();
        // Optional values are hashed as a presence flag first and their number second, so `live`
        // at 0 differs from no `live`, and a hover on segment 0 from no hover. A stale
        // `hovered_index` is left out and cannot cause a repaint.
        tk::Hasher key;
        key.all(int(steps_of(s_.param)), int(segmented_current(s_.param)), s_.live.has_value(), st.hovered,
                s_.text_size, s_.button_style);
        if (s_.live) key.add(int(*s_.live));
        if (st.hovered) key.add(int(st.hovered_index));
        hash_colour(key, s_.accent);
        for (const SegmentOption& o : s_.options) {
            if (const auto* text = std::get_if<SegmentText>(&o)) {
                key.add(std::string_view(*text));
            } else {
                // A waveform is known by its samples.
                const auto& preview = std::get<SegmentPreview>(o);
                // 17 samples at phases 0, 1/16 and so on up to 1 stand for the function, which
                // cannot itself be hashed or compared.
                for (int i = 0; i <= 16 && preview; ++i) key.add(preview(float(i) / 16.0f));
            }
        }
        for (const std::string& sub : s_.sublabels) key.add(std::string_view(sub));
        report_control(d, layout.bounds(), viewport, key);
    }

private:
    Segmented s_;
};

void SegmentedWidget::draw(const tk::Tree& tree, tk::Renderer& r, const tk::InheritedStyle&, const tk::Layout& layout,
                           tk::Cursor, const tk::Rect& viewport) const {
    const auto& st = tree.state_as<SegmentedState>();
    const tk::Rect b = layout.bounds();
    const auto steps = static_cast<std::uint32_t>(steps_of(s_.param));
    const std::uint32_t chosen = segmented_current(s_.param);
    // `live` replaces the choice for the highlight only and is limited to the last index: with
    // three variants, a `live` of 5 highlights segment 2.
    const std::uint32_t active = std::min(s_.live.value_or(chosen), steps);
    const float sw = segment_width(s_, b.width);
    dp::recessed_well(r, b, 8, 1.0f);
    for (std::uint32_t i = 0; i < s_.options.size(); ++i) {
        const tk::Rect seg{b.x + kInset + float(i) * (sw + kGap), b.y + kInset, sw, b.height - 2 * kInset};
        const tk::Point c{seg.x + seg.width / 2, seg.y + seg.height / 2};
        const bool is_active = i == active;
        const bool hovered = st.hovered && st.hovered_index == i;
        if (s_.button_style) {
            // The hover lift applies only to raised segments; the pressed one keeps its plain face
            // colours.
            const float k = hovered && !is_active ? 0.08f : 0.0f;
            const tk::Color top = tk::lerp(kFaceTop, tk::kWhite, k), bottom = tk::lerp(kFaceBottom, tk::kWhite, k);
            if (is_active)
                dp::pressed_face(r, seg, 6, top, bottom, 1.0f);
            else
                dp::raised_face(r, seg, 6, top, bottom, 1.0f);
        } else if (is_active) {
            dp::raised_face(r, seg, 6, kFaceTop, kFaceBottom, 1.0f);
        } else if (hovered) {
            dp::fill_rounded_rect(r, seg, 6, tk::Color{1, 1, 1, 0.035f});
        }
        // The outline appears only while the live segment and the parameter's own choice differ,
        // so a settled control shows a single mark.
        if (s_.live && *s_.live != chosen && i == chosen) {
            tk::Border border;
            border.color = dp::FAINT;
            border.width = 1;
            border.radius = 6;
            r.fill_quad({seg, border}, tk::kTransparent);
        }
        if (const auto* text = std::get_if<SegmentText>(&s_.options[i])) {
            const bool has_sub = i < s_.sublabels.size();
            // With a second line the label moves up 7 and the sublabel sits 8 below the centre.
            // `sublabels` may be shorter than `options`; segments beyond its end keep one centred
            // line.
            const float ly = has_sub ? c.y - 7 : c.y;
            if (has_sub)
                dp::draw_label(r, s_.sublabels[i], tk::Font::mono(), 10.0f, c.x, c.y + 8, dp::LabelAlign::Centre,
                               is_active && s_.button_style ? dp::CAPTION : dp::DIM_TEXT, viewport);
            const tk::Color colour = is_active || hovered ? dp::TEXT : dp::CAPTION;
            const tk::Font font = is_active ? tk::Font::geist(tk::Weight::Medium) : s_.font;
            float lx = c.x;
            if (s_.button_style) {
                const float tw = dp::text_width_estimate(*text, s_.text_size);
                // Dot and text are centred as one group: a dot 4 wide, a gap of 5, then the text.
                // For an estimated text width of 31 the group is 40 wide, so it starts 20 left of
                // the centre, the dot's centre is 18 left, and the text is centred 4.5 right of
                // it.
                const float g = c.x - (tw + 9) / 2;
                dp::fill_circle(r, {g + 2, ly}, 2, is_active ? s_.accent : dp::FAINT);
                lx = g + 9 + tw / 2;
            }
            dp::draw_label(r, *text, font, s_.text_size, lx, ly, dp::LabelAlign::Centre, colour, viewport);
        } else {
            const auto& preview = std::get<SegmentPreview>(s_.options[i]);
            // Leaves 3 on each side and stops growing at 22: a segment 20 wide gets a waveform 14
            // wide.
            const float pw = std::max(1.0f, std::min(sw - 6, 22.0f));
            shape_preview(r, c, pw, 12, preview, is_active ? s_.accent : dp::CAPTION);
        }
    }
}

}  // namespace

std::uint32_t segmented_current(const SegmentedParam& param) {
    if (const auto* b = std::get_if<gestures::BoolParam*>(&param))
        return *b && std::lround(gestures::current_normalized(**b)) != 0 ? 1u : 0u;
    const float v = std::visit([](auto* p) { return p ? gestures::current_normalized(*p) : 0.0f; }, param);
    const std::int32_t steps = steps_of(param);
    const long index = std::lround(float(steps) * v);
    return static_cast<std::uint32_t>(std::clamp<long>(index, 0, steps));
}

// Each segment includes its left edge and excludes its right one. For a track at x 0 with width
// 110 and three segments, they begin at 2, 38 and 74 and are 34 wide, so x 36 up to 38 hits
// nothing.
std::optional<std::uint32_t> segment_hit(const Segmented& s, const tk::Rect& b, tk::Point p) {
    if (!(p.y >= b.y + kInset && p.y < b.y + b.height - kInset)) return std::nullopt;
    const float sw = segment_width(s, b.width);
    for (std::uint32_t i = 0; i < s.options.size(); ++i) {
        const float left = b.x + kInset + float(i) * (sw + kGap);
        if (p.x >= left && p.x < left + sw) return i;
    }
    return std::nullopt;
}

// Emits one whole gesture per call: once begin is sent, no path returns before end. A null
// parameter returns before begin and emits nothing. An index past the last step is limited to it
// for enumerations and integers, and a nonzero index means true for a boolean.
void select_segment(const SegmentedParam& param, gestures::GestureShell& shell, std::uint32_t index) {
    if (const auto* e = std::get_if<gestures::EnumParam*>(&param)) {
        if (!*e) return;
        gestures::EnumParam& p = **e;
        const std::int32_t steps = steps_of(param);
        // Index to normalized value: index 2 of four variants is 2/3.
        const float x = float(std::min<std::int32_t>(std::int32_t(index), steps)) / float(steps);
        const auto ref = gestures::ref_of(p);
        gestures::emit_begin(shell, ref);
        const std::int32_t v = gestures::variant_of(p, p.range().unnormalize(x));
        // The comparison is made on variants, not on normalized floats, so rounding noise cannot
        // cause a set. The value sent is normalized again from the variant and therefore lies
        // exactly on its step.
        if (v != gestures::variant_of(p, gestures::unmodulated_plain(p)))
            gestures::emit_set(shell, ref, p.range().normalize(v));
        gestures::emit_end(shell, ref);
    } else if (const auto* i = std::get_if<gestures::IntParam*>(&param)) {
        if (!*i) return;
        gestures::IntParam& p = **i;
        const std::int32_t steps = p.step_count() >= 2 ? p.step_count() : 1;
        const float x = float(std::min<std::int32_t>(std::int32_t(index), steps)) / float(steps);
        const auto ref = gestures::ref_of(p);
        gestures::emit_begin(shell, ref);
        const std::int32_t m = p.range().unnormalize(x);
        if (m != gestures::unmodulated_plain(p)) gestures::emit_set(shell, ref, p.range().normalize(m));
        gestures::emit_end(shell, ref);
    } else if (const auto* bp = std::get_if<gestures::BoolParam*>(&param)) {
        if (!*bp) return;
        gestures::BoolParam& p = **bp;
        const auto ref = gestures::ref_of(p);
        gestures::emit_begin(shell, ref);
        const bool target = index != 0;
        if (target != gestures::unmodulated_plain(p)) gestures::emit_set(shell, ref, target ? 1.0f : 0.0f);
        gestures::emit_end(shell, ref);
    }
}

// Kind 0 is the sine and every other kind the triangle. The triangle takes the fractional part of
// the phase, then rises from 0 to 1 at 0.25, falls through 0 at 0.5 to -1 at 0.75, and returns to
// 0. A phase of -0.25 wraps to 0.75 and gives -1.
float lfo_shape_fn(std::uint32_t kind, float x) {
    if (kind == 0) return std::sin(kTwoPi * x);
    const float p = x - std::floor(x);
    if (p < 0.25f) return 4 * p;
    if (p < 0.75f) return 2 - 4 * p;
    return 4 * p - 4;
}

// Both ends are included: 0 to 1 gives two previews, and a first kind above the last gives none.
// Each function captures `k` by value, since it outlives the loop.
std::vector<SegmentOption> shape_options(std::uint32_t first, std::uint32_t last) {
    std::vector<SegmentOption> out;
    for (std::uint32_t k = first; k <= last; ++k)
        out.emplace_back(SegmentPreview([k](float x) { return lfo_shape_fn(k, x); }));
    return out;
}

tk::Element<gestures::ParamGesture> segmented_element(Segmented s) {
    return tk::Element<gestures::ParamGesture>(std::make_unique<SegmentedWidget>(std::move(s)));
}

}  // namespace quorle::pallidor::widgets
