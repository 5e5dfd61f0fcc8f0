#pragma once
// An offscreen ARGB image (cairo image surface) that views render into for tests and
// inspection.
#include <string>

#include <cairo.h>

#include "toolkit/core/color.hpp"

namespace quorle::toolkit {

class Image {
public:
    Image(int width, int height);
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    Image(Image&& o) noexcept : surface_(o.surface_) { o.surface_ = nullptr; }

    int width() const;
    int height() const;
    cairo_surface_t* surface() const { return surface_; }
    // The colour at a device pixel, unpremultiplied; transparent outside the image.
    Color pixel(int x, int y) const;
    bool write_png(const std::string& path) const;

private:
    cairo_surface_t* surface_;
};

}  // namespace quorle::toolkit
