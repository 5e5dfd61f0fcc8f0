// How large the editor's window may get and which content scales reach it, and the conversions
// between the host's physical pixels and the editor's logical ones that keep every size inside
// those bounds. Both front-ends (CLAP gui, VST3 plug view) size the editor only through these,
// so no host call, however absurd, leaves a window too large to draw or an empty one.
#pragma once

#include <cstdint>
#include <optional>

#include "bridge/core/editor.hpp"

namespace bridge::core {

// Physical pixels: room for a scale of 1.75 on an 8K screen (7680 x 4320, logical 4388 x 2468).
// A back buffer this size takes 160 MiB (4 bytes a pixel).
inline constexpr EditorSize kEditorMaxPhysicalSize{8192, 5120};
// Content scales passed on to the editor; a host's scale outside is clamped to them.
inline constexpr double kEditorMinScale = 0.25;
inline constexpr double kEditorMaxScale = 4.0;

// `scale` within [kEditorMinScale, kEditorMaxScale] (0, negatives and -inf give the minimum,
// +inf the maximum); none for NaN, which points nowhere.
std::optional<double> editor_scale_bounded(double scale);

// The largest logical size whose physical size at `scale` fits kEditorMaxPhysicalSize.
EditorSize editor_max_size(double scale);

// `logical` within [min, editor_max_size(scale)]; the minimum wins should they cross.
EditorSize editor_size_bounded(EditorSize logical, EditorSize min, double scale);

// A host's physical size (negative counts as 0) as a logical size within the bounds.
EditorSize editor_logical_bounded(std::int64_t width, std::int64_t height, double scale, EditorSize min);

// Whether a host's physical size is one the bounds keep as it is (up to rounding at `scale`).
bool editor_size_in_bounds(std::int64_t width, std::int64_t height, double scale, EditorSize min);

// The physical size of `logical` at `scale`, rounded; at most 0xFFFFFFFF on each side.
EditorSize editor_physical(EditorSize logical, double scale);

// The editor's own size within the bounds at `scale`.
EditorSize editor_size_bounded(const Editor& editor, double scale);

// Resizes the editor when its size left the bounds (a change of scale can do that); a front-end
// calls this after passing a new scale on.
void editor_keep_in_bounds(Editor& editor, double scale);

}  // namespace bridge::core
