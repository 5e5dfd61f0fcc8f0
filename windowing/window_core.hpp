// What every platform's window shares: the logical size and content scale and the physical size
// they give, the back buffer of that size, and the frame sequence that has the handler paint
// into it and says what to copy to the screen. A platform window owns one core, feeds it the
// sizes its system reports and presents the rectangles a frame returns; everything here is
// free of any windowing system.
//
//   WindowCore core(options);
//   if (core.set_scale(2.0)) resize_native(core.physical_size());
//   if (core.frame_due()) present(core.draw_frame(window, handler));
#pragma once

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "windowing/window.hpp"

namespace quorle::windowing {

// Content scales a window takes; others are refused (a new window falls back to 1.0).
inline constexpr double kMinWindowScale = 0.25;
inline constexpr double kMaxWindowScale = 4.0;

struct PixelSize {
    int width = 0, height = 0;  // physical pixels
    bool operator==(const PixelSize&) const = default;
};

// Makes the back buffer (cairo_image_surface_create's signature); a test passes one that fails.
using SurfaceFactory = std::function<cairo_surface_t*(cairo_format_t format, int width, int height)>;

class WindowCore {
public:
    explicit WindowCore(const WindowOptions& options, SurfaceFactory create_surface = {});
    ~WindowCore();
    WindowCore(const WindowCore&) = delete;
    WindowCore& operator=(const WindowCore&) = delete;

    // ---- size and scale ----
    Size size() const { return size_; }  // logical
    double scale() const { return scale_; }
    // `logical` pixels at the scale, within 1 .. kMaxPhysicalSide.
    int physical(std::uint32_t logical) const;
    PixelSize physical_size() const { return {physical(size_.width), physical(size_.height)}; }
    Point logical(int x, int y) const { return {x / scale_, y / scale_}; }
    // False when refused (empty) or unchanged: the native window keeps its size. A change asks
    // for a frame.
    bool set_size(Size size);
    // False when outside kMinWindowScale .. kMaxWindowScale, not finite or unchanged. The
    // logical size stays; the physical one follows.
    bool set_scale(double scale);
    // The native window now measures `physical` (the host resized it): the logical size follows
    // at the current scale. True, with a frame asked for, when that changed the size.
    bool native_resized(PixelSize physical);
    // The size the handler has not been told yet (once per change); none when it knows it.
    std::optional<Size> take_size_report();

    // ---- visibility and redraw ----
    bool visible() const { return visible_; }
    // False when unchanged; showing asks for a frame.
    bool set_visible(bool visible);
    void request_redraw() { redraw_ = true; }
    bool redraw_requested() const { return redraw_; }
    bool frame_due() const { return redraw_ && visible_; }

    // ---- back buffer ----
    // The buffer holding the last frame drawn; null before the first frame and after a failure.
    cairo_surface_t* back_buffer() const { return has_frame_ ? back_ : nullptr; }
    // The window needs repainting from the back buffer (an expose): the whole buffer to copy, or
    // none, with a frame asked for, when no frame is held.
    std::optional<PixelRect> expose();
    // `rect` within the back buffer; none when nothing of it is inside.
    std::optional<PixelRect> clip(const PixelRect& rect) const;
    // Frees the buffer (the native window is gone); the next frame makes a new one.
    void drop_back_buffer();

    // ---- frame ----
    // Gives the back buffer the window's physical size and has the handler paint into it: all of
    // a new buffer (on_draw), else what changed (on_draw_changes). Returns the rectangles to
    // copy to the screen, within the buffer; none when nothing changed or when cairo cannot make
    // the buffer (the handler is not called and the frame stays due, to be tried again).
    std::vector<PixelRect> draw_frame(Window& window, WindowHandler& handler);

private:
    SurfaceFactory create_surface_;
    Size size_;           // logical
    Size reported_size_;  // last size the handler was told (the opening size needs no report)
    double scale_;
    bool visible_ = true;
    bool redraw_ = true;
    cairo_surface_t* back_ = nullptr;  // image, physical size
    bool has_frame_ = false;           // back_ holds a whole frame
};

}  // namespace quorle::windowing
