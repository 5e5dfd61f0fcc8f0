// A small picture kept as pixels at the device's resolution: drawn once through a canvas
// frame, then copied onto the target on every draw (one blit, snapped to whole device pixels)
// until it is cleared or its size or the device scale changes. For a control's static part
// (the knob's dial), where replaying vector geometry each frame would cost more than the
// control's whole drawing. GUI thread.
#pragma once

#include <cairo.h>

#include <functional>

#include "toolkit/canvas/frame.hpp"

namespace quorle::pallidor::widgets {

class RasterCache {
public:
    RasterCache() = default;
    ~RasterCache() { clear(); }
    RasterCache(const RasterCache&) = delete;
    RasterCache& operator=(const RasterCache&) = delete;
    RasterCache(RasterCache&& o) noexcept;
    RasterCache& operator=(RasterCache&& o) noexcept;

    void clear() noexcept;
    bool empty() const noexcept { return image_ == nullptr; }
    // Draws the picture over `bounds`, rendering it through `record` (frame coordinates,
    // origin at the bounds' top left) first when there is none for this size and scale.
    void draw(toolkit::Renderer& r, const toolkit::Rect& bounds,
              const std::function<void(toolkit::canvas::Frame&)>& record);

private:
    cairo_surface_t* image_ = nullptr;
    toolkit::Size size_;
    float scale_ = 0.0f;
};

}  // namespace quorle::pallidor::widgets
