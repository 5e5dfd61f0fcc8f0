#pragma once
// Shaping (HarfBuzz), measuring and drawing (cairo over FreeType) of one-line and multi-line text.
//
// GUI thread only: the process-wide instance holds the FreeType library, the loaded faces and
// the shaped-line cache, and is not synchronised. Glyphs the chosen font lacks come from a system font found through
// fontconfig; when none has them either, a hollow box of 0.6 em stands in.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <cairo.h>

#include "toolkit/core/color.hpp"
#include "toolkit/text/font.hpp"

namespace quorle::toolkit {

// A run of glyphs from one face, positions relative to the line's left end on the baseline.
struct GlyphRun {
    int face = -1;  // -1: drawn substitute boxes
    std::vector<unsigned> glyphs;
    std::vector<float> x;
    std::vector<float> y;
    std::vector<std::size_t> clusters;  // byte offset in the line of each glyph
};

struct ShapedLine {
    std::vector<GlyphRun> runs;
    float width = 0;
    float size = 0;
};

struct LineMetrics {
    float ascent = 0;   // above the baseline, positive
    float descent = 0;  // below the baseline, positive
};

class TextSystem {
public:
    // Shaped lines kept for reuse (least recently used dropped first). Shaping works in logical
    // units without hinting, so one entry serves every content scale.
    static constexpr std::size_t kMaxShapedLines = 4096;
    static constexpr std::size_t kMaxWrappedTexts = 256;

    static TextSystem& instance();

    // The line shaped in the font at the size, from the cache when it was shaped before; stays
    // valid as long as the caller holds it.
    std::shared_ptr<const ShapedLine> shaped(std::string_view line, const Font& font, float size);
    ShapedLine shape(std::string_view line, const Font& font, float size);
    LineMetrics metrics(const Font& font, float size);

    // Width of the widest line and height of all lines ('\n' separates lines).
    Size measure(std::string_view text, const Font& font, float size, LineHeight line_height);
    // The text broken into lines no wider than `max_width` where it can be: at blanks, keeping
    // its own '\n's; a word wider than `max_width` stands alone on its line (and overflows).
    // Measured with the same shaping that draws it; cached per text, font, size and width.
    std::shared_ptr<const std::string> wrapped(std::string_view text, const Font& font, float size, float max_width);

    // The pen position after the first `bytes` bytes of a line.
    float offset_of(std::string_view line, std::size_t bytes, const Font& font, float size);
    // The byte offset of the character boundary nearest to x.
    std::size_t hit(std::string_view line, float x, const Font& font, float size);

    // Draws a shaped line with its baseline's left end at `origin`.
    void draw(cairo_t* cr, const ShapedLine& line, Point origin, Color color);

    // The family and weight a font resolves to (for tests and diagnostics).
    std::string resolved_name(const Font& font);
    // Whether the line is drawn from the built-in fonts alone: no system font, no missing glyph.
    bool draws_from_embedded_fonts(std::string_view line, const Font& font);

    // The cache, for tests and benchmarks: lines kept, and lines shaped (misses) so far.
    std::size_t shaped_lines_cached() const;
    std::uint64_t lines_shaped() const;
    void clear_shaped_lines();

    TextSystem(const TextSystem&) = delete;
    TextSystem& operator=(const TextSystem&) = delete;
    ~TextSystem();

private:
    TextSystem();
    ShapedLine shape_with(std::string_view line, int primary_face, float size);
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A vulgar fraction's parts (numerator, U+2044, denominator); empty for other characters. A font
// lacking the fraction but holding its parts draws it from them.
std::u32string_view fraction_parts(char32_t cp);

// Decodes one UTF-8 scalar at `i`, advancing `i`; malformed bytes give U+FFFD.
char32_t next_codepoint(std::string_view s, std::size_t& i);

}  // namespace quorle::toolkit
