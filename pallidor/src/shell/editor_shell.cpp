/*
 * Routes editor messages to the preset browser, the note queue or the window callback, and answers
 * with a result code for the caller to act on. A browser choice stays pending until the Preset
 * parameter reports it or a tick countdown runs out, and later browser messages start from it
 * meanwhile. Ticks also expire the status line and refresh the held keys, so both go stale if
 * ticks stop.
 */
#include "pallidor/src/shell/editor_shell.hpp"

#include <exception>

namespace quorle::pallidor::shell {

namespace {

// Joins the lambdas' call operators into one visitor. std::visit needs a handler for every
// alternative, so a new ShellMessage type without one fails to compile.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// A note the queue cannot take (its lock failed, or no memory) is dropped.
void queue_note(EditorShell& shell, kestrune::channels::QueuedNote note) noexcept {
    if (!shell.note_queue) return;
    try {
        kestrune::channels::push_queued_note(*shell.note_queue, note);
    } catch (const std::exception&) {
    }
}

}  // namespace

EditorShell shell_new(kestrune::channels::NoteQueueHandle note_queue, std::span<const std::uint8_t> factory_presets,
                      WindowStateUpdate update_window_state) {
    EditorShell shell;
    shell.browser = browser_state_new(factory_presets);
    shell.update_window_state = std::move(update_window_state);
    shell.note_queue = std::move(note_queue);
    return shell;
}

ShellResult shell_update(EditorShell& shell, const ShellMessage& message, std::uint8_t current,
                         ShellClock::time_point now) {
    using kestrune::channels::QueuedNote;
    return std::visit(Overloaded{
                          [&](const shell_msg::Tick&) -> ShellResult {
                              if (shell.pending_preset != kNoPreset) {
                                  // A choice set to 30 is counted down by 30 ticks and dropped on
                                  // the next one. After that the browser starts from `current`
                                  // again, even if the parameter never took the choice.
                                  if (shell.pending_preset == current || shell.pending_countdown == 0) {
                                      shell.pending_preset = kNoPreset;
                                      shell.pending_countdown = 0;
                                  } else {
                                      --shell.pending_countdown;
                                  }
                              }
                              // Only the deadline is cleared; the text stays but visible_status no
                              // longer returns it.
                              if (shell.status.deadline && now >= *shell.status.deadline) shell.status.deadline.reset();
                              if (shell.note_queue)
                                  shell.held = kestrune::channels::held_note_snapshot(*shell.note_queue);
                              return {kRecomputeModified, std::nullopt};
                          },
                          [&](const shell_msg::WindowResized& m) -> ShellResult {
                              if (shell.update_window_state) shell.update_window_state(m);
                              return {};
                          },
                          [&](const shell_msg::Browser& m) -> ShellResult {
                              // With `current` 3 and 7 pending, a step starts from 7, so quick
                              // clicks keep advancing while the parameter lags.
                              const std::uint8_t from =
                                  shell.pending_preset != kNoPreset ? shell.pending_preset : current;
                              const BrowserResult r = browser_update(shell.browser, m.message, from);
                              // Without a new preset an earlier pending choice and its countdown
                              // stay as they are, and the focus request is still passed on.
                              if (r.preset == kNoPreset) return {kNothingToDo, r.focus};
                              shell.pending_preset = r.preset;
                              // Each new choice restarts the full countdown.
                              shell.pending_countdown = kPendingPresetTicks;
                              return {r.preset, r.focus};
                          },
                          [&](const shell_msg::NoteOn& m) -> ShellResult {
                              queue_note(shell, {QueuedNote::NoteOn, m.note, kOnScreenNoteVelocity});
                              return {};
                          },
                          [&](const shell_msg::NoteOff& m) -> ShellResult {
                              queue_note(shell, {QueuedNote::NoteOff, m.note, 0.0f});
                              return {};
                          },
                      },
                      message);
}

void set_status(EditorShell& shell, std::string text, bool is_error, ShellClock::time_point now,
                ShellClock::duration duration) {
    shell.status.text = std::move(text);
    shell.status.is_error = is_error;
    // Replaces the deadline of an earlier message, so the new text gets its whole duration.
    shell.status.deadline = now + duration;
}

std::optional<std::pair<std::string_view, bool>> visible_status(const EditorShell& shell) {
    if (!shell.status.deadline) return std::nullopt;
    // The view points into shell.status.text, so it must not be kept past the next set_status or
    // the shell's lifetime.
    return std::pair<std::string_view, bool>{shell.status.text, shell.status.is_error};
}

}  // namespace quorle::pallidor::shell
