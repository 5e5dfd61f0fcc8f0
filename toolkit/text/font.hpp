#pragma once
// Fonts named by family and weight, and the text attributes every text element shares.
#include <cstdint>
#include <string>

#include "toolkit/core/geometry.hpp"

namespace quorle::toolkit {

enum class Weight : std::uint16_t {
    Thin = 100,
    ExtraLight = 200,
    Light = 300,
    Normal = 400,
    Medium = 500,
    SemiBold = 600,
    Bold = 700,
    ExtraBold = 800,
    Black = 900,
};

struct Font {
    std::string family = "Geist";
    Weight weight = Weight::Normal;

    static Font geist(Weight w = Weight::Normal) { return {"Geist", w}; }
    static Font mono(Weight w = Weight::Normal) { return {"Geist Mono", w}; }
    static Font icons() { return {"Phosphor", Weight::Normal}; }
    friend bool operator==(const Font&, const Font&) = default;
};

// Line height: relative to the text size (1.3 = 130 %) or absolute pixels.
struct LineHeight {
    float value = 1.3f;
    bool absolute = false;

    static LineHeight relative(float f) { return {f, false}; }
    static LineHeight pixels(float px) { return {px, true}; }
    float to_pixels(float size) const { return absolute ? value : value * size; }
};

}  // namespace quorle::toolkit
