// The editor program's message: what widgets, subscriptions and tasks hand to its update.
#pragma once

#include <variant>

#include "pallidor/src/fx_rack/fx_rack_state.hpp"
#include "pallidor/src/gestures/param_gesture.hpp"
#include "pallidor/src/modulation/mod_drag_state.hpp"
#include "pallidor/src/shell/editor_shell.hpp"
#include "src/editor/start_page.hpp"

namespace quorle::editor {

using pallidor::shell::ShellMessage;

struct Shell {
    ShellMessage message;
};
struct Param {
    pallidor::gestures::ParamGesture gesture;
};
struct CopyPreset {};
struct PastePreset {};
// Text dropped onto the editor: pasted as if it came from the clipboard.
struct PasteText {
    std::string text;
};
struct SetPage {
    Page page = kOrganPage;
};
// The FX page's chain rows and effect selection.
struct FxRack {
    pallidor::fx_rack::FxRackMessage message;
};
// The modulation strip, the overlay on the effect knobs and the modulation drag's event filter.
struct Modulation {
    pallidor::modulation::ModulationMessage message;
};

using Message = std::variant<Shell, Param, CopyPreset, PastePreset, PasteText, SetPage, FxRack, Modulation>;

inline Message to_shell_message(ShellMessage m) { return Shell{std::move(m)}; }
inline Message to_param_message(pallidor::gestures::ParamGesture g) { return Param{g}; }
inline Message to_set_page(Page page) { return SetPage{page}; }
inline Message to_modulation_message(pallidor::modulation::ModulationMessage m) { return Modulation{std::move(m)}; }
inline Message to_fx_rack_message(pallidor::fx_rack::FxRackMessage m) { return FxRack{std::move(m)}; }
// The chain view's DragMoved with the pointer's y over the rack list.
inline pallidor::fx_rack::FxRackMessage drag_position_message(float y) {
    return pallidor::fx_rack::rack_msg::DragMoved{y};
}

}  // namespace quorle::editor
