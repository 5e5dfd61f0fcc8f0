// The editor program's message: what widgets, subscriptions and tasks hand to its update.
#pragma once

#include <variant>

#include "pallidor/src/gestures/param_gesture.hpp"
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
struct SetPage {
    Page page = kOrganPage;
};
// The FX page's chain rows and the modulation overlay speak through these; both arrive with
// their pages and carry nothing until then.
struct FxRack {};
struct Modulation {};

using Message = std::variant<Shell, Param, CopyPreset, PastePreset, SetPage, FxRack, Modulation>;

inline Message to_shell_message(ShellMessage m) { return Shell{std::move(m)}; }
inline Message to_param_message(pallidor::gestures::ParamGesture g) { return Param{g}; }
inline Message to_set_page(Page page) { return SetPage{page}; }

}  // namespace quorle::editor
