#pragma once
// Blurred shadow masks, kept between frames. A quad's drop shadow is an A8 mask of its rounded
// rectangle blurred on the CPU; the mask depends only on the rectangle's size, its radii, the
// blur and the device scale (the colour is applied when the mask is painted), so one mask serves
// every quad of that shape, frame after frame.
//
// Bounded: at most kMaxEntries masks and kMaxBytes of pixels; the least recently used mask goes
// first. GUI thread only (like the text system): the process-wide instance is not synchronised.
#include <cstddef>
#include <cstdint>
#include <list>
#include <unordered_map>

#include <cairo.h>

#include "toolkit/render/quad.hpp"

namespace quorle::toolkit {

class ShadowCache {
public:
    static constexpr std::size_t kMaxEntries = 256;
    static constexpr std::size_t kMaxBytes = 16u << 20;

    static ShadowCache& instance();

    ShadowCache() = default;
    ~ShadowCache();
    ShadowCache(const ShadowCache&) = delete;
    ShadowCache& operator=(const ShadowCache&) = delete;

    // The blurred mask of a `size` rectangle with `radius` corners, padded by `pad` on every side
    // (logical pixels), at `scale` device pixels per logical pixel; its device scale is set. Null
    // when the mask would be empty or unreasonably large. The cache keeps ownership: the surface
    // stays valid until the next call.
    cairo_surface_t* mask(Size size, Radius radius, float blur_radius, float pad, float scale);

    void clear();
    std::size_t entries() const { return lru_.size(); }
    std::size_t bytes() const { return bytes_; }
    // Masks rendered (cache misses) since the process started; for tests and benchmarks.
    std::uint64_t renders() const { return renders_; }

private:
    struct Key {
        float width, height, tl, tr, br, bl, blur, pad, scale;
        friend bool operator==(const Key&, const Key&) = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const;
    };
    struct Entry {
        Key key;
        cairo_surface_t* surface;
        std::size_t bytes;
    };

    void evict_to_fit(std::size_t incoming);

    std::list<Entry> lru_;  // most recent first
    std::unordered_map<Key, std::list<Entry>::iterator, KeyHash> index_;
    std::size_t bytes_ = 0;
    std::uint64_t renders_ = 0;
};

}  // namespace quorle::toolkit
