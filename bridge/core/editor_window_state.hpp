// The editor window's persistent record: what the editor and the host bridge's size queries
// share for as long as the plug-in instance lives (never saved with the host's state).
// Kept in an atomic cell: the editor writes it on the GUI thread, the bridge reads it on the
// host's main thread, and neither ever sees half of a change.
#pragma once

#include <memory>
#include <optional>

#include "bridge/core/atomic_cell.hpp"

namespace bridge::core {

struct EditorWindowRecord {
    double width = 0.0;   // logical pixels
    double height = 0.0;  // logical pixels
    float scale = 1.0f;   // the scale the bridge opens the window with
    // The window's own scale, filled each time the window reports a resize; empty before.
    std::optional<float> window_scale;
};

using EditorWindowState = AtomicCell<EditorWindowRecord>;

// A new window state of the given logical size, scale 1.0 and no window scale.
inline std::shared_ptr<EditorWindowState> window_state_new(float width, float height) {
    return std::make_shared<EditorWindowState>(EditorWindowRecord{width, height, 1.0f, std::nullopt});
}

}  // namespace bridge::core
