#include "pallidor/src/displays/stroke_mask.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quorle::pallidor::displays {

namespace {

constexpr float kMaxDevicePx = 1 << 20;  // beyond this the mask's float geometry is not trusted
constexpr int kMaxMaskPx = 4096 * 4096;

struct MaskView {
    std::uint8_t* data;
    int stride, width, height;
};

// floor(v) held to lo..hi; v is finite. (std::floor is a library call without SSE4.1, and this
// runs twice a row.)
int floor_within(float v, int lo, int hi) {
    const float held = std::clamp(v, static_cast<float>(lo), static_cast<float>(hi));
    const int i = static_cast<int>(held);  // toward zero
    return static_cast<float>(i) > held ? i - 1 : i;
}

// The segment a..b with what each pixel of a row needs of it.
struct Capsule {
    Point a;
    float dx, dy, inv_len2;  // inv_len2 is 0 for a zero-length segment: a disc around a
    float radius, peak;      // coverage clamp(radius - distance, 0, peak)
};

// Merges the capsule's coverage into pixels first .. last of row y: eight at a time with SSE2
// while the row (`row_bytes` long) has room for all eight (those past `last` get the coverage
// they have, none or a true one), the rest one by one.
void put_row(const Capsule& c, std::uint8_t* row, int row_bytes, float y, int first, int last) {
    const float ry = y + 0.5f - c.a.y;
    int x = first;
#if defined(__SSE2__)
    const __m128 dx = _mm_set1_ps(c.dx), dy = _mm_set1_ps(c.dy), inv = _mm_set1_ps(c.inv_len2);
    const __m128 ry4 = _mm_set1_ps(ry), ryt = _mm_set1_ps(ry * c.dy);
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), half = _mm_set1_ps(0.5f);
    const __m128 radius = _mm_set1_ps(c.radius), peak = _mm_set1_ps(c.peak), scale = _mm_set1_ps(255.0f);
    const __m128 low = _mm_setr_ps(0.5f, 1.5f, 2.5f, 3.5f), high = _mm_setr_ps(4.5f, 5.5f, 6.5f, 7.5f);
    const auto cover = [&](__m128 rx) {
        const __m128 t = _mm_min_ps(_mm_max_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(rx, dx), ryt), inv), zero), one);
        const __m128 ex = _mm_sub_ps(rx, _mm_mul_ps(t, dx)), ey = _mm_sub_ps(ry4, _mm_mul_ps(t, dy));
        const __m128 d = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(ex, ex), _mm_mul_ps(ey, ey)));
        const __m128 v = _mm_min_ps(_mm_max_ps(_mm_sub_ps(radius, d), zero), peak);
        return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(v, scale), half));
    };
    for (; x <= last && x + 8 <= row_bytes; x += 8) {
        const __m128 base = _mm_set1_ps(static_cast<float>(x) - c.a.x);
        const __m128i words = _mm_packs_epi32(cover(_mm_add_ps(base, low)), cover(_mm_add_ps(base, high)));
        auto* p = reinterpret_cast<__m128i*>(row + x);
        _mm_storel_epi64(p, _mm_max_epu8(_mm_packus_epi16(words, words), _mm_loadl_epi64(p)));
    }
#endif
    for (; x <= last; ++x) {
        const float rx = static_cast<float>(x) + 0.5f - c.a.x;
        const float t = std::clamp((rx * c.dx + ry * c.dy) * c.inv_len2, 0.0f, 1.0f);
        const float ex = rx - t * c.dx, ey = ry - t * c.dy;
        const float v = std::clamp(c.radius - std::sqrt(ex * ex + ey * ey), 0.0f, c.peak);
        const auto cover = static_cast<std::uint8_t>(v * 255.0f + 0.5f);
        if (cover > row[x]) row[x] = cover;
    }
}

// Every pixel whose centre lies within `radius` of the segment a..b, row by row. A row visits
// the pixels near the line's crossing (for a steep segment a few, for a flat one its length):
// within radius x (1 + |dx / dy|) of it, which holds the end discs too.
void rasterise_capsule(const MaskView& m, Point a, Point b, float radius, float peak) {
    const float x_lo = std::min(a.x, b.x) - radius, x_hi = std::max(a.x, b.x) + radius;
    const float y_lo = std::min(a.y, b.y) - radius, y_hi = std::max(a.y, b.y) + radius;
    const auto w = static_cast<float>(m.width), h = static_cast<float>(m.height);
    if (x_hi < 0.0f || x_lo > w || y_hi < 0.0f || y_lo > h) return;
    const float dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
    const Capsule c{a, dx, dy, len2 > 0.0f ? 1.0f / len2 : 0.0f, radius, peak};
    const bool slanted = std::fabs(dx) < 64.0f * std::fabs(dy);  // else the box is as narrow
    const float run = slanted ? dx / dy : 0.0f;
    const float reach = radius * (1.0f + std::fabs(run));
    // Pixel centres y + 0.5 within y_lo .. y_hi.
    const int y_first = floor_within(y_lo - 0.5f, -1, m.height) + 1, y_last = floor_within(y_hi - 0.5f, -1, m.height - 1);
    for (int y = y_first; y <= y_last; ++y) {
        float lo = x_lo, hi = x_hi;
        if (slanted) {
            const float xc = a.x + (static_cast<float>(y) + 0.5f - a.y) * run;
            lo = std::max(lo, xc - reach);
            hi = std::min(hi, xc + reach);
        }
        const int x_first = floor_within(lo - 0.5f, -1, m.width) + 1, x_last = floor_within(hi - 0.5f, -1, m.width - 1);
        put_row(c, m.data + static_cast<std::ptrdiff_t>(y) * m.stride, m.stride, static_cast<float>(y), x_first, x_last);
    }
}

bool finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

}  // namespace

void rasterise_polyline(std::span<const Point> points, float width, std::uint8_t* data, int stride, int mask_width,
                        int mask_height, int origin_x, int origin_y) {
    if (!(width > 0.0f) || points.size() < 2) return;  // a lone point strokes nothing, as with cairo
    const float radius = width / 2 + 0.5f;
    const float peak = std::min(width, 1.0f);  // a hairline covers at most its width of a pixel
    const MaskView m{data, stride, mask_width, mask_height};
    const Point origin{static_cast<float>(origin_x), static_cast<float>(origin_y)};
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        if (!finite(points[i]) || !finite(points[i + 1])) continue;
        const Point a{points[i].x - origin.x, points[i].y - origin.y};
        const Point b{points[i + 1].x - origin.x, points[i + 1].y - origin.y};
        rasterise_capsule(m, a, b, radius, peak);
    }
}

StrokeMask::~StrokeMask() {
    if (surface_) cairo_surface_destroy(surface_);
}

bool StrokeMask::reserve(int width, int height) {
    if (surface_ && width <= capacity_w_ && height <= capacity_h_) return true;
    if (surface_) cairo_surface_destroy(surface_);
    capacity_w_ = std::max(width, capacity_w_);
    capacity_h_ = std::max(height, capacity_h_);
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_A8, capacity_w_, capacity_h_);
    ++allocations_;
    if (cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS) return true;
    cairo_surface_destroy(surface_);
    surface_ = nullptr;
    capacity_w_ = capacity_h_ = 0;
    return false;
}

void StrokeMask::stroke(Renderer& r, std::span<const Point> points, float width, Color colour) {
    if (points.size() < 2 || !(width > 0.0f)) return;
    cairo_t* cr = r.cairo();
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    const auto fallback = [&] { stroke_polyline(r, {points.begin(), points.end()}, width, colour); };
    // Only a plain, uniform scale and translation keeps a round stroke round in device pixels.
    if (m.xy != 0.0 || m.yx != 0.0 || !(m.xx > 0.0) || m.yy != m.xx) return fallback();
    const auto scale = static_cast<float>(m.xx);
    const float device_width = width * scale;
    const float reach = device_width / 2 + 1.5f;

    // The stroke's device box, held to the clip.
    float lx = kMaxDevicePx, ly = kMaxDevicePx, hx = -kMaxDevicePx, hy = -kMaxDevicePx;
    bool any = false;
    for (const Point& p : points) {
        if (!finite(p)) continue;
        const float x = static_cast<float>(m.xx * p.x + m.x0), y = static_cast<float>(m.yy * p.y + m.y0);
        if (!(std::fabs(x) < kMaxDevicePx && std::fabs(y) < kMaxDevicePx)) return fallback();
        lx = std::min(lx, x), hx = std::max(hx, x), ly = std::min(ly, y), hy = std::max(hy, y);
        any = true;
    }
    if (!any) return;
    double cx1, cy1, cx2, cy2;
    cairo_clip_extents(cr, &cx1, &cy1, &cx2, &cy2);
    cairo_user_to_device(cr, &cx1, &cy1);
    cairo_user_to_device(cr, &cx2, &cy2);
    const double left = std::max(std::floor(double{lx - reach}), std::floor(std::min(cx1, cx2)));
    const double top = std::max(std::floor(double{ly - reach}), std::floor(std::min(cy1, cy2)));
    const double right = std::min(std::ceil(double{hx + reach}), std::ceil(std::max(cx1, cx2)));
    const double bottom = std::min(std::ceil(double{hy + reach}), std::ceil(std::max(cy1, cy2)));
    if (!(right > left && bottom > top)) return;  // nothing of it inside the clip
    if ((right - left) * (bottom - top) > kMaxMaskPx) return fallback();
    const int x0 = static_cast<int>(left), y0 = static_cast<int>(top);
    const int w = static_cast<int>(right - left), h = static_cast<int>(bottom - top);
    if (!reserve(w + 8, h)) return fallback();  // room for a row's last eight pixels at once

    cairo_surface_flush(surface_);
    std::uint8_t* data = cairo_image_surface_get_data(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    for (int y = 0; y < h; ++y) std::memset(data + static_cast<std::ptrdiff_t>(y) * stride, 0, static_cast<std::size_t>(w));
    device_.clear();
    for (const Point& p : points) {
        device_.push_back({static_cast<float>(m.xx * p.x + m.x0), static_cast<float>(m.yy * p.y + m.y0)});
    }
    rasterise_polyline(device_, device_width, data, stride, w, h, x0, y0);
    cairo_surface_mark_dirty_rectangle(surface_, 0, 0, w, h);

    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_new_path(cr);
    cairo_rectangle(cr, x0, y0, w, h);  // the mask beyond w x h holds an older stroke
    cairo_clip(cr);
    cairo_set_source_rgba(cr, colour.r, colour.g, colour.b, colour.a);
    cairo_mask_surface(cr, surface_, x0, y0);
    cairo_restore(cr);
}

}  // namespace quorle::pallidor::displays
