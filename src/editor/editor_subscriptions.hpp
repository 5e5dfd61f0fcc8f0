// Which window events become editor messages: the refresh tick (the window's dedicated refresh
// event, never a window move), window resizes, and the preset browser's keys while it is open.
// Rebuilt by the toolkit after every update, so the browser keys exist only while the browser
// is open. GUI thread.
#pragma once

#include <optional>

#include "pallidor/src/shell/browser_state.hpp"
#include "src/editor/editor_message.hpp"
#include "toolkit/core/event.hpp"
#include "toolkit/core/key_use.hpp"
#include "toolkit/runtime/subscription.hpp"

namespace quorle::editor {

// The refresh event becomes the shell's Tick; every other event nothing.
std::optional<ShellMessage> refresh_tick_filter(const toolkit::Event& event, toolkit::Status status);
// A resize becomes WindowResized with the new logical size.
std::optional<ShellMessage> window_resize_filter(const toolkit::Event& event, toolkit::Status status);
// Named keys while the browser is open: Enter confirms unless a widget took it (the search
// field confirms by itself), the arrows step and Escape cancels even when a widget took them.
std::optional<pallidor::shell::BrowserMessage> browser_key_filter(const toolkit::Event& event, toolkit::Status status);

// The modulation drag's window events: a pointer move gives CursorMoved (window coordinates),
// a left-button release DragEnded, the pointer leaving the window DragCancelled (also a move
// outside `window`, the logical size, when it is known: a held button hides the leaving), Escape
// Released. A release that only marks a lost pointer capture cancels the drag instead of
// dropping it where the pointer last was. Whether a widget captured the event is not asked.
std::optional<pallidor::modulation::ModulationMessage> mod_event_filter(const toolkit::Event& event,
                                                                        toolkit::Status status,
                                                                        toolkit::Size window = {});

// A left-button release anywhere ends an effects-rack drag.
std::optional<pallidor::fx_rack::FxRackMessage> rack_release_filter(const toolkit::Event& event,
                                                                    toolkit::Status status);

// The keys these subscriptions act on in this state: Enter, Escape and the Up and Down arrows
// while the browser is open; Escape while a modulation drag runs (it cancels it) or a source is
// selected (it clears the selection). The window takes the keyboard only for these and the
// widgets' own (a focused search field, an open model list).
toolkit::KeyUse subscription_keys(const pallidor::shell::EditorShell& shell, bool mod_drag_running,
                                  bool mod_source_selected);

// The batch in its fixed order: shell events (tick, resize, browser keys while open), the
// modulation drag's events (pointer moves only while a source drag runs), the rack's release.
toolkit::Subscription<Message> gui_subscription(const pallidor::shell::EditorShell& shell,
                                                bool mod_drag_running = false, toolkit::Size window = {});

}  // namespace quorle::editor
