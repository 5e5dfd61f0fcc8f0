/*
 * Draws a rounded rectangle into an A8 surface, blurs it in place and keeps the result for later
 * calls with the same geometry. mask() looks its key up in index_: a hit moves the entry to the
 * front of lru_, a miss renders, evicts from the back and then inserts. lru_ holds the owned
 * surfaces, index_ points into that list and bytes_ is their total size, so insertion, eviction
 * and clear() each update all three together.
 */
#include "toolkit/render/shadow_cache.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "toolkit/core/hasher.hpp"
#include "toolkit/render/renderer.hpp"

namespace quorle::toolkit {
namespace {

constexpr int kMaxMaskPx = 8192;  // per side

// Three box blurs approximate a Gaussian; runs over an A8 image in place.
void box_blur(unsigned char* data, int width, int height, int stride, int radius) {
    if (radius < 1) return;
    // A finished row or column is collected here first, because the running sum still has to
    // subtract unblurred pixels behind the current one.
    std::vector<unsigned char> line(std::max(width, height));
    const int window = 2 * radius + 1;
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < height; ++y) {
            unsigned char* row = data + y * stride;
            int sum = 0;
            for (int k = -radius; k <= radius; ++k) sum += row[std::clamp(k, 0, width - 1)];
            for (int x = 0; x < width; ++x) {
                line[x] = static_cast<unsigned char>(sum / window);
                // Slides the window by one pixel instead of summing it again. With radius 2 at x =
                // 0 it adds row[3] and drops row[0], the edge pixel standing in for index -2.
                sum += row[std::min(x + radius + 1, width - 1)] - row[std::max(x - radius, 0)];
            }
            std::copy(line.begin(), line.begin() + width, row);
        }
        for (int x = 0; x < width; ++x) {
            int sum = 0;
            for (int k = -radius; k <= radius; ++k) sum += data[std::clamp(k, 0, height - 1) * stride + x];
            for (int y = 0; y < height; ++y) {
                line[y] = static_cast<unsigned char>(sum / window);
                sum += data[std::min(y + radius + 1, height - 1) * stride + x] -
                       data[std::max(y - radius, 0) * stride + x];
            }
            for (int y = 0; y < height; ++y) data[y * stride + x] = line[y];
        }
    }
}

}  // namespace

ShadowCache& ShadowCache::instance() {
    static ShadowCache cache;
    return cache;
}

ShadowCache::~ShadowCache() { clear(); }

std::size_t ShadowCache::KeyHash::operator()(const Key& k) const {
    return std::size_t(Hasher().all(k.width, k.height, k.tl, k.tr, k.br, k.bl, k.blur, k.pad, k.scale).value());
}

void ShadowCache::clear() {
    for (auto& e : lru_) cairo_surface_destroy(e.surface);
    lru_.clear();
    index_.clear();
    bytes_ = 0;
}

void ShadowCache::evict_to_fit(std::size_t incoming) {
    // The count test is >= because one entry is about to be added: at 256 entries one goes,
    // leaving room for the new one.
    while (!lru_.empty() && (lru_.size() >= kMaxEntries || bytes_ + incoming > kMaxBytes)) {
        Entry& last = lru_.back();
        bytes_ -= last.bytes;
        cairo_surface_destroy(last.surface);
        // The key lives inside the list entry, so the index is erased before pop_back destroys it.
        index_.erase(last.key);
        lru_.pop_back();
    }
}

cairo_surface_t* ShadowCache::mask(Size size, Radius radius, float blur_radius, float pad, float scale) {
    // The path treats a non-finite radius as 0; so does the key (NaN would never match itself).
    auto finite_or_0 = [](float v) { return std::isfinite(v) ? v : 0.f; };
    radius = {finite_or_0(radius.top_left), finite_or_0(radius.top_right), finite_or_0(radius.bottom_right),
              finite_or_0(radius.bottom_left)};
    for (float v : {size.width, size.height, blur_radius, pad, scale})
        if (!std::isfinite(v)) return nullptr;
    const Key key{size.width,
                  size.height,
                  radius.top_left,
                  radius.top_right,
                  radius.bottom_right,
                  radius.bottom_left,
                  blur_radius,
                  pad,
                  scale};
    if (auto it = index_.find(key); it != index_.end()) {
        // splice relinks the node without invalidating iterators, so the one stored in index_
        // stays correct.
        lru_.splice(lru_.begin(), lru_, it->second);
        return it->second->surface;
    }
    const double w_px = std::ceil((size.width + 2 * pad) * scale);
    const double h_px = std::ceil((size.height + 2 * pad) * scale);
    // Tested as doubles, before the casts, since a huge value would not fit an int; the negated
    // comparisons also refuse NaN.
    if (!(w_px > 0) || !(h_px > 0) || w_px > kMaxMaskPx || h_px > kMaxMaskPx) return nullptr;
    const int w = int(w_px), h = int(h_px);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_t* mc = cairo_create(surface);
    cairo_scale(mc, scale, scale);
    rounded_rect_path(mc, {pad, pad, size.width, size.height}, radius);
    cairo_set_source_rgba(mc, 0, 0, 0, 1);
    cairo_fill(mc);
    cairo_destroy(mc);
    cairo_surface_flush(surface);
    // The blur writes the pixels behind cairo's back, hence the flush before it and mark_dirty
    // after. A blur of 16 at scale 1.5 gives radius 12, a window of 25 pixels.
    box_blur(cairo_image_surface_get_data(surface), w, h, cairo_image_surface_get_stride(surface),
             int(std::lround(blur_radius * scale / 2)));
    cairo_surface_mark_dirty(surface);
    // Set only after drawing: the context above already scales by itself, and both together would
    // scale the path twice.
    cairo_surface_set_device_scale(surface, scale, scale);
    ++renders_;

    const std::size_t bytes = std::size_t(cairo_image_surface_get_stride(surface)) * std::size_t(h);
    // Room is made before the insertion, so the surface about to be returned cannot be the one
    // evicted.
    evict_to_fit(bytes);
    lru_.push_front({key, surface, bytes});
    index_.emplace(key, lru_.begin());
    bytes_ += bytes;
    return surface;
}

}  // namespace quorle::toolkit
