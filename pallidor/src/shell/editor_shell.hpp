// EditorShell: the editor state that belongs to no page: the preset browser, the status line,
// the on-screen keyboard's held keys and settings, the note path to the audio thread, and the
// preset just chosen that the Preset parameter does not show yet.
//
// GUI thread only. The held-note mask is read without a lock; the note queue's mutex is taken
// only to append one note (the audio thread merely tries it, so it never waits on us).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "kestrune/src/channels/note_queue.hpp"
#include "pallidor/src/shell/browser_state.hpp"
#include "pallidor/src/widgets/keyboard.hpp"

namespace quorle::pallidor::shell {

using ShellClock = std::chrono::steady_clock;

// Shell result codes besides a factory preset index 0..54.
inline constexpr std::uint8_t kRecomputeModified = 255;
inline constexpr std::uint8_t kNothingToDo = 254;

inline constexpr std::uint8_t kPendingPresetTicks = 30;
inline constexpr float kOnScreenNoteVelocity = 0.7f;
inline constexpr float kKeyboardHeight = 48.0f;  // logical px
inline constexpr std::chrono::milliseconds kStatusDuration{1500};

// A fixed text of the program; hidden while it has no deadline.
struct StatusLine {
    std::string text;
    bool is_error = false;
    std::optional<ShellClock::time_point> deadline;
};

namespace shell_msg {
struct Tick {};
// The window's new logical size and content scale.
struct WindowResized {
    double width = 0.0;
    double height = 0.0;
    double scale = 1.0;
};
struct Browser {
    BrowserMessage message;
};
struct NoteOn {
    std::uint8_t note = 0;
};
struct NoteOff {
    std::uint8_t note = 0;
};
}  // namespace shell_msg

using ShellMessage =
    std::variant<shell_msg::Tick, shell_msg::WindowResized, shell_msg::Browser, shell_msg::NoteOn, shell_msg::NoteOff>;

struct ShellResult {
    std::uint8_t code = kNothingToDo;       // 0..54 load that preset, 254 nothing, 255 recompute "*"
    std::optional<std::string_view> focus;  // widget id to focus
};

// Copies a reported window size into the host bridge's window state.
using WindowStateUpdate = std::function<void(const shell_msg::WindowResized&)>;

struct EditorShell {
    BrowserState browser;  // category-ordered presets, search, tags, category, open, preset at open
    StatusLine status;
    std::array<bool, 128> held{};  // snapshot of the held-note mask, taken on each tick
    WindowStateUpdate update_window_state;
    kestrune::channels::NoteQueueHandle note_queue;
    float keyboard_height = kKeyboardHeight;
    std::uint8_t pending_preset = kNoPreset;  // chosen, not yet shown by the Preset parameter
    std::uint8_t pending_countdown = 0;       // refresh ticks left
    std::optional<std::pair<std::uint8_t, std::uint8_t>> keyboard_range;  // lowest, highest note
    bool keyboard_inverted = false;
    std::vector<widgets::KeyZone> keyboard_zones;  // bands drawn over the keys; none so far
};

// The editor program keeps the host bridge's GUI context itself; the shell reaches the window
// state only through `update_window_state`.
EditorShell shell_new(kestrune::channels::NoteQueueHandle note_queue, std::span<const std::uint8_t> factory_presets,
                      WindowStateUpdate update_window_state = {});

// `current` is the Preset parameter's value when it is 1..54, else 0. `now` is the monotonic
// instant the status deadline is checked against.
ShellResult shell_update(EditorShell& shell, const ShellMessage& message, std::uint8_t current,
                         ShellClock::time_point now);
inline ShellResult shell_update(EditorShell& shell, const ShellMessage& message, std::uint8_t current) {
    return shell_update(shell, message, current, ShellClock::now());
}

// Shows `text` until now + duration (hidden at the first tick at or after it).
void set_status(EditorShell& shell, std::string text, bool is_error, ShellClock::time_point now,
                ShellClock::duration duration = kStatusDuration);
// The status line while it has a deadline.
std::optional<std::pair<std::string_view, bool>> visible_status(const EditorShell& shell);

// The on-screen keyboard's mappers.
inline ShellMessage note_on_message(std::uint8_t note) { return shell_msg::NoteOn{note}; }
inline ShellMessage note_off_message(std::uint8_t note) { return shell_msg::NoteOff{note}; }

}  // namespace quorle::pallidor::shell
