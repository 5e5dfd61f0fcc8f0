// A display's still layer kept as pixels: what a display draws from inputs that rarely change
// (backdrop, grid, labels, computed curves) is recorded once into an image at the device
// resolution and painted from there on every redraw, until those inputs, the size or the
// device transform change. Recorded with the renderer's own transform (less a whole-pixel
// offset), so the painted pixels are the ones direct drawing would give. A layer holds nothing
// of where the view clips it: its labels are clipped to the display's own bounds, and the
// renderer's clip applies when the layer is painted.
//
// GUI thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include <cairo.h>

#include "toolkit/render/renderer.hpp"

namespace quorle::pallidor::displays {

class LayerCache {
public:
    LayerCache() = default;
    ~LayerCache();
    LayerCache(const LayerCache&) = delete;
    LayerCache& operator=(const LayerCache&) = delete;

    // Paints the layer covering `area`, recording it first through `record` when `stale` is set
    // or the layer was recorded for another size or transform. `opaque`, when given, is a part of
    // the area that the recording always covers with opaque paint (a panel backdrop's interior):
    // its whole pixels are copied rather than blended, which gives the same pixels at a third of
    // the cost.
    void draw(toolkit::Renderer& r, const toolkit::Rect& area, bool stale,
              const std::function<void(toolkit::Renderer&)>& record,
              const std::optional<toolkit::Rect>& opaque = std::nullopt);
    std::uint64_t recordings() const { return recordings_; }

private:
    cairo_surface_t* surface_ = nullptr;
    std::array<double, 6> transform_{};  // the recording's matrix, less its whole-pixel origin
    int width_ = 0, height_ = 0;
    std::uint64_t recordings_ = 0;
};

}  // namespace quorle::pallidor::displays
