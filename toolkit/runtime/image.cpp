/*
 * Wraps a single cairo image surface, asking it for size and pixels on each call.
 */
#include "toolkit/runtime/image.hpp"

#include <cstdint>

namespace quorle::toolkit {

Image::Image(int width, int height) : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)) {}

Image::~Image() {
    // Null after a move, when the surface belongs to another Image.
    if (surface_) cairo_surface_destroy(surface_);
}

int Image::width() const { return cairo_image_surface_get_width(surface_); }
int Image::height() const { return cairo_image_surface_get_height(surface_); }

Color Image::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width() || y >= height()) return kTransparent;
    // Completes pending drawing before the memory is read directly.
    cairo_surface_flush(surface_);
    const unsigned char* row = cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_);
    const std::uint32_t px = reinterpret_cast<const std::uint32_t*>(row)[x];
    const float a = float(px >> 24) / 255.f;
    if (a == 0) return kTransparent;
    // Cairo stores channels premultiplied, so alpha is divided out: red 64 at alpha 128 gives 0.5.
    // Zero alpha has returned already.
    auto ch = [&](int shift) { return float((px >> shift) & 0xff) / 255.f / a; };
    return {ch(16), ch(8), ch(0), a};
}

bool Image::write_png(const std::string& path) const {
    return cairo_surface_write_to_png(surface_, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

}  // namespace quorle::toolkit
