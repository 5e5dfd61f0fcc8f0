#include "bridge/core/editor_bounds.hpp"

#include <algorithm>
#include <cmath>

namespace bridge::core {

namespace {

constexpr double kMaxSide = 4294967295.0;  // pixels: the largest side a 32-bit size holds

std::uint32_t whole(double v) {
    if (!(v > 0.0)) return 0;
    return static_cast<std::uint32_t>(std::min(std::round(v), kMaxSide));
}

// A scale known to be in bounds: the callers' own, in case one was never bounded.
double usable(double scale) { return editor_scale_bounded(scale).value_or(1.0); }

}  // namespace

std::optional<double> editor_scale_bounded(double scale) {
    if (std::isnan(scale)) return std::nullopt;
    return std::clamp(scale, kEditorMinScale, kEditorMaxScale);
}

EditorSize editor_max_size(double scale) {
    const double s = usable(scale);
    return {static_cast<std::uint32_t>(std::floor(kEditorMaxPhysicalSize.width / s)),
            static_cast<std::uint32_t>(std::floor(kEditorMaxPhysicalSize.height / s))};
}

EditorSize editor_size_bounded(EditorSize logical, EditorSize min, double scale) {
    const EditorSize max = editor_max_size(scale);
    // Never zero, even for an editor that states no minimum.
    const std::uint32_t min_w = std::max<std::uint32_t>(min.width, 1), min_h = std::max<std::uint32_t>(min.height, 1);
    return {std::max(std::min(logical.width, max.width), min_w), std::max(std::min(logical.height, max.height), min_h)};
}

EditorSize editor_logical_bounded(std::int64_t width, std::int64_t height, double scale, EditorSize min) {
    const double s = usable(scale);
    // Capped before dividing, so that no physical size overflows the logical one.
    const auto side = [&](std::int64_t v, std::uint32_t max_physical) {
        return whole(static_cast<double>(std::clamp<std::int64_t>(v, 0, max_physical)) / s);
    };
    return editor_size_bounded({side(width, kEditorMaxPhysicalSize.width), side(height, kEditorMaxPhysicalSize.height)},
                               min, s);
}

bool editor_size_in_bounds(std::int64_t width, std::int64_t height, double scale, EditorSize min) {
    const double s = usable(scale);
    const EditorSize bounded = editor_logical_bounded(width, height, s, min);
    return std::round(static_cast<double>(width) / s) == bounded.width &&
           std::round(static_cast<double>(height) / s) == bounded.height;
}

EditorSize editor_physical(EditorSize logical, double scale) {
    const double s = usable(scale);
    return {whole(logical.width * s), whole(logical.height * s)};
}

EditorSize editor_size_bounded(const Editor& editor, double scale) {
    return editor_size_bounded(editor.size(), editor.min_size(), scale);
}

void editor_keep_in_bounds(Editor& editor, double scale) {
    const EditorSize now = editor.size(), bounded = editor_size_bounded(editor, scale);
    if (bounded.width != now.width || bounded.height != now.height) editor.set_size(bounded);
}

}  // namespace bridge::core
