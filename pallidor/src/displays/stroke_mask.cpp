#include "pallidor/src/displays/stroke_mask.hpp"

#include "pallidor/src/displays/plot_conventions.hpp"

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

// Merges the capsule's coverage into pixels first .. last of row y: eight (the last time four)
// at a time with SSE2 while the row (`row_bytes` long) has room for eight (those past `last` get
// the coverage they have, none or a true one), the rest one by one. With Tent, every pixel of
// the row projects inside the segment, and its distance is the one to the line: |x - xc| kd.
template <bool Tent>
void put_row(const Capsule& c, std::uint8_t* row, int row_bytes, float y, int first, int last, float xc, float kd) {
    const float ry = y + 0.5f - c.a.y;
    int x = first;
#if defined(__SSE2__)
    const __m128 dx = _mm_set1_ps(c.dx), dy = _mm_set1_ps(c.dy), inv = _mm_set1_ps(c.inv_len2);
    const __m128 ry4 = _mm_set1_ps(ry), ryt = _mm_set1_ps(ry * c.dy);
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), half = _mm_set1_ps(0.5f);
    const __m128 radius = _mm_set1_ps(c.radius), peak = _mm_set1_ps(c.peak), scale = _mm_set1_ps(255.0f);
    const __m128 low = _mm_setr_ps(0.5f, 1.5f, 2.5f, 3.5f), high = _mm_setr_ps(4.5f, 5.5f, 6.5f, 7.5f);
    const __m128 rxc = _mm_set1_ps(xc - c.a.x), k = _mm_set1_ps(kd), sign = _mm_set1_ps(-0.0f);
    const auto cover = [&](__m128 rx) {
        if constexpr (Tent) {
            const __m128 d = _mm_mul_ps(_mm_andnot_ps(sign, _mm_sub_ps(rx, rxc)), k);
            const __m128 v = _mm_min_ps(_mm_max_ps(_mm_sub_ps(radius, d), zero), peak);
            return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(v, scale), half));
        }
        const __m128 t = _mm_min_ps(_mm_max_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(rx, dx), ryt), inv), zero), one);
        const __m128 ex = _mm_sub_ps(rx, _mm_mul_ps(t, dx)), ey = _mm_sub_ps(ry4, _mm_mul_ps(t, dy));
        const __m128 d = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(ex, ex), _mm_mul_ps(ey, ey)));
        const __m128 v = _mm_min_ps(_mm_max_ps(_mm_sub_ps(radius, d), zero), peak);
        return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(v, scale), half));
    };
    for (; x <= last && x + 8 <= row_bytes; x += 8) {
        const __m128 base = _mm_set1_ps(static_cast<float>(x) - c.a.x);
        if (last - x < 4) {  // four are left: a steep stroke's row at scale 1 is mostly this
            const __m128i words = _mm_packs_epi32(cover(_mm_add_ps(base, low)), _mm_setzero_si128());
            std::int32_t old;
            std::memcpy(&old, row + x, sizeof old);
            const std::int32_t merged =
                _mm_cvtsi128_si32(_mm_max_epu8(_mm_packus_epi16(words, words), _mm_cvtsi32_si128(old)));
            std::memcpy(row + x, &merged, sizeof merged);
            x += 4;
            break;
        }
        const __m128i words = _mm_packs_epi32(cover(_mm_add_ps(base, low)), cover(_mm_add_ps(base, high)));
        auto* p = reinterpret_cast<__m128i*>(row + x);
        _mm_storel_epi64(p, _mm_max_epu8(_mm_packus_epi16(words, words), _mm_loadl_epi64(p)));
    }
#endif
    for (; x <= last; ++x) {
        const float rx = static_cast<float>(x) + 0.5f - c.a.x;
        const float t = std::clamp((rx * c.dx + ry * c.dy) * c.inv_len2, 0.0f, 1.0f);
        const float ex = rx - t * c.dx, ey = ry - t * c.dy;
        const float d = Tent ? std::fabs(static_cast<float>(x) + 0.5f - xc) * kd : std::sqrt(ex * ex + ey * ey);
        const float v = std::clamp(c.radius - d, 0.0f, c.peak);
        const auto cover = static_cast<std::uint8_t>(v * 255.0f + 0.5f);
        if (cover > row[x]) row[x] = cover;
    }
}

// Every pixel whose centre lies within `radius` of the segment a..b, row by row. A row visits
// the pixels near the line's crossing xc (for a steep segment a few, for a flat one its
// length): within radius x (1 + |dx / dy|) of it, which holds the end discs too; or, in the
// rows whose pixels all project inside the segment, within the tent around xc.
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
    // The tent: distance kd per pixel off the line, `across` wide on either side; its rows are
    // those whose t stays within 0..1 over that width.
    int tent_first = 1, tent_last = 0;
    float kd = 1.0f, across = radius;
    if (slanted) {
        kd = std::fabs(dy) / std::sqrt(len2);
        across = radius / kd;
        const float margin = across * std::fabs(dx) * std::fabs(dy) / len2;
        tent_first = floor_within(std::min(a.y, b.y) + margin - 0.5f, -1, m.height) + 1;
        tent_last = floor_within(std::max(a.y, b.y) - margin - 0.5f, -1, m.height - 1);
    }
    // Pixel centres y + 0.5 within y_lo .. y_hi.
    const int y_first = floor_within(y_lo - 0.5f, -1, m.height) + 1,
              y_last = floor_within(y_hi - 0.5f, -1, m.height - 1);
    for (int y = y_first; y <= y_last; ++y) {
        std::uint8_t* row = m.data + static_cast<std::ptrdiff_t>(y) * m.stride;
        const float xc = a.x + (static_cast<float>(y) + 0.5f - a.y) * run;
        if (y >= tent_first && y <= tent_last) {
            const int x_first = floor_within(xc - across - 0.5f, -1, m.width) + 1;
            const int x_last = floor_within(xc + across - 0.5f, -1, m.width - 1);
            put_row<true>(c, row, m.stride, static_cast<float>(y), x_first, x_last, xc, kd);
            continue;
        }
        float lo = x_lo, hi = x_hi;
        if (slanted) {
            lo = std::max(lo, xc - reach);
            hi = std::min(hi, xc + reach);
        }
        const int x_first = floor_within(lo - 0.5f, -1, m.width) + 1, x_last = floor_within(hi - 0.5f, -1, m.width - 1);
        put_row<false>(c, row, m.stride, static_cast<float>(y), x_first, x_last, xc, kd);
    }
}

bool finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// Whether b lies on the segment a..c (within a thousandth of a pixel).
bool on_run(Point a, Point b, Point c) {
    const float ux = c.x - a.x, uy = c.y - a.y, vx = b.x - a.x, vy = b.y - a.y;
    const float cross = ux * vy - uy * vx, along = ux * vx + uy * vy, len2 = ux * ux + uy * uy;
    return std::fabs(cross) <= 1e-3f * std::sqrt(len2) && along >= 0.0f && along <= len2;
}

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
    draw(r, points, width, colour, nullptr);
}

void StrokeMask::fill_and_stroke(Renderer& r, std::span<const Point> points, float column_width, float baseline,
                                 float fill_alpha, float width, Color colour) {
    const ColumnFill fill{column_width, baseline, fill_alpha};
    draw(r, points, width, colour, &fill);
}

void StrokeMask::draw(Renderer& r, std::span<const Point> points, float width, Color colour, const ColumnFill* fill) {
    cairo_t* cr = r.cairo();
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    const auto scale = static_cast<float>(m.xx);
    const auto cairo_fill_first = [&] {
        if (fill) fill_curve_columns(r, points, fill->column_width, fill->baseline, colour.with_alpha(fill->alpha));
        fill = nullptr;
    };
    const auto fallback = [&] {
        cairo_fill_first();
        stroke_polyline(r, {points.begin(), points.end()}, width, colour);
    };
    // Only a plain, uniform scale and translation keeps a round stroke round in device pixels,
    // and the mask's pixels are the target's only without a device scale.
    double device_sx = 1.0, device_sy = 1.0;
    cairo_surface_get_device_scale(cairo_get_target(cr), &device_sx, &device_sy);
    if (m.xy != 0.0 || m.yx != 0.0 || !(m.xx > 0.0) || m.yy != m.xx || device_sx != 1.0 || device_sy != 1.0) {
        return fallback();
    }
    const bool stroked = points.size() >= 2 && width > 0.0f;
    const float device_width = stroked ? width * scale : 0.0f;
    const float reach = device_width / 2 + 1.5f;

    // The fill's columns in device pixels: taken here when they all stand on the baseline from
    // above, side by side, at least a pixel wide, under an opaque colour.
    columns_.clear();
    bool adjacent = true;  // no gap between the columns
    if (fill) {
        const float bottom = static_cast<float>(m.yy * fill->baseline + m.y0);
        float last_right = -kMaxDevicePx;
        bool ours = colour.a >= 1.0f && fill->column_width * scale >= 1.0f && std::fabs(bottom) < kMaxDevicePx;
        for (const Point& p : points) {
            if (!ours) break;
            const float gap = fill->baseline - p.y;
            if (!(std::fabs(gap) > kFillMinGapPx)) continue;  // thin or NaN: no column
            const float left = static_cast<float>(m.xx * p.x + m.x0);
            const float right = static_cast<float>(m.xx * (p.x + fill->column_width) + m.x0);
            const float top = static_cast<float>(m.yy * p.y + m.y0);
            ours = gap > 0.0f && left >= last_right - 0.01f * scale && std::fabs(left) < kMaxDevicePx &&
                   std::fabs(right) < kMaxDevicePx && std::fabs(top) < kMaxDevicePx;
            adjacent = adjacent && (columns_.empty() || left <= last_right + 0.01f * scale);
            columns_.push_back({left, right, top});
            last_right = right;
        }
        if (!ours) {
            columns_.clear();
            cairo_fill_first();
        } else if (columns_.empty()) {
            fill = nullptr;
        }
    }
    if (!stroked && !fill) return;

    // The device box of the stroke and the fill, held to the clip.
    float lx = kMaxDevicePx, ly = kMaxDevicePx, hx = -kMaxDevicePx, hy = -kMaxDevicePx;
    const auto include = [&](float x0, float y0, float x1, float y1) {
        lx = std::min(lx, x0), hx = std::max(hx, x1), ly = std::min(ly, y0), hy = std::max(hy, y1);
    };
    if (stroked) {
        for (const Point& p : points) {
            if (!finite(p)) continue;
            const float x = static_cast<float>(m.xx * p.x + m.x0), y = static_cast<float>(m.yy * p.y + m.y0);
            if (!(std::fabs(x) < kMaxDevicePx && std::fabs(y) < kMaxDevicePx)) return fallback();
            include(x - reach, y - reach, x + reach, y + reach);
        }
    }
    // Below the lowest top, side by side columns fill a plain rectangle: cairo fills it (no
    // mask to write, and its composite is the cheaper one), before the strokes go over it.
    float bottom = fill ? static_cast<float>(m.yy * fill->baseline + m.y0) : 0.0f;
    if (fill && adjacent) {
        float lowest = -kMaxDevicePx;
        for (const auto& col : columns_) lowest = std::max(lowest, col[2]);
        const float solid_top = std::ceil(lowest);
        if (solid_top < bottom) {
            const float x_left = columns_.front()[0], x_right = columns_.back()[1];
            cairo_save(cr);
            cairo_identity_matrix(cr);
            cairo_new_path(cr);
            cairo_rectangle(cr, x_left, solid_top, x_right - x_left, bottom - solid_top);
            cairo_set_source_rgba(cr, colour.r, colour.g, colour.b, fill->alpha);
            cairo_fill(cr);
            cairo_restore(cr);
            bottom = solid_top;
        }
    }
    for (const auto& [left, right, top] : columns_) include(left, top, right, bottom);
    if (!(hx > lx && hy > ly)) return;
    double cx1, cy1, cx2, cy2;
    cairo_clip_extents(cr, &cx1, &cy1, &cx2, &cy2);
    cairo_user_to_device(cr, &cx1, &cy1);
    cairo_user_to_device(cr, &cx2, &cy2);
    const double left = std::max(std::floor(double{lx}), std::floor(std::min(cx1, cx2)));
    const double top = std::max(std::floor(double{ly}), std::floor(std::min(cy1, cy2)));
    const double right = std::min(std::ceil(double{hx}), std::ceil(std::max(cx1, cx2)));
    const double bottom_edge = std::min(std::ceil(double{hy}), std::ceil(std::max(cy1, cy2)));
    if (!(right > left && bottom_edge > top)) return;  // nothing of it inside the clip
    if ((right - left) * (bottom_edge - top) > kMaxMaskPx) return fallback();
    const int x0 = static_cast<int>(left), y0 = static_cast<int>(top);
    const int w = static_cast<int>(right - left), h = static_cast<int>(bottom_edge - top);
    if (!reserve(w + 8, h)) return fallback();  // room for a row's last eight pixels at once

    cairo_surface_flush(surface_);
    std::uint8_t* data = cairo_image_surface_get_data(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    for (int y = 0; y < h; ++y)
        std::memset(data + static_cast<std::ptrdiff_t>(y) * stride, 0, static_cast<std::size_t>(w));
    if (stroked) {
        device_.clear();
        for (const Point& p : points) {
            const Point d{static_cast<float>(m.xx * p.x + m.x0), static_cast<float>(m.yy * p.y + m.y0)};
            // A point on the straight run from the one before it to this one adds nothing to the
            // stroke (a flat comb, at mix 0, is one segment): it is taken out.
            const std::size_t n = device_.size();
            if (n >= 2 && finite(d) && finite(device_[n - 1]) && finite(device_[n - 2]) &&
                on_run(device_[n - 2], device_[n - 1], d)) {
                device_[n - 1] = d;
                continue;
            }
            device_.push_back(d);
        }
        rasterise_polyline(device_, device_width, data, stride, w, h, x0, y0);
    }
    if (fill) {
        for (auto& [l, rt, t] : columns_)
            l -= static_cast<float>(x0), rt -= static_cast<float>(x0), t -= static_cast<float>(y0);
        combine_fill(data, stride, w, h, bottom - static_cast<float>(y0), fill->alpha);
    }
    cairo_surface_mark_dirty_rectangle(surface_, 0, 0, w, h);

    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_new_path(cr);
    cairo_rectangle(cr, x0, y0, w, h);  // the mask beyond w x h holds an older picture
    cairo_clip(cr);
    cairo_set_source_rgba(cr, colour.r, colour.g, colour.b, colour.a);
    cairo_mask_surface(cr, surface_, x0, y0);
    cairo_restore(cr);
}

void StrokeMask::combine_fill(std::uint8_t* data, int stride, int width, int height, float bottom, float alpha) {
    // Row by row from the highest column top down to the bottom. A device column's coverage in
    // a row is the sum over the curve columns it lies under of (its share of the device column)
    // x (the part of the row below their top and above the bottom): kept as the coverage of the
    // rows it fully lies in (full_), plus what columns whose top lies in this row add (extra_).
    const int last_row =
        std::min(height - 1, static_cast<int>(std::ceil(std::min(bottom, static_cast<float>(height)))) - 1);
    if (last_row < 0) return;
    const auto n = static_cast<std::size_t>(width);
    full_.assign(n, 0.0f);
    extra_.assign(n, 0.0f);
    events_.clear();
    int first_row = last_row + 1, x_lo = width, x_hi = -1;
    for (const auto& [left, right, top] : columns_) {
        const int row = floor_within(top, -1, height);
        const int x_first = floor_within(left, 0, width), x_last = floor_within(std::ceil(right) - 1.0f, -1, width - 1);
        for (int x = x_first; x <= x_last; ++x) {
            const float weight = std::min(static_cast<float>(x + 1), right) - std::max(static_cast<float>(x), left);
            if (!(weight > 0.0f) || row > last_row) continue;
            x_lo = std::min(x_lo, x), x_hi = std::max(x_hi, x);
            if (row < 0) {
                full_[static_cast<std::size_t>(x)] += weight;  // its top is above the mask
                first_row = 0;
            } else {
                events_.push_back({row, x, weight, top});
                first_row = std::min(first_row, row);
            }
        }
    }
    if (x_hi < x_lo) return;
    // In row order (a counting sort: rows are few, and this runs every frame).
    cursor_.assign(static_cast<std::size_t>(height) + 1, 0);
    for (const FillEvent& ev : events_) ++cursor_[static_cast<std::size_t>(ev.row) + 1];
    for (std::size_t i = 1; i < cursor_.size(); ++i) cursor_[i] += cursor_[i - 1];
    by_row_.resize(events_.size());
    for (const FillEvent& ev : events_) by_row_[cursor_[static_cast<std::size_t>(ev.row)]++] = ev;
    events_.swap(by_row_);
    const float k = alpha * 255.0f;
    const auto byte = [k](float coverage) { return static_cast<std::uint8_t>(std::min(coverage, 1.0f) * k + 0.5f); };
    full_bytes_.resize(n);
    row_bytes_.resize(n);
    for (std::size_t x = 0; x < n; ++x) full_bytes_[x] = byte(full_[x]);
    std::size_t e = 0;
    for (int y = first_row; y <= last_row; ++y) {
        const float rows_bottom = std::min(static_cast<float>(y + 1), bottom);
        const float frac = rows_bottom - static_cast<float>(y);  // of this row above the bottom
        std::size_t e_end = e;
        while (e_end < events_.size() && events_[e_end].row == y) ++e_end;
        const std::uint8_t* a = full_bytes_.data();
        if (frac < 1.0f || e_end > e) {
            if (frac < 1.0f) {
                for (std::size_t x = 0; x < n; ++x) row_bytes_[x] = byte(full_[x] * frac);
            } else {
                std::memcpy(row_bytes_.data(), full_bytes_.data(), n);
            }
            for (std::size_t i = e; i < e_end; ++i)
                extra_[events_[i].x] += events_[i].weight * (rows_bottom - events_[i].top);
            for (std::size_t i = e; i < e_end; ++i) {
                const auto x = static_cast<std::size_t>(events_[i].x);
                row_bytes_[x] = byte(full_[x] * frac + extra_[x]);
            }
            a = row_bytes_.data();
        }
        // 1 - (1 - a)(1 - s) = s + a (1 - s), in 8 bits.
        std::uint8_t* row = data + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = x_lo; x <= x_hi; ++x) {
            const unsigned s = row[x], t = a[x] * (255u - s) + 128u;
            row[x] = static_cast<std::uint8_t>(s + ((t + (t >> 8)) >> 8));
        }
        for (std::size_t i = e; i < e_end; ++i) {
            const auto x = static_cast<std::size_t>(events_[i].x);
            full_[x] += events_[i].weight;
            extra_[x] = 0.0f;
            full_bytes_[x] = byte(full_[x]);
        }
        e = e_end;
    }
}

}  // namespace quorle::pallidor::displays
