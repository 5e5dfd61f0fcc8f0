#include "pallidor/src/modulation/modulation_update.hpp"

#include <array>
#include <cmath>
#include <string>

#include "pallidor/src/modulation/slot_pairs.hpp"

namespace quorle::pallidor::modulation {

namespace kp = kestrune::params;
using mod_action::Apply;
using mod_action::Nothing;

namespace {

constexpr std::array<std::uint8_t, 3> kEditorCandidates = {6, 11, 12};  // Mod wheel, Pedal, Pedal latch
constexpr std::array<std::uint8_t, kp::kModSourceCount> kAllSources = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

// The first slot whose destination is Off, as an index.
std::optional<std::size_t> free_slot(const Snapshots& snapshots) {
    for (std::size_t i = 0; i < snapshots.size(); ++i)
        if (snapshots[i].dst == 0) return i;
    return std::nullopt;
}

ModAction on_drag_ended(ModDragState& s, kp::ModMatrixParams& slots, ModClock::time_point now) {
    const std::uint8_t source = s.dragged;
    s.dragged = kNone;
    if (source == kNone) return Nothing{};
    if (s.hovered_target != kNone) return assign_modulation(s, source, s.hovered_target, slots, now);
    const float distance = std::hypot(s.cursor.x - s.drag_origin.x, s.cursor.y - s.drag_origin.y);
    if (distance <= kClickRadiusPx) s.selected = s.selected == source ? kNone : source;  // NaN: a move
    return Nothing{};
}

ModAction on_target_clicked(ModDragState& s, std::uint8_t destination, kp::ModMatrixParams& slots,
                            ModClock::time_point now) {
    if (s.selected == kNone || !is_destination(destination)) return Nothing{};
    auto edits = pair_clear_edits(slots, take_snapshots(slots), s.selected, destination);
    if (edits.empty()) return assign_modulation(s, s.selected, destination, slots, now);
    return Apply{std::move(edits)};
}

ModAction on_add_slot(const ModDragState& s, kp::ModMatrixParams& slots) {
    const Snapshots snapshots = take_snapshots(slots);
    const std::span<const std::uint8_t> sources =
        s.candidate_sources ? std::span<const std::uint8_t>(*s.candidate_sources) : std::span(kAllSources);
    const auto pair = first_free_mod_pair(sources, snapshots);
    const auto slot = free_slot(snapshots);
    if (!pair || !slot) return Nothing{};
    return Apply{slot_edits(slots.slots[*slot], pair->first, pair->second, 0.0f)};
}

}  // namespace

ModDragState mod_drag_state_new(kestrune::osc_buffer::DataChannelHandle source_values,
                                kestrune::osc_buffer::DataChannelHandle dest_offsets) {
    ModDragState s;
    s.source_values = std::move(source_values);
    s.dest_offsets = std::move(dest_offsets);
    s.candidate_sources = std::vector<std::uint8_t>(kEditorCandidates.begin(), kEditorCandidates.end());
    return s;
}

bool has_running_deadline(const ModDragState& s, ModClock::time_point now) {
    return (s.notice && now < s.notice->deadline) || (s.flash && now < s.flash->deadline);
}

std::uint32_t message_tag(const ModulationMessage& m) {
    if (const auto* g = std::get_if<mod_msg::Gesture>(&m)) return static_cast<std::uint32_t>(g->gesture.kind);
    return static_cast<std::uint32_t>(m.index()) + 3;
}

ModAction assign_modulation(ModDragState& s, std::uint8_t source, std::uint8_t destination, kp::ModMatrixParams& slots,
                            ModClock::time_point now) {
    if (!is_source(source) || !is_destination(destination)) return Nothing{};
    const Snapshots snapshots = take_snapshots(slots);
    for (const SlotSnapshot& slot : snapshots) {
        if (holds_pair(slot, source, destination)) {
            s.flash = Flash{destination, now + kFlashDuration};
            return Nothing{};
        }
    }
    const auto slot = free_slot(snapshots);
    if (!slot) {
        s.notice = Notice{"All " + std::to_string(kp::kModSlotCount) + " slots are in use: clear one first",
                          now + kNoticeDuration, true, s.offer_matrix_link};
        return Nothing{};
    }
    s.notice.reset();
    return Apply{slot_edits(slots.slots[*slot], source, destination, 0.5f)};
}

ModAction modulation_update(ModDragState& s, const ModulationMessage& message, kp::ModMatrixParams& slots,
                            ModClock::time_point now) {
    using namespace mod_msg;
    return std::visit(
        [&](const auto& m) -> ModAction {
            using T = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<T, Gesture>) {
                return mod_action::Forward{m.gesture};
            } else if constexpr (std::is_same_v<T, CursorMoved>) {
                s.cursor = {m.x, m.y};
            } else if constexpr (std::is_same_v<T, DragStarted>) {
                if (!is_source(m.source)) return Nothing{};
                s.dragged = m.source;
                s.drag_origin = s.cursor;
            } else if constexpr (std::is_same_v<T, DragEnded>) {
                return on_drag_ended(s, slots, now);
            } else if constexpr (std::is_same_v<T, DragCancelled>) {
                s.dragged = kNone;
            } else if constexpr (std::is_same_v<T, Released>) {
                // Escape first cancels a drag; a second one clears the selection.
                const bool was_dragging = s.dragged != kNone;
                s.dragged = kNone;
                if (!was_dragging) s.selected = kNone;
            } else if constexpr (std::is_same_v<T, SourceHovered>) {
                s.hovered_source = m.source;
            } else if constexpr (std::is_same_v<T, SourceUnhovered>) {
                if (s.hovered_source == m.source) s.hovered_source = kNone;
            } else if constexpr (std::is_same_v<T, TargetHovered>) {
                s.hovered_target = is_destination(m.destination) ? m.destination : kNone;
            } else if constexpr (std::is_same_v<T, TargetUnhovered>) {
                if (s.hovered_target == m.destination) s.hovered_target = kNone;
            } else if constexpr (std::is_same_v<T, TargetClicked>) {
                return on_target_clicked(s, m.destination, slots, now);
            } else if constexpr (std::is_same_v<T, HintShown>) {
                s.hint_slot = m.slot;
            } else if constexpr (std::is_same_v<T, HintHidden>) {
                if (s.hint_slot == m.slot) s.hint_slot.reset();
            } else if constexpr (std::is_same_v<T, AddSlot>) {
                return on_add_slot(s, slots);
            } else if constexpr (std::is_same_v<T, ClearSlot>) {
                // The strip sends 0 or 1 only; anything else is dropped (the caller logs it).
                if (m.slot >= slots.slots.size()) return Nothing{};
                return Apply{{slot_clear_edit(slots.slots[m.slot])}};
            } else if constexpr (std::is_same_v<T, DismissNotice>) {
                s.notice.reset();
            }
            return Nothing{};
        },
        message);
}

}  // namespace quorle::pallidor::modulation
