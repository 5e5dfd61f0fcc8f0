// What the plug-in hands the editor, and the one call that makes an editor from it.
//
// On Linux the editor is a shared module of its own, embedded in the plug-in binary and loaded
// only when a host first asks for an editor (src/editor_module_loader.cpp), so that a host that
// never opens one never maps the drawing and windowing libraries. The module exports a single C
// function, `kEditorModuleEntryName`, of type `EditorModuleEntry`. Both sides are built from the
// same sources in the same build, so the types below cross the border unchanged; everything that
// crosses is owned by the plug-in except the returned editor.
#pragma once

#include <memory>
#include <string_view>

#include "bridge/core/editor.hpp"
#include "bridge/core/editor_window_state.hpp"
#include "bridge/core/gui_context.hpp"
#include "bridge/core/logger.hpp"
#include "kestrune/src/channels/gui_notify.hpp"
#include "kestrune/src/channels/note_queue.hpp"
#include "kestrune/src/osc_buffer/data_channel.hpp"
#include "kestrune/src/osc_buffer/osc_buffer.hpp"
#include "src/params/quorle_params.hpp"

namespace quorle::editor {

// The shared handles a window's program starts from (cloned from the plug-in object).
struct EditorInit {
    std::shared_ptr<params::QuorleParams> params;
    kestrune::channels::NoteQueueHandle note_queue;
    kestrune::osc_buffer::OscBufferHandle osc_buffer;
    kestrune::osc_buffer::DataChannelHandle rotary_display;
    kestrune::osc_buffer::DataChannelHandle mod_source_values;
    kestrune::osc_buffer::DataChannelHandle mod_dest_offsets;
    kestrune::channels::GuiNotifyHandle notify;
    std::shared_ptr<bridge::core::EditorWindowState> window_state;
};

// The editor hook's work: the window state's scale back to 1.0, and a new editor object. Linked
// in from the editor where the plug-in holds it; from the module loader where it does not.
std::unique_ptr<bridge::core::Editor> create_editor(EditorInit init, bridge::core::GuiContext& gui);

// The module's entry: a new editor made from `init` (moved from), owned by the caller, or null
// when it cannot be made (logged). `log` is the plug-in's logger: the module's own copy of the
// logger forwards to it, so editor lines go where the plug-in's go. Called with no `init`, it only
// sets the log (null: the module logs by itself again).
using EditorLogSink = bridge::core::LogForward;
struct EditorModuleArgs {
    EditorInit* init = nullptr;
    bridge::core::GuiContext* gui = nullptr;
    EditorLogSink log = nullptr;
};
using EditorModuleEntry = bridge::core::Editor* (*)(const EditorModuleArgs* args);
inline constexpr char kEditorModuleEntryName[] = "quorle_editor_module_create";

}  // namespace quorle::editor
