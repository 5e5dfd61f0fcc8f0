#include "windowing/window_core.hpp"

#include <algorithm>
#include <cmath>

namespace quorle::windowing {

namespace {

bool usable_scale(double scale) { return std::isfinite(scale) && scale >= kMinWindowScale && scale <= kMaxWindowScale; }

std::uint32_t logical_side(int physical_px, double scale) {
    return static_cast<std::uint32_t>(std::max(1L, std::lround(physical_px / scale)));
}

}  // namespace

WindowCore::WindowCore(const WindowOptions& options, SurfaceFactory create_surface)
    : create_surface_(create_surface ? std::move(create_surface) : SurfaceFactory(&cairo_image_surface_create)),
      size_(options.size),
      reported_size_(options.size),
      scale_(usable_scale(options.scale) ? options.scale : 1.0) {}

WindowCore::~WindowCore() { drop_back_buffer(); }

int WindowCore::physical(std::uint32_t logical_px) const {
    return static_cast<int>(
        std::clamp(std::llround(logical_px * scale_), 1LL, static_cast<long long>(kMaxPhysicalSide)));
}

bool WindowCore::set_size(Size size) {
    if (size.width == 0 || size.height == 0 || size == size_) return false;
    size_ = size;
    redraw_ = true;
    return true;
}

bool WindowCore::set_scale(double scale) {
    if (!usable_scale(scale) || scale == scale_) return false;
    scale_ = scale;
    redraw_ = true;
    return true;
}

bool WindowCore::native_resized(PixelSize p) {
    // Only a change of size matters: a move, or the report of the size we asked for, is no news.
    if (p.width <= 0 || p.height <= 0 || p == physical_size()) return false;
    size_ = {logical_side(p.width, scale_), logical_side(p.height, scale_)};
    redraw_ = true;
    return true;
}

std::optional<Size> WindowCore::take_size_report() {
    if (size_ == reported_size_) return std::nullopt;
    reported_size_ = size_;
    return size_;
}

bool WindowCore::set_visible(bool visible) {
    if (visible == visible_) return false;
    visible_ = visible;
    if (visible) redraw_ = true;
    return true;
}

std::optional<PixelRect> WindowCore::expose() {
    if (!has_frame_) {
        redraw_ = true;
        return std::nullopt;
    }
    return PixelRect{0, 0, cairo_image_surface_get_width(back_), cairo_image_surface_get_height(back_)};
}

std::optional<PixelRect> WindowCore::clip(const PixelRect& r) const {
    if (!has_frame_) return std::nullopt;
    const int w = cairo_image_surface_get_width(back_), h = cairo_image_surface_get_height(back_);
    // In 64 bits: a handler's rectangle may reach anywhere.
    const auto x0 = std::clamp<long long>(r.x, 0, w), y0 = std::clamp<long long>(r.y, 0, h);
    const auto x1 = std::clamp<long long>(static_cast<long long>(r.x) + r.width, 0, w);
    const auto y1 = std::clamp<long long>(static_cast<long long>(r.y) + r.height, 0, h);
    if (x1 <= x0 || y1 <= y0) return std::nullopt;
    return PixelRect{static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0), static_cast<int>(y1 - y0)};
}

void WindowCore::drop_back_buffer() {
    if (back_) cairo_surface_destroy(back_);
    back_ = nullptr;
    has_frame_ = false;
}

std::vector<PixelRect> WindowCore::draw_frame(Window& window, WindowHandler& handler) {
    const PixelSize size = physical_size();
    if (!back_ || cairo_image_surface_get_width(back_) != size.width ||
        cairo_image_surface_get_height(back_) != size.height) {
        drop_back_buffer();
        // RGB24 is a 32-bit xRGB word per pixel, the layout both platforms copy to the screen
        // as it stands.
        back_ = create_surface_(CAIRO_FORMAT_RGB24, size.width, size.height);
    }
    if (!back_ || cairo_surface_status(back_) != CAIRO_STATUS_SUCCESS) {
        drop_back_buffer();  // out of memory: the frame stays due
        return {};
    }
    redraw_ = false;
    // A new buffer holds no frame: the handler paints all of it.
    const bool whole = !has_frame_;
    // Our own reference: should the native window go while the handler runs (a nested message
    // loop), the buffer is dropped and nothing is presented.
    cairo_surface_t* target = cairo_surface_reference(back_);
    cairo_t* cr = cairo_create(target);
    std::vector<PixelRect> changed;
    if (whole)
        handler.on_draw(window, cr, size.width, size.height, scale_);
    else
        changed = handler.on_draw_changes(window, cr, size.width, size.height, scale_);
    cairo_destroy(cr);
    cairo_surface_flush(target);
    cairo_surface_destroy(target);
    if (back_ != target) return {};
    has_frame_ = true;
    if (whole) return {{0, 0, size.width, size.height}};
    std::vector<PixelRect> present;
    present.reserve(changed.size());
    for (const PixelRect& r : changed) {
        if (auto inside = clip(r)) present.push_back(*inside);
    }
    return present;
}

}  // namespace quorle::windowing
