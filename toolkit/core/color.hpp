#pragma once
// Colours, linear gradients and backgrounds.
#include <array>
#include <cstddef>
#include <variant>

namespace quorle::toolkit {

// Straight (not premultiplied) RGBA, each 0..1.
struct Color {
    float r = 0, g = 0, b = 0, a = 1;

    static constexpr Color rgb8(int r, int g, int b, float a = 1.f) { return {r / 255.f, g / 255.f, b / 255.f, a}; }
    // 0xRRGGBB
    static constexpr Color hex(unsigned rgb, float a = 1.f) {
        return rgb8(int(rgb >> 16 & 0xff), int(rgb >> 8 & 0xff), int(rgb & 0xff), a);
    }
    constexpr Color with_alpha(float alpha) const { return {r, g, b, alpha}; }
    friend constexpr bool operator==(Color, Color) = default;
};

inline constexpr Color kTransparent{0, 0, 0, 0};
inline constexpr Color kBlack{0, 0, 0, 1};
inline constexpr Color kWhite{1, 1, 1, 1};

// c + (to - c) * t on all four components.
constexpr Color lerp(Color c, Color to, float t) {
    return {c.r + (to.r - c.r) * t, c.g + (to.g - c.g) * t, c.b + (to.b - c.b) * t, c.a + (to.a - c.a) * t};
}

struct GradientStop {
    float offset = 0;  // 0..1
    Color color;
};

// A gradient across a rectangle, at an angle in radians: pi runs from the top edge to the bottom
// edge, pi/2 from the left edge to the right edge. At most eight stops, kept sorted by offset.
struct LinearGradient {
    static constexpr std::size_t kMaxStops = 8;

    float angle = 0;
    std::array<GradientStop, kMaxStops> stops{};
    std::size_t count = 0;

    explicit LinearGradient(float angle_radians = 0) : angle(angle_radians) {}

    // Offsets are clamped to 0..1; a stop beyond the eighth is dropped.
    LinearGradient& add_stop(float offset, Color color);
};

using Background = std::variant<Color, LinearGradient>;

}  // namespace quorle::toolkit
