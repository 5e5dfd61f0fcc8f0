#pragma once
// Keeps a frame's drawing between redraws: recorded once, replayed until cleared or until the
// size changes. A widget keeps one in its state for geometry that rarely changes.
#include <functional>

#include "toolkit/canvas/frame.hpp"

namespace quorle::toolkit::canvas {

class Cache {
public:
    Cache() = default;
    ~Cache() { clear(); }
    Cache(const Cache&) = delete;
    Cache& operator=(const Cache&) = delete;
    Cache(Cache&& o) noexcept : surface_(o.surface_), size_(o.size_) { o.surface_ = nullptr; }
    Cache& operator=(Cache&& o) noexcept;

    void clear();
    bool empty() const { return surface_ == nullptr; }
    // Draws the cached geometry at `bounds`, recording it through `draw` first when the cache is
    // empty or was recorded at another size.
    void draw(Renderer& renderer, const Rect& bounds, const std::function<void(Frame&)>& draw);

private:
    cairo_surface_t* surface_ = nullptr;
    Size size_;
};

}  // namespace quorle::toolkit::canvas
