/*
 * Turns mouse, wheel and modifier events into begin, set and end gestures for a knob's parameter,
 * and works out its size, hit areas and cursor shape. KnobWidget holds the Knob description and
 * passes toolkit calls, with the KnobState kept in the widget tree, to free functions. knob_update
 * first deals with a missing, disabled or exchanged parameter and only then picks a handler. A
 * press opens an edit and a pointer drag in the state, moves add to a running normalized value and
 * send it, and the release ends both. An assign drag that travels far enough hands its tracker to
 * a ring drag.
 */
#include "pallidor/src/widgets/knob.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <variant>

#include "pallidor/src/gestures/reset_emitters.hpp"
#include "pallidor/src/gestures/set_emitters.hpp"
#include "pallidor/src/widgets/control_damage.hpp"
#include "pallidor/src/widgets/fixed_control.hpp"
#include "pallidor/src/widgets/hover.hpp"

namespace quorle::pallidor::widgets {

namespace tk = quorle::toolkit;
using gestures::GestureShell;

namespace {

constexpr float kLabelMargin = 12.0f;  // 6 px each side
constexpr float kTextReserve = 18.0f;  // 3 px gap and a 15 px line
constexpr float kPixelsPerRange = kKnobDragSpanPx;

// NaN and both infinities become 0; std::clamp alone would hand a NaN back.
float clamp01(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }

// The enumeration parameter wins if both pointers are set. One of them has to be set, since
// k.param is dereferenced unchecked; knob_update's has_param test ensures that for the handlers.
bridge::params::ParamRef value_ref(const Knob& k) {
    return k.is_enum() ? gestures::ref_of(*k.enum_param) : gestures::ref_of(*k.param);
}

// Drags and wheel steps start from this value rather than the displayed one, so that modulation is
// not written back into the parameter.
float unmodulated_value(const Knob& k) {
    return k.is_enum() ? gestures::unmodulated_normalized(*k.enum_param) : gestures::unmodulated_normalized(*k.param);
}

// Ends whatever drag runs: its edit, its hidden cursor.
void end_value_drag(KnobState& s, GestureShell& shell) {
    // Also runs with no drag open, as at an ordinary press; ending an idle tracker leaves the
    // cursor alone.
    s.value_edit.end(shell);
    s.value_drag.end();
}

void end_ring_drag(KnobState& s, GestureShell& shell) {
    if (!s.ring_drag) return;
    // The edit must end before the reset, which destroys it together with the tracker.
    s.ring_drag->edit.end(shell);
    s.ring_drag.reset();  // the tracker's drop shows a hidden cursor
}

void disabled_update(KnobState& s, GestureShell& shell) {
    // Runs for whatever event reaches a disabled knob, so a drag caught midway closes its edit and
    // frees the cursor without waiting for the release. An assign drag is dropped without sending
    // its click edits.
    end_value_drag(s, shell);
    end_ring_drag(s, shell);
    s.assign_drag.end();
    if (s.hovered) {
        s.hovered = false;
        shell.request_redraw();
    }
}

// The value of a drag or a wheel target, sent by the rule of the emitters.
void send_value(const Knob& k, GestureShell& shell, float normalized) {
    if (k.is_enum())
        gestures::set_enum_normalized(shell, *k.enum_param, normalized);
    else
        gestures::set_float_normalized(shell, *k.param, normalized);
}

// Compares what the parameter would hold, not the normalized numbers: a step that lands on the
// same variant or the same snapped value is no change, and on_wheel saves it up.
bool value_would_change(const Knob& k, float target) {
    if (k.is_enum()) {
        const gestures::EnumParam& p = *k.enum_param;
        return gestures::variant_of(p, p.range().unnormalize(target)) !=
               gestures::variant_of(p, gestures::unmodulated_plain(p));
    }
    return gestures::snap_normalized(*k.param, target) != gestures::unmodulated_plain(*k.param);
}

void on_moved(const Knob& k, KnobState& s, const tk::Rect& bounds, tk::Cursor cursor, GestureShell& shell) {
    if (!cursor.available) return;  // no position: nothing moved
    const tk::Point at = cursor.position;
    const float f = s.modifiers.shift() ? kKnobFineFactor : 1.0f;
    track_hover(s.hovered, cursor, bounds, shell);
    const bool ring = knob_ring_hit(k, bounds, cursor);
    if (ring != s.ring_hovered) {
        s.ring_hovered = ring;
        shell.request_redraw();
    }
    // Where an assignment turned into a ring drag in this event: its edits reach the amount
    // only after the event, so the amount it starts from stands for the parameter's value.
    std::optional<float> assigned_amount;
    // Without an amount parameter no travel is counted, so the assign drag stays a click however
    // far the pointer goes.
    if (!s.assign_drag.idle() && k.assign && k.assign->amount_param) {
        const tk::Vector d = drag_delta(s.assign_drag, at);
        // Travel is the summed path, not the distance from the press: 2 px right and 2 px back
        // make 4 and pass the threshold of 3.
        s.travel += std::abs(d.x) + std::abs(d.y);
        if (s.travel > kKnobAssignTravelPx) {
            for (const auto& e : k.assign->assign_edits) gestures::emit_set_once(shell, e.param, e.normalized);
            gestures::FloatParam& amount = *k.assign->amount_param;
            // With assign edits the slot is new and starts at a plain amount of 0, which a linear
            // range of -1 to 1 would normalize to 0.5. Without them the amount's present value is
            // the start.
            const float start = k.assign->assign_edits.empty() ? gestures::unmodulated_normalized(amount)
                                                               : amount.range().normalize(0.0f);
            end_ring_drag(s, shell);
            RingDrag ring_drag;
            // The edit opens after the assign edits were sent, so those stay outside the amount's
            // begin and end.
            ring_drag.edit.begin(shell, gestures::ref_of(amount));
            ring_drag.tracker = std::move(s.assign_drag);  // leaves the assign drag idle
            ring_drag.amount = start;
            ring_drag.param = &amount;
            s.ring_drag = std::move(ring_drag);
            assigned_amount = start;
        }
        shell.capture_event();
    }
    if (s.ring_drag) {
        // Second reading of the same event when an assign drag was just converted. A locked
        // tracker still measures from its anchor, so the movement that passed the threshold also
        // changes the amount; an unlocked one has already stored this position and gives zero.
        const tk::Vector d = drag_delta(s.ring_drag->tracker, at);
        RingDrag& r = *s.ring_drag;
        // Screen y grows downwards, hence the negative divisor: 30 px up is -30 / -300 = +0.1 of
        // the range, or +0.02 with Shift.
        r.amount = clamp01(r.amount + d.y / -kPixelsPerRange * f);
        if (assigned_amount) {
            // A purely horizontal move can pass the threshold and leave the amount at its start;
            // then no Set is sent.
            if (r.amount != *assigned_amount) gestures::emit_set(shell, r.edit.param(), r.amount);
        } else if (r.param) {
            gestures::set_float_normalized(shell, *r.param, r.amount);
        }
        shell.capture_event();
    }
    if (!s.value_drag.idle()) {
        const tk::Vector d = drag_delta(s.value_drag, at);
        // The sum is kept here instead of being read back from the parameter, so movements smaller
        // than one snapping step still add up. Clamping at each move makes a drag beyond the end
        // respond as soon as it turns back.
        s.running_value = clamp01(s.running_value + d.y / -kPixelsPerRange * f);
        send_value(k, shell, s.running_value);
        shell.capture_event();
    }
}

void on_pressed(const Knob& k, KnobState& s, const tk::Rect& bounds, tk::Cursor cursor, GestureShell& shell) {
    if (!cursor.available) return;
    const tk::Point at = cursor.position;
    const bool over = cursor.is_over(bounds);
    const bool ring = knob_ring_hit(k, bounds, cursor);
    // Assign mode comes first: while it is on, a press on the dial or the ring neither edits the
    // value nor resets it.
    if (k.assign && (over || ring)) {
        s.assign_drag = pointer_lock_begin(at, true, shell.platform());
        s.travel = 0.0f;
        shell.request_redraw();
        shell.capture_event();
        return;
    }
    if (ring) {
        // The old drag must be gone before the new lock begins; ending it afterwards would show
        // the cursor the new lock has just hidden.
        end_ring_drag(s, shell);
        RingDrag ring_drag;
        ring_drag.edit.begin(shell, gestures::ref_of(*k.ring_amount));
        ring_drag.tracker = pointer_lock_begin(at, true, shell.platform());
        ring_drag.amount = gestures::unmodulated_normalized(*k.ring_amount);
        ring_drag.param = k.ring_amount;
        s.ring_drag = std::move(ring_drag);
        shell.request_redraw();
        shell.capture_event();
        return;
    }
    if (!over) return;
    // The previous click decides whether this one is a double. Only presses that get this far are
    // stored, so one on the ring or in assign mode is never the first half of a double click.
    const tk::mouse::Click click =
        tk::mouse::Click::make(at, tk::mouse::Button::Left, s.last_click ? &*s.last_click : nullptr);
    s.last_click = click;
    // A press whose release never arrived leaves nothing open behind the new one.
    end_value_drag(s, shell);
    // A reset returns before an edit or a drag is opened, so the release that follows finds
    // nothing to end and is not captured.
    if (s.modifiers.control() || click.kind == tk::mouse::Click::Kind::Double) {
        if (k.is_enum())
            gestures::reset_enum_to_default(shell, *k.enum_param);
        else
            gestures::reset_float_to_default(shell, *k.param);
        shell.capture_event();
        return;
    }
    s.value_edit.begin(shell, value_ref(k));
    s.value_drag = pointer_lock_begin(at, true, shell.platform());
    s.running_value = unmodulated_value(k);
    shell.capture_event();
}

void on_released(const Knob& k, KnobState& s, const tk::Rect& bounds, tk::Cursor cursor, GestureShell& shell) {
    if (!s.ring_drag && s.assign_drag.idle()) {
        // No drag of this knob is open, so the release belongs to someone else and is left
        // uncaptured.
        if (s.value_drag.idle() && !s.value_edit.is_open()) return;
        end_value_drag(s, shell);
        s.hovered = cursor.is_over(bounds);
        shell.request_redraw();
        shell.capture_event();
        return;
    }
    if (s.ring_drag) {
        end_ring_drag(s, shell);
    } else {
        // The assign drag never passed its threshold: a click.
        s.assign_drag.end();
        if (k.assign)
            for (const auto& e : k.assign->click_edits) gestures::emit_set_once(shell, e.param, e.normalized);
    }
    s.ring_hovered = knob_ring_hit(k, bounds, cursor);
    shell.request_redraw();
    shell.capture_event();
}

void on_wheel(const Knob& k, KnobState& s, const tk::mouse::ScrollDelta& delta, const tk::Rect& bounds,
              tk::Cursor cursor, GestureShell& shell) {
    if (!s.value_drag.idle() || !cursor.is_over(bounds)) return;
    shell.capture_event();  // a knob under the cursor never lets its container scroll
    const bool lines = delta.unit == tk::mouse::ScrollDelta::Unit::Lines;
    float step = 0.0f;
    if (k.is_enum()) {
        const auto n = static_cast<float>(k.enum_param->variants().size());
        // One wheel line moves an enumeration by one variant: with 5 variants the step is 1 / 4 =
        // 0.25. A single variant would divide by zero and takes the fixed line step instead. Shift
        // does not apply here.
        step = !lines ? delta.y / kPixelsPerRange : n > 1.0f ? delta.y / (n - 1.0f) : delta.y * kKnobWheelLine;
    } else {
        step = lines ? delta.y * kKnobWheelLine : delta.y / kPixelsPerRange;
        if (s.modifiers.shift()) step *= kKnobFineFactor;
    }
    // Has to come before the sum: a NaN in the accumulator would stay there, and clamp01 would
    // turn each later target into 0.
    if (!std::isfinite(step)) return;
    s.wheel_accumulator += step;
    const float current = unmodulated_value(k);
    const float target = clamp01(s.wheel_accumulator + current);
    if (value_would_change(k, target)) {
        const bridge::params::ParamRef ref = value_ref(k);
        // Each wheel step that changes the value is a complete edit of its own, as the wheel has
        // no release to end one.
        gestures::emit_begin(shell, ref);
        send_value(k, shell, target);
        gestures::emit_end(shell, ref);
        s.wheel_accumulator = 0.0f;
    } else {
        // What the range's end cut off is not kept: wheeling back acts at once.
        s.wheel_accumulator = target - current;
    }
}

}  // namespace

// The default diameter of 36 gives 36 x 36 bare and 48 x 54 with text.
tk::Size knob_size(const Knob& k) {
    const float d = k.diameter;
    if (!k.label && !k.show_value) return {d, d};
    return {d + kLabelMargin, d + kTextReserve};
}

// The dial sits at the top of the bounds, centred across the width, with the text below it.
tk::Point knob_centre(const Knob& k, const tk::Rect& b) { return {b.x + b.width / 2, b.y + k.diameter / 2}; }

// A band around the ring's radius: for a diameter of 36 the radius is 18 - 6 = 12, so distances
// from 10.5 to 13.5 px hit. A ring without colours or without an amount to drag is never hit.
bool knob_ring_hit(const Knob& k, const tk::Rect& bounds, tk::Cursor cursor) {
    if (k.disabled || !k.ring_amount || !k.ring_colors || !cursor.available) return false;
    const tk::Point c = knob_centre(k, bounds);
    const float dist = std::hypot(cursor.position.x - c.x, cursor.position.y - c.y);
    return std::abs(dist - (k.diameter / 2 - kKnobRingInset)) <= kKnobRingHitPx;
}

float knob_display_value(const Knob& k) {
    if (k.is_enum()) return clamp01(gestures::current_normalized(*k.enum_param));
    return k.param ? clamp01(gestures::current_normalized(*k.param)) : 0.0f;
}

void knob_update(const Knob& k, KnobState& s, const tk::Event& event, const tk::Rect& bounds, tk::Cursor cursor,
                 GestureShell& shell) {
    if (!k.has_param()) return;
    if (k.disabled) {
        disabled_update(s, shell);
        return;
    }
    // The parameter changed under a running drag (a synced rate knob switched kind): the old
    // edit ends here instead of sending its Sets to the new parameter.
    if (s.value_edit.is_open() && s.value_edit.param().param != value_ref(k).param) end_value_drag(s, shell);

    if (const auto* m = std::get_if<tk::keyboard::ModifiersChanged>(&event)) {
        s.modifiers = m->modifiers;
    } else if (std::holds_alternative<tk::mouse::CursorMoved>(event)) {
        on_moved(k, s, bounds, cursor, shell);
    } else if (const auto* p = std::get_if<tk::mouse::ButtonPressed>(&event)) {
        if (p->button == tk::mouse::Button::Left) on_pressed(k, s, bounds, cursor, shell);
    } else if (const auto* r = std::get_if<tk::mouse::ButtonReleased>(&event)) {
        if (r->button == tk::mouse::Button::Left) on_released(k, s, bounds, cursor, shell);
    } else if (const auto* w = std::get_if<tk::mouse::WheelScrolled>(&event)) {
        on_wheel(k, s, w->delta, bounds, cursor, shell);
    }
}

tk::mouse::Interaction knob_interaction(const Knob& k, const KnobState& s, const tk::Rect& bounds, tk::Cursor cursor) {
    using I = tk::mouse::Interaction;
    if (k.disabled) return I::None;
    // Ring and assign drags are asked before the cursor's position, so a running drag keeps its
    // shape outside the bounds.
    if (s.ring_drag) return s.ring_drag->tracker.locked() || s.assign_drag.locked() ? I::Hidden : I::ResizingVertically;
    if (s.assign_drag.locked()) return I::Hidden;
    const bool over = cursor.is_over(bounds);
    if (k.assign && over) return I::ResizingVertically;
    if (knob_ring_hit(k, bounds, cursor)) return I::ResizingVertically;
    if (s.value_drag.locked()) return I::Hidden;
    // A drag that could not lock the pointer keeps the hand even when the cursor leaves the knob.
    if (!s.value_drag.idle()) return I::Pointer;
    return over ? I::Pointer : I::None;
}

namespace {

class KnobWidget final : public FixedControl<KnobState> {
public:
    explicit KnobWidget(Knob k) : k_(std::move(k)) {}
    tk::Size fixed_size() const override { return knob_size(k_); }
    void draw(const tk::Tree& tree, tk::Renderer& r, const tk::InheritedStyle&, const tk::Layout& layout, tk::Cursor,
              const tk::Rect& viewport) const override {
        knob_draw(k_, tree.state_as<KnobState>(), r, layout.bounds(), viewport);
    }
    void damage(const tk::Tree& tree, tk::Damage& d, const tk::InheritedStyle&, const tk::Layout& layout, tk::Cursor,
                const tk::Rect& viewport) const override {
        // knob_draw paints nothing without a parameter, so there is nothing to report either.
        if (!k_.has_param()) return;
        tk::Hasher key;
        key.add(knob_look_key(k_, tree.state_as<KnobState>()));
        report_control(d, layout.bounds(), viewport, key);
    }
    void update(tk::Tree& tree, const tk::Event& event, const tk::Layout& layout, tk::Cursor cursor,
                GestureShell& shell, const tk::Rect&) override {
        knob_update(k_, tree.state_as<KnobState>(), event, layout.bounds(), cursor, shell);
    }
    tk::mouse::Interaction mouse_interaction(const tk::Tree& tree, const tk::Layout& layout, tk::Cursor cursor,
                                             const tk::Rect&) const override {
        return knob_interaction(k_, tree.state_as<KnobState>(), layout.bounds(), cursor);
    }

private:
    Knob k_;
};

}  // namespace

tk::Element<gestures::ParamGesture> knob_element(Knob knob) {
    return tk::Element<gestures::ParamGesture>(std::make_unique<KnobWidget>(std::move(knob)));
}

}  // namespace quorle::pallidor::widgets
