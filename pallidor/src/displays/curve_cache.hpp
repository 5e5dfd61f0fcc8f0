// What a display's curve was computed from, so that a redraw with the same inputs reuses it.
// Inputs are compared by their bits: a NaN input equals itself (no endless recomputation) and
// no float is converted to an integer on the way.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "toolkit/core/geometry.hpp"

namespace quorle::pallidor::displays {

template <std::size_t N>
using CurveKey = std::array<std::uint32_t, N>;

inline std::uint32_t key_bits(float v) { return std::bit_cast<std::uint32_t>(v); }
template <class T>
requires std::is_integral_v<T> std::uint32_t key_bits(T v) { return static_cast<std::uint32_t>(v); }

// The key of a plot rectangle and further inputs.
template <class... T>
CurveKey<4 + sizeof...(T)> curve_key(const toolkit::Rect& plot, T... inputs) {
    return {key_bits(plot.x), key_bits(plot.y), key_bits(plot.width), key_bits(plot.height), key_bits(inputs)...};
}

struct CurveCache {
    std::vector<std::uint32_t> key;
    bool has_key = false;
    std::uint64_t computations = 0;  // how often the curve was computed

    // Whether the curve must be computed for this key; the key is taken as the cache's own.
    template <std::size_t N>
    bool stale(const CurveKey<N>& k) {
        if (has_key && std::equal(k.begin(), k.end(), key.begin(), key.end())) return false;
        key.assign(k.begin(), k.end());
        has_key = true;
        ++computations;
        return true;
    }
};

}  // namespace quorle::pallidor::displays
