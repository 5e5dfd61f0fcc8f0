// The editor program: the application the toolkit runs inside the plug-in's editor window.
// Its state is built on every opening of the window and dropped at its close; it talks to the
// audio side only through the shared handles it is given and through the host bridge's GUI
// context (parameter gestures). Everything runs on the host's GUI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/core/editor_window_state.hpp"
#include "bridge/core/gui_context.hpp"
#include "kestrune/src/channels/gui_notify.hpp"
#include "kestrune/src/channels/note_queue.hpp"
#include "kestrune/src/osc_buffer/data_channel.hpp"
#include "kestrune/src/osc_buffer/osc_buffer.hpp"
#include "pallidor/src/fx_rack/fx_rack_state.hpp"
#include "pallidor/src/modulation/mod_drag_state.hpp"
#include "pallidor/src/modulation/slot_pairs.hpp"
#include "pallidor/src/shell/editor_shell.hpp"
#include "src/editor/clipboard.hpp"
#include "src/editor/editor_entry.hpp"
#include "src/editor/editor_message.hpp"
#include "src/params/quorle_params.hpp"
#include "toolkit/runtime/app.hpp"

namespace quorle::editor {

using Clock = pallidor::shell::ShellClock;

// What the window supplies beside the init data: the gesture channel, the clipboard and the
// clock (tests pass fakes of all three).
struct EditorContext {
    bridge::core::GuiContext* gui = nullptr;
    ClipboardFacility* clipboard = nullptr;
    std::function<Clock::time_point()> now = [] { return Clock::now(); };
};

using pallidor::modulation::ModDragState;

struct QuorleGui {
    ModDragState mod_drag;
    pallidor::fx_rack::FxRackState fx_rack;
    // Whether a notice or a flash showed at the last update: the frame timer keeps ticking
    // until the update after its deadline has rebuilt the view without it.
    bool mod_timer_running = false;
    pallidor::shell::EditorShell shell;
    // The host bridge's gesture channel; the shell does not hold it.
    bridge::core::GuiContext* gui = nullptr;
    kestrune::channels::GuiNotifyHandle notify;
    std::shared_ptr<params::QuorleParams> params;
    kestrune::channels::NoteQueueHandle note_queue;
    kestrune::osc_buffer::OscBufferHandle osc_buffer;
    kestrune::osc_buffer::DataChannelHandle rotary_display;
    kestrune::osc_buffer::DataChannelHandle mod_source_values;
    kestrune::osc_buffer::DataChannelHandle mod_dest_offsets;
    Page page = kOrganPage;
    bool preset_modified = false;
    // Where the program reaches the clipboard and the clock, and the window's logical size
    // (the root view's available size, from which the UI scale follows).
    ClipboardFacility* clipboard = nullptr;
    std::function<Clock::time_point()> now;
    toolkit::Size window{900, 580};
    // Moved on by every message but the refresh tick: the view's key (view_key.hpp) counts
    // everything such a message may change through it.
    std::uint64_t view_generation = 0;
    // Every parameter, listed once: the view's key reads their values.
    std::vector<bridge::params::ParamRef> param_refs;
};

inline constexpr auto kStatusDuration = pallidor::shell::kStatusDuration;
inline constexpr auto kNoticeDuration = pallidor::modulation::kNoticeDuration;
inline constexpr std::uint8_t kKeyboardLowNote = 24;
inline constexpr std::uint8_t kKeyboardHighNote = 96;

// The Preset parameter's index when it is 1..54, else 0.
std::uint8_t current_preset(const params::QuorleParams& params);

// Whether any timer of the program still runs (status line, pending preset, notice).
bool has_pending_deadline(const QuorleGui& gui);

// Whether the view shows the rotors (the Organ page's rotary card, the FX page's Rotary panel):
// a turning rotor repaints nothing else.
bool shows_rotors(const QuorleGui& gui);

struct EditorApp {
    using State = QuorleGui;
    using Message = editor::Message;
    using Init = EditorInit;
    using Context = EditorContext;

    static State create(Init init, Context context);
    static toolkit::Task<Message> update(State& state, Message message);
    static toolkit::Element<Message> view(const State& state);
    static toolkit::Subscription<Message> subscription(const State& state);
    static std::optional<std::uint64_t> view_key(const State& state);
    static toolkit::KeyUse key_use(const State& state);
};
static_assert(toolkit::App<EditorApp> && toolkit::KeyedView<EditorApp> && toolkit::UsesKeys<EditorApp>);

// The root view at the UI scale of the given available size.
toolkit::Element<Message> scaled_view(const QuorleGui& state, toolkit::Size available);
toolkit::Element<Message> gui_view(const QuorleGui& state);

// The two pages.
toolkit::Element<Message> organ_page(const QuorleGui& state);
toolkit::Element<Message> fx_page(const QuorleGui& state);

// One edit per slot holding exactly (source, destination), setting its destination to Off.
using pallidor::modulation::pair_clear_edits;

}  // namespace quorle::editor
