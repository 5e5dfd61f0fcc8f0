/*
 * Applies the rack's messages to its state and turns a finished drag into parameter edits.
 * Starting a drag records the effect, hover messages track the row under the pointer, and the
 * release combines the two. The chain order is not held in the state: it is read from the
 * parameters at each release.
 */
#include "pallidor/src/fx_rack/fx_rack_state.hpp"

#include <algorithm>
#include <utility>

#include "kestrune/src/params/fx_order.hpp"
#include "pallidor/src/gestures/violation.hpp"

namespace quorle::pallidor::fx_rack {

namespace kp = kestrune::params;

namespace {

// Messages and state carry the kind as a raw byte, so it is checked here before being stored or
// cast.
bool names_effect(std::uint8_t kind) { return kind < kp::kFxKindCount; }

}  // namespace

FxRackState fx_rack_state_new(FxRackState templ, kestrune::osc_buffer::DataChannelHandle channel) {
    templ.channel = std::move(channel);
    return templ;
}

std::array<FxKind, kp::kFxSlotCount> move_in_order(std::array<FxKind, kp::kFxSlotCount> order, std::size_t from,
                                                   std::size_t to) {
    if (from >= order.size() || to >= order.size() || from == to) return order;
    const auto first = order.begin();
    if (from < to) {
        // Only the entries between the two positions shift. Moving 1 to 3 turns A B C D into A C D
        // B; the other branch, moving 3 to 1, gives A D B C.
        std::rotate(first + from, first + from + 1, first + to + 1);
    } else {
        std::rotate(first + to, first + from, first + from + 1);
    }
    return order;
}

FxKind shown_effect(const FxRackState& state) {
    return names_effect(state.selected) ? static_cast<FxKind>(state.selected) : FxKind::Filter;
}

FxRackOutcome fx_rack_update(FxRackState& s, const FxRackMessage& message, kp::FxParams& params) {
    if (const auto* g = std::get_if<gestures::ParamGesture>(&message)) return *g;
    if (const auto* m = std::get_if<rack_msg::EffectSelected>(&message)) {
        if (names_effect(m->kind)) s.selected = m->kind;
    } else if (const auto* m = std::get_if<rack_msg::DragStarted>(&message)) {
        // Dragging also selects, so the shown panel follows the dragged effect.
        if (names_effect(m->kind)) s.selected = s.dragged = m->kind;
    } else if (const auto* m = std::get_if<rack_msg::DragMoved>(&message)) {
        s.drag_y = m->y;
    } else if (const auto* m = std::get_if<rack_msg::SlotHovered>(&message)) {
        s.hovered_slot = m->position;
    } else if (const auto* m = std::get_if<rack_msg::SlotUnhovered>(&message)) {
        // The next row's enter may arrive before this row's leave.
        if (s.hovered_slot == m->position) s.hovered_slot.reset();
    } else if (std::holds_alternative<rack_msg::DragReleased>(message)) {
        // Cleared before the early returns below, so a release ends the drag even when nothing
        // moves.
        const std::uint8_t d = std::exchange(s.dragged, kNoEffect);
        if (d == kNoEffect || !s.hovered_slot) return NothingToDo{};
        const auto order = kp::read_fx_order(params);
        // The effect's position is looked up now, not at drag start, so a chain reordered during
        // the drag still gives the right `from`.
        const auto at = std::find(order.begin(), order.end(), static_cast<FxKind>(d));
        if (at == order.end()) return NothingToDo{};
        const std::uint64_t target = *s.hovered_slot;
        if (target >= order.size()) {
            // Rows report their positions 0..7.
            gestures::report_violation("effects rack: hovered slot outside the chain");
            return NothingToDo{};
        }
        const auto from = static_cast<std::size_t>(at - order.begin());
        // Dropping an effect on its own row produces no edits.
        if (from == target) return NothingToDo{};
        const auto moved = move_in_order(order, from, static_cast<std::size_t>(target));
        return kp::fx_order_edits(params, moved);
    }
    return NothingToDo{};
}

}  // namespace quorle::pallidor::fx_rack
