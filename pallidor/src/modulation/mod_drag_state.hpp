// The modulation overlay's model: the drag state the editor keeps for one window, the messages
// of the drag-and-drop and click assignment, and what handling one of them asks the editor to
// do. Sources and destinations are one-byte indices with 255 for none. GUI thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kestrune/src/osc_buffer/data_channel.hpp"
#include "kestrune/src/params/fx_edits.hpp"
#include "kestrune/src/params/param_edit.hpp"
#include "pallidor/src/displays/display_palette.hpp"
#include "pallidor/src/gestures/param_gesture.hpp"
#include "pallidor/src/shell/editor_shell.hpp"
#include "toolkit/core/color.hpp"
#include "toolkit/core/geometry.hpp"

namespace quorle::pallidor::modulation {

using ModClock = shell::ShellClock;
inline constexpr std::uint8_t kNone = 255;
inline constexpr std::chrono::seconds kFlashDuration{3};
inline constexpr std::chrono::seconds kNoticeDuration{4};
// A press and release on a chip at most this far apart (logical px) is a click.
inline constexpr float kClickRadiusPx = 4.0f;

// A plain copy of one slot, read from its parameters when needed.
using SlotSnapshot = kestrune::params::ModSlotState;

struct Notice {
    std::string text;
    ModClock::time_point deadline;
    bool emphasised = false;
    bool offer_matrix_link = false;
};

struct Flash {
    std::uint8_t destination = 0;
    ModClock::time_point deadline;
};

struct ModDragState {
    std::optional<std::uint64_t> hint_slot;
    std::optional<Notice> notice;
    std::optional<Flash> flash;
    toolkit::Point drag_origin{0, 0};
    toolkit::Point cursor{0, 0};
    toolkit::Color accent = displays::ACCENT;
    kestrune::osc_buffer::DataChannelHandle source_values;
    kestrune::osc_buffer::DataChannelHandle dest_offsets;  // null: no live values
    // The sources AddSlot tries, in order; absent means all 13.
    std::optional<std::vector<std::uint8_t>> candidate_sources;
    bool offer_matrix_link = false;
    std::uint8_t dragged = kNone;
    std::uint8_t selected = kNone;
    std::uint8_t hovered_source = kNone;
    std::uint8_t hovered_target = kNone;
};

// The editor's drag state: channels given, candidates Mod wheel, Pedal, Pedal latch.
ModDragState mod_drag_state_new(kestrune::osc_buffer::DataChannelHandle source_values,
                                kestrune::osc_buffer::DataChannelHandle dest_offsets);

// Whether a notice or a flash still shows at `now` (the frame timer keeps ticking for them).
bool has_running_deadline(const ModDragState& state, ModClock::time_point now);

namespace mod_msg {
struct Gesture {
    gestures::ParamGesture gesture;
};  // tags 0-3: the kind is the gesture's
struct CursorMoved {
    float x = 0, y = 0;
};
struct DragEnded {};
struct DragCancelled {};
struct Released {};
struct DragStarted {
    std::uint8_t source = kNone;
};
struct SourceHovered {
    std::uint8_t source = kNone;
};
struct SourceUnhovered {
    std::uint8_t source = kNone;
};
struct TargetHovered {
    std::uint8_t destination = kNone;
};
struct TargetUnhovered {
    std::uint8_t destination = kNone;
};
struct TargetClicked {
    std::uint8_t destination = kNone;
};
struct HintShown {
    std::uint64_t slot = 0;
};
struct HintHidden {
    std::uint64_t slot = 0;
};
struct AddSlot {};
struct ClearSlot {
    std::uint64_t slot = 0;
};
struct DismissNotice {};
}  // namespace mod_msg

using ModulationMessage =
    std::variant<mod_msg::Gesture, mod_msg::CursorMoved, mod_msg::DragEnded, mod_msg::DragCancelled, mod_msg::Released,
                 mod_msg::DragStarted, mod_msg::SourceHovered, mod_msg::SourceUnhovered, mod_msg::TargetHovered,
                 mod_msg::TargetUnhovered, mod_msg::TargetClicked, mod_msg::HintShown, mod_msg::HintHidden,
                 mod_msg::AddSlot, mod_msg::ClearSlot, mod_msg::DismissNotice>;

// The message's tag: the gesture kind (0-3) for a gesture, else 4-18 in the order above.
std::uint32_t message_tag(const ModulationMessage& m);

inline ModulationMessage gesture_message(gestures::ParamGesture g) { return mod_msg::Gesture{g}; }

namespace mod_action {
struct Nothing {};
struct Forward {
    gestures::ParamGesture gesture;
};
struct Apply {
    std::vector<kestrune::params::ParamEdit> edits;
};
}  // namespace mod_action

using ModAction = std::variant<mod_action::Nothing, mod_action::Forward, mod_action::Apply>;

}  // namespace quorle::pallidor::modulation
