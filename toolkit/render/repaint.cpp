#include "toolkit/render/repaint.hpp"

#include <algorithm>
#include <cmath>

namespace quorle::toolkit {
namespace {

// Overlapping or sharing an edge.
bool meet(const PixelRect& a, const PixelRect& b) {
    return a.x <= b.x + b.width && b.x <= a.x + a.width && a.y <= b.y + b.height && b.y <= a.y + a.height;
}

long area(const PixelRect& r) { return long(r.width) * long(r.height); }

PixelRect unite(const PixelRect& a, const PixelRect& b) {
    const int l = std::min(a.x, b.x), t = std::min(a.y, b.y);
    return {l, t, std::max(a.x + a.width, b.x + b.width) - l, std::max(a.y + a.height, b.y + b.height) - t};
}

// Adds a logical area as whole device pixels inside the surface, with one more pixel around it:
// an antialiased edge (a clip's, a shape's) that lands on a pixel boundary in one unit may reach
// a hair into the next pixel in the other.
void add(std::vector<PixelRect>& out, const Rect& r, float scale, int width, int height) {
    const double l = std::floor(double(r.x) * scale) - 1, t = std::floor(double(r.y) * scale) - 1;
    const double rr = std::ceil(double(r.right()) * scale) + 1, b = std::ceil(double(r.bottom()) * scale) + 1;
    if (!(rr > l && b > t)) return;  // also refuses NaN
    const int x0 = int(std::clamp(l, 0.0, double(width))), y0 = int(std::clamp(t, 0.0, double(height)));
    const int x1 = int(std::clamp(rr, 0.0, double(width))), y1 = int(std::clamp(b, 0.0, double(height)));
    if (x1 > x0 && y1 > y0) out.push_back({x0, y0, x1 - x0, y1 - y0});
}

}  // namespace

std::vector<PixelRect> damaged_pixels(const Damage& before, const Damage& now, float scale, int width, int height) {
    std::vector<PixelRect> rects;
    for (const Rect& r : before.changing()) add(rects, r, scale, width, height);
    for (const Rect& r : now.changing()) add(rects, r, scale, width, height);

    // Pieces in one frame and not in the other, by identity.
    auto sorted = [](const std::vector<Damage::Piece>& pieces) {
        std::vector<Damage::Piece> v = pieces;
        std::sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
        return v;
    };
    const auto a = sorted(before.pieces()), b = sorted(now.pieces());
    std::size_t i = 0, j = 0;
    while (i < a.size() || j < b.size()) {
        if (j == b.size() || (i < a.size() && a[i].id < b[j].id)) {
            add(rects, a[i++].area, scale, width, height);
        } else if (i == a.size() || b[j].id < a[i].id) {
            add(rects, b[j++].area, scale, width, height);
        } else {
            ++i, ++j;
        }
    }

    auto bounding_box = [&] {
        PixelRect all = rects.front();
        for (const auto& r : rects) all = unite(all, r);
        rects.assign(1, all);
    };
    if (rects.size() > 8 * kMaxRepaintRects) bounding_box();  // scattered everywhere: not worth merging
    // Two that meet become their bounding box when that adds no more than their overlap; else
    // both stay, overlapping or not (their common pixels are drawn twice, alike): a small part
    // moving next to a large one (a knob's dial or a pad's point beside a display) must not make
    // the whole card between them repaint.
    for (bool merged = true; merged;) {
        merged = false;
        for (std::size_t p = 0; p < rects.size() && !merged; ++p)
            for (std::size_t q = p + 1; q < rects.size(); ++q) {
                if (!meet(rects[p], rects[q])) continue;
                const PixelRect u = unite(rects[p], rects[q]);
                if (area(u) > area(rects[p]) + area(rects[q])) continue;
                rects[p] = u;
                rects.erase(rects.begin() + std::ptrdiff_t(q));
                merged = true;
                break;
            }
    }
    if (rects.size() > kMaxRepaintRects) bounding_box();
    return rects;
}

std::vector<Rect> logical_rects(const std::vector<PixelRect>& rects, float scale) {
    std::vector<Rect> out;
    out.reserve(rects.size());
    for (const auto& r : rects)
        out.push_back({float(r.x) / scale, float(r.y) / scale, float(r.width) / scale, float(r.height) / scale});
    return out;
}

}  // namespace quorle::toolkit
