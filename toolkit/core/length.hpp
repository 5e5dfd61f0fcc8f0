#pragma once
// How a widget sizes itself along one axis, and the limits its parent lays it out in.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "toolkit/core/geometry.hpp"

namespace quorle::toolkit {

struct Length {
    enum class Kind : std::uint8_t { Fill, FillPortion, Shrink, Fixed };
    Kind kind = Kind::Shrink;
    float value = 0;  // the portion, or the fixed size in pixels

    static constexpr Length fill() { return {Kind::Fill, 1}; }
    static constexpr Length fill_portion(std::uint16_t n) { return {Kind::FillPortion, float(n)}; }
    static constexpr Length shrink() { return {Kind::Shrink, 0}; }
    static constexpr Length fixed(float px) { return {Kind::Fixed, px}; }

    // Share of the remaining space; 0 for lengths that do not fill.
    float fill_factor() const { return kind == Kind::Fill ? 1.f : kind == Kind::FillPortion ? value : 0.f; }
    bool is_fill() const { return fill_factor() > 0; }
    // A shrinking length becomes fill when its content fills.
    Length fluid(Length content) const { return kind == Kind::Shrink && content.is_fill() ? fill() : *this; }
    friend constexpr bool operator==(Length, Length) = default;
};

struct Sizing {
    Length width, height;
};

inline constexpr float kInfinity = std::numeric_limits<float>::infinity();

// The smallest and largest size a widget may take.
struct Limits {
    Size min{}, max{kInfinity, kInfinity};

    static Limits none() { return {}; }
    static Limits fixed(Size s) { return {s, s}; }

    Limits loose() const { return {{}, max}; }
    Limits shrink(Size by) const {
        return {{std::max(0.f, min.width - by.width), std::max(0.f, min.height - by.height)},
                {std::max(0.f, max.width - by.width), std::max(0.f, max.height - by.height)}};
    }
    Limits max_width(float w) const {
        Limits l = *this;
        l.max.width = std::clamp(w, l.min.width, l.max.width);
        return l;
    }
    Limits max_height(float h) const {
        Limits l = *this;
        l.max.height = std::clamp(h, l.min.height, l.max.height);
        return l;
    }
    // A fixed length pins the axis; other lengths keep it.
    Limits width(Length len) const {
        Limits l = *this;
        if (len.kind == Length::Kind::Fixed) {
            float w = std::clamp(len.value, min.width, max.width);
            l.min.width = l.max.width = w;
        }
        return l;
    }
    Limits height(Length len) const {
        Limits l = *this;
        if (len.kind == Length::Kind::Fixed) {
            float h = std::clamp(len.value, min.height, max.height);
            l.min.height = l.max.height = h;
        }
        return l;
    }
    // The final size for the given lengths: fill takes the maximum (or the intrinsic size when
    // the maximum is unbounded), shrink the intrinsic size, each clamped into the limits.
    Size resolve(Length w, Length h, Size intrinsic) const {
        return {resolve_axis(w, intrinsic.width, min.width, max.width),
                resolve_axis(h, intrinsic.height, min.height, max.height)};
    }

private:
    static float resolve_axis(Length len, float intrinsic, float lo, float hi) {
        switch (len.kind) {
            case Length::Kind::Fill:
            case Length::Kind::FillPortion:
                return hi == kInfinity ? std::clamp(intrinsic, lo, hi) : hi;
            case Length::Kind::Fixed:
                return std::clamp(len.value, lo, hi);
            case Length::Kind::Shrink:
                break;
        }
        return std::clamp(intrinsic, lo, hi);
    }
};

}  // namespace quorle::toolkit
