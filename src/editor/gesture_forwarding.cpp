/*
 * Turns each gesture kind into the matching host calls and remembers nothing between calls, so a
 * Begin relies on the caller for its End.
 */
#include "src/editor/gesture_forwarding.hpp"

namespace quorle::editor {

void send_param_gesture(bridge::core::GuiContext& gui, const ParamGesture& g) {
    switch (g.kind) {
        case GestureKind::Begin:
            gui.begin_set_parameter(g.param);
            break;
        case GestureKind::Set:
            gui.set_parameter_normalized(g.param, g.value);
            break;
        case GestureKind::End:
            gui.end_set_parameter(g.param);
            break;
        // A single-step change still needs begin and end around the value.
        case GestureKind::SetOnce:
            gui.begin_set_parameter(g.param);
            gui.set_parameter_normalized(g.param, g.value);
            gui.end_set_parameter(g.param);
            break;
    }
}

}  // namespace quorle::editor
