#include "pallidor/src/modulation/knob_modulation.hpp"

#include <algorithm>
#include <array>

#include "pallidor/src/gestures/param_reading.hpp"

namespace quorle::pallidor::modulation {

namespace kp = kestrune::params;

namespace {

// The normalized value of the target's parameter moved by `offset`.
float moved(const OverlaySources& in, const kp::FloatParam& p, FxModTarget t, float plain, float offset) {
    return p.normalized_of(kp::modulated_plain_value(*in.fx, t, plain, offset));
}

std::optional<float> live_of(const OverlaySources& in, const kp::FloatParam& p, FxModTarget t,
                             std::uint8_t destination) {
    if (!in.state->dest_offsets) return std::nullopt;
    const float offset = kestrune::osc_buffer::read_channel_value(*in.state->dest_offsets, destination);
    return moved(in, p, t, gestures::unmodulated_plain(p), offset);
}

// The slot to assign the selected source with: one holding (s, d) first, else a free one.
std::optional<std::size_t> assign_slot(const Snapshots& snapshots, std::uint8_t s, std::uint8_t d) {
    for (std::size_t i = 0; i < snapshots.size(); ++i)
        if (holds_pair(snapshots[i], s, d)) return i;
    for (std::size_t i = 0; i < snapshots.size(); ++i)
        if (snapshots[i].dst == 0) return i;
    return std::nullopt;
}

bool is_highlighted(const ModDragState& st, const Snapshots& snapshots, std::uint8_t d, ModClock::time_point now) {
    if (st.hint_slot && *st.hint_slot < snapshots.size() && snapshots[*st.hint_slot].dst == d) return true;
    if (st.flash && st.flash->destination == d && now < st.flash->deadline) return true;
    if (st.dragged != kNone && st.hovered_target == d) return true;
    if (st.hovered_source != kNone)
        return std::any_of(snapshots.begin(), snapshots.end(),
                           [&](const SlotSnapshot& s) { return holds_pair(s, st.hovered_source, d); });
    return false;
}

}  // namespace

KnobModulation fill_knob_modulation(widgets::Knob& k, FxModTarget t, const OverlaySources& in,
                                    ModClock::time_point now) {
    KnobModulation out;
    const std::uint8_t d = mod_destination_index(t);
    if (d == kNoTarget || !k.param || !in.state || !in.slots || !in.fx) return out;
    const ModDragState& st = *in.state;
    const kp::FloatParam& p = *k.param;
    out.destination = d;
    const Snapshots snapshots = take_snapshots(*in.slots);
    const std::array<std::uint8_t, 1> only{d};
    out.slots = slots_for_destination(snapshots, only);

    // Rings and depth: the selected source's slots on this parameter, or every slot on it.
    const float v = gestures::unmodulated_plain(p);
    float low = 0.0f, high = 0.0f;
    bool driven = false;
    for (const SlotSnapshot& s : slots_for_source(snapshots, st)) {
        if (s.dst != d) continue;
        const auto [lo, hi] = mod_range(s);
        low += lo;
        high += hi;
        driven = true;
    }
    if (driven) {
        k.depth_range = {moved(in, p, t, v, low), moved(in, p, t, v, high)};
        std::vector<toolkit::Color> colours;
        for (const SlotOnTarget& on : out.slots) {
            if (st.selected != kNone && on.source != st.selected) continue;
            const toolkit::Color c = mod_source_color(on.source).with_alpha(1.0f);
            if (std::find(colours.begin(), colours.end(), c) == colours.end()) colours.push_back(c);
        }
        k.ring_colors = std::move(colours);
    }

    // Assign mode: a click assigns at 0.5 or removes, a drag assigns at 0 and sets the amount.
    if (st.selected != kNone) {
        if (const auto i = assign_slot(snapshots, st.selected, d)) {
            kp::ModSlotParams& slot = in.slots->slots[*i];
            widgets::KnobAssign a;
            if (holds_pair(snapshots[*i], st.selected, d)) {
                a.click_edits = {slot_clear_edit(slot)};
            } else {
                a.assign_edits = slot_edits(slot, st.selected, d, 0.0f);
                a.click_edits = slot_edits(slot, st.selected, d, 0.5f);
            }
            a.amount_param = &slot.amt;
            k.assign = std::move(a);
        }
    }
    if (st.dragged != kNone)
        k.drag_color = mod_source_color(st.dragged);
    else if (k.assign)
        k.drag_color = mod_source_color(st.selected);

    if (st.selected == kNone && !out.slots.empty()) k.ring_amount = &in.slots->slots[out.slots.front().slot - 1].amt;
    if (!out.slots.empty()) k.live_value = live_of(in, p, t, d);
    k.highlighted = is_highlighted(st, snapshots, d, now);
    out.tooltip = st.dragged == kNone && st.selected == kNone && !out.slots.empty();
    return out;
}

std::optional<float> modulation_overlay_key(FxModTarget t, const OverlaySources& in) {
    const std::uint8_t d = mod_destination_index(t);
    if (d == kNoTarget || !in.state || !in.slots || !in.fx || !in.state->dest_offsets) return std::nullopt;
    const std::array<std::uint8_t, 1> only{d};
    if (slots_for_destination(take_snapshots(*in.slots), only).empty()) return std::nullopt;
    const kp::FloatParam* p = kp::mod_destination_param(*in.fx, t);
    if (!p) return std::nullopt;
    return live_of(in, *p, t, d);
}

}  // namespace quorle::pallidor::modulation
