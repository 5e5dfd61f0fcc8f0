#pragma once
// From two frames' damage to the device pixels a partial repaint covers.
#include <vector>

#include "toolkit/core/damage.hpp"

namespace quorle::toolkit {

// A rectangle of whole device pixels.
struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// At most this many separate rectangles; more fold into their bounding box.
inline constexpr std::size_t kMaxRepaintRects = 16;

// What to repaint going from the frame `before` to the frame `now` on a `width` x `height`
// surface at `scale`: the areas of pieces that are new, gone or changed and of every keyless
// piece of either frame, grown to whole pixels and clipped to the surface; two that overlap or
// touch merge into their bounding box when it is no larger than the two together, else both
// stay (and may overlap). Empty when nothing changed.
std::vector<PixelRect> damaged_pixels(const Damage& before, const Damage& now, float scale, int width, int height);

// The same rectangles in logical pixels (for culling against widgets' reach).
std::vector<Rect> logical_rects(const std::vector<PixelRect>& rects, float scale);

}  // namespace quorle::toolkit
