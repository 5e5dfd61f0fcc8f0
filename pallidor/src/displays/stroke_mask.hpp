// A polyline stroked for the animated displays, whose curves move on every frame: cairo's
// stroker spends most of a frame scan-converting long, steep strokes (a comb's notches), so the
// curve is rasterised here instead, straight into an 8-bit coverage mask kept between frames,
// and painted in its colour with one composite.
//
// The stroke is the one `stroke_polyline` draws: round caps and joins, i.e. every point within
// half the width of the polyline. A pixel's coverage is that of its centre's distance d to the
// polyline, clamp(width / 2 + 0.5 - d, 0, min(width, 1)): exact for a straight edge, and within
// antialiasing of cairo's own stroke everywhere else. Under a rotating or skewing transform, or for an area too
// large to keep, it falls back to `stroke_polyline`.
//
// GUI thread. The mask grows to the largest area stroked and is reused; nothing is allocated on
// a frame whose stroke fits it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include <cairo.h>

#include "pallidor/src/displays/draw_primitives.hpp"

namespace quorle::pallidor::displays {

// Coverage of the polyline's stroke in device pixels (origin of `data` at device `origin_x`,
// `origin_y`), merged into `data` by taking the larger value. `points` and `width` are in device
// pixels; non-finite points are left out with the segments that touch them. A row's bytes past
// `mask_width`, up to the stride, may be written too.
void rasterise_polyline(std::span<const Point> points, float width, std::uint8_t* data, int stride, int mask_width,
                        int mask_height, int origin_x, int origin_y);

class StrokeMask {
public:
    StrokeMask() = default;
    ~StrokeMask();
    StrokeMask(const StrokeMask&) = delete;
    StrokeMask& operator=(const StrokeMask&) = delete;

    // Draws the polyline as `stroke_polyline` does, through the mask.
    void stroke(Renderer& r, std::span<const Point> points, float width, Color colour);
    // Draws what `fill_curve_columns` (the points, `column_width`, `baseline`, the colour at
    // `fill_alpha`) and then `stroke_polyline` draw, as one picture through the mask: a pixel
    // the fill covers by f and the stroke by s gets 1 - (1 - fill_alpha f)(1 - s) of the colour,
    // which is what painting the two in turn gives for an opaque colour. Columns below the
    // baseline, overlapping columns or a translucent colour are drawn in turn instead.
    void fill_and_stroke(Renderer& r, std::span<const Point> points, float column_width, float baseline,
                         float fill_alpha, float width, Color colour);

    // How often the mask had to grow (allocate).
    std::uint64_t allocations() const { return allocations_; }

private:
    struct ColumnFill {
        float column_width, baseline, alpha;
    };
    struct FillEvent {  // a device column under a curve column whose top lies in `row`
        int row, x;
        float weight, top;
    };
    void draw(Renderer& r, std::span<const Point> points, float width, Color colour, const ColumnFill* fill);
    bool reserve(int width, int height);
    // Combines the columns' coverage (device px, mask-local) into the mask under the strokes.
    void combine_fill(std::uint8_t* data, int stride, int width, int height, float bottom, float alpha);

    cairo_surface_t* surface_ = nullptr;
    std::vector<Point> device_;  // the points in device pixels, kept for the next frame
    // The fill's columns in device pixels (left, right, top) and its working rows, kept likewise.
    std::vector<std::array<float, 3>> columns_;
    std::vector<FillEvent> events_, by_row_;
    std::vector<std::size_t> cursor_;
    std::vector<float> full_, extra_;
    std::vector<std::uint8_t> full_bytes_, row_bytes_;
    int capacity_w_ = 0, capacity_h_ = 0;
    std::uint64_t allocations_ = 0;
};

}  // namespace quorle::pallidor::displays
