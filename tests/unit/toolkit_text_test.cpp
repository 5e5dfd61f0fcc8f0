// Text: embedded fonts, family and weight matching, measurement, fallback glyphs, composed
// fractions, wrapping.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <limits>
#include <string>

#include "toolkit_support.hpp"

namespace tk = quorle::toolkit;

namespace {

tk::TextSystem& ts() { return tk::TextSystem::instance(); }

TEST(ToolkitText, FamilyAndWeightResolveToTheEmbeddedFaces) {
    struct Case {
        tk::Font font;
        const char* expected;
    };
    const Case cases[] = {
        {tk::Font::geist(), "Geist Regular"},
        {tk::Font::geist(tk::Weight::Medium), "Geist Medium"},
        {tk::Font::geist(tk::Weight::SemiBold), "Geist SemiBold"},
        {tk::Font::geist(tk::Weight::Bold), "Geist SemiBold"},  // nearest weight
        {tk::Font::mono(), "Geist Mono Regular"},
        {tk::Font::mono(tk::Weight::Medium), "Geist Mono Medium"},
        {tk::Font::icons(), "Phosphor Regular"},
        {{"geist mono", tk::Weight::Normal}, "Geist Mono Regular"},  // case-insensitive
        {{"Nonexistent", tk::Weight::Normal}, "Geist Regular"},      // the default family
    };
    for (const auto& c : cases) EXPECT_EQ(ts().resolved_name(c.font), c.expected) << c.font.family;
}

TEST(ToolkitText, MeasurementScalesWithSizeAndMonoIsFixedPitch) {
    const float w10 = ts().shape("Quorle", tk::Font::geist(), 10).width;
    const float w20 = ts().shape("Quorle", tk::Font::geist(), 20).width;
    EXPECT_GT(w10, 20.f);
    EXPECT_LT(w10, 60.f);
    EXPECT_NEAR(w20, 2 * w10, 0.01f);

    // Every mono glyph has the same advance (0.6 em in Geist Mono).
    const float one = ts().shape("i", tk::Font::mono(), 12).width;
    EXPECT_NEAR(ts().shape("iiiiWWWW", tk::Font::mono(), 12).width, 8 * one, 0.01f);
    EXPECT_NEAR(one, 12 * 0.6f, 0.5f);
    EXPECT_GT(ts().shape("Organ", tk::Font::geist(tk::Weight::SemiBold), 16).width,
              ts().shape("Organ", tk::Font::geist(), 16).width);
}

TEST(ToolkitText, MeasureStacksLinesAtTheLineHeight) {
    const tk::Size one = ts().measure("Copy", tk::Font::geist(), 11, tk::LineHeight::relative(1.3f));
    EXPECT_FLOAT_EQ(one.height, 11 * 1.3f);
    const tk::Size two = ts().measure("Copy\nPaste preset", tk::Font::geist(), 11, tk::LineHeight::relative(1.3f));
    EXPECT_FLOAT_EQ(two.height, 2 * 11 * 1.3f);
    EXPECT_FLOAT_EQ(two.width, ts().shape("Paste preset", tk::Font::geist(), 11).width);
    EXPECT_FLOAT_EQ(ts().measure("", tk::Font::geist(), 11, tk::LineHeight::pixels(20)).height, 20);
}

TEST(ToolkitText, IconGlyphsComeFromPhosphor) {
    // Copy (U+E1CA) and clipboard (U+E198): real glyphs of the icon font, not substitutes.
    tk::ShapedLine l = ts().shape("\xee\x87\x8a\xee\x86\x98", tk::Font::icons(), 14);
    ASSERT_EQ(l.runs.size(), 1u);
    EXPECT_GE(l.runs[0].face, 0);
    EXPECT_EQ(l.runs[0].glyphs.size(), 2u);
    EXPECT_NE(l.runs[0].glyphs[0], 0u);
    EXPECT_GT(l.width, 14.f);
}

TEST(ToolkitText, EveryGlyphIsDrawnFromSomeFont) {
    // Footage fractions, arrows and a braille pattern: from Geist where it has them (or their
    // parts), else from a system font; never an empty glyph.
    for (const char* s :
         {"\xe2\x85\x93", "\xe2\x85\x94", "\xe2\x85\x97", "\xe2\x86\x90", "\xe2\x86\x92", "\xe2\xa0\xbf"}) {
        tk::ShapedLine l = ts().shape(std::string("5") + s, tk::Font::geist(), 12);
        for (const auto& run : l.runs) {
            EXPECT_GE(run.face, 0) << s;
            for (unsigned g : run.glyphs) EXPECT_NE(g, 0u) << s;
        }
        EXPECT_GT(l.width, ts().shape("5", tk::Font::geist(), 12).width + 2) << s;
    }
    // The braille pattern is not in Geist: it comes from a second run.
    EXPECT_EQ(ts().shape("5\xe2\xa0\xbf", tk::Font::geist(), 12).runs.size(), 2u);
}

TEST(ToolkitText, CharactersNoFontHasBecomeBoxes) {
    // A private-use codepoint of plane 16: no font has it.
    tk::ShapedLine l = ts().shape("\xf4\x8f\xbf\xbd", tk::Font::geist(), 10);
    ASSERT_EQ(l.runs.size(), 1u);
    EXPECT_EQ(l.runs[0].face, -1);
    EXPECT_FLOAT_EQ(l.width, 6.f);
}

TEST(ToolkitText, EmbeddedFallbackAndBoxRunsAllLeaveInk) {
    // "5" from Geist, a braille pattern from a system font, a codepoint no font has as a box.
    const float size = 20;
    const tk::ShapedLine l = ts().shape("5\xe2\xa0\xbf\xf4\x8f\xbf\xbd", tk::Font::geist(), size);
    ASSERT_EQ(l.runs.size(), 3u);
    EXPECT_GE(l.runs[0].face, 0);
    EXPECT_GE(l.runs[1].face, 0);
    EXPECT_EQ(l.runs[2].face, -1);

    const int width = int(std::ceil(l.width)) + 4, height = 30;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    const float left = 2;
    ts().draw(cr, l, {left, 22}, tk::kWhite);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (std::size_t r = 0; r < l.runs.size(); ++r) {
        const float x0 = left + l.runs[r].x.front();
        const float x1 = left + (r + 1 < l.runs.size() ? l.runs[r + 1].x.front() : l.width);
        int ink = 0;
        for (int y = 0; y < height; ++y)
            for (int x = int(x0); x < int(x1); ++x) ink += data[y * stride + 4 * x + 3] > 128;  // alpha
        EXPECT_GT(ink, 10) << "run " << r;
    }
    cairo_surface_destroy(surface);
}

TEST(ToolkitText, HitTestingAndOffsetsFollowCharacterBoundaries) {
    const std::string s =
        "a\xe2\x85\x93"
        "b";  // a, one third (3 bytes), b
    const float after_a = ts().offset_of(s, 1, tk::Font::geist(), 12);
    const float after_third = ts().offset_of(s, 4, tk::Font::geist(), 12);
    EXPECT_GT(after_third, after_a);
    EXPECT_EQ(ts().hit(s, after_third + 0.1f, tk::Font::geist(), 12), 4u);
    EXPECT_EQ(ts().hit(s, -5, tk::Font::geist(), 12), 0u);
    EXPECT_EQ(ts().hit(s, 1000, tk::Font::geist(), 12), s.size());
    std::size_t i = 1;
    EXPECT_EQ(tk::next_codepoint(s, i), U'\u2153');
    EXPECT_EQ(i, 4u);
    std::string bad = "\xe2\x85";  // truncated sequence
    i = 0;
    EXPECT_EQ(tk::next_codepoint(bad, i), U'\uFFFD');
    EXPECT_EQ(i, 1u);
}

}  // namespace

namespace {

bool same_shaping(const tk::ShapedLine& a, const tk::ShapedLine& b) {
    if (a.width != b.width || a.size != b.size || a.runs.size() != b.runs.size()) return false;
    for (std::size_t i = 0; i < a.runs.size(); ++i) {
        const auto &x = a.runs[i], &y = b.runs[i];
        if (x.face != y.face || x.glyphs != y.glyphs || x.x != y.x || x.y != y.y || x.clusters != y.clusters)
            return false;
    }
    return true;
}

TEST(ToolkitText, ShapedLinesAreKeptPerTextFontAndSizeAndReusedByMeasureAndDraw) {
    ts().clear_shaped_lines();
    const std::uint64_t start = ts().lines_shaped();
    const tk::ShapedLine fresh = ts().shape("Soul Jazz \u00B7 Warm", tk::Font::geist(), 12);
    EXPECT_EQ(ts().lines_shaped(), start + 1);
    EXPECT_TRUE(same_shaping(*ts().shaped("Soul Jazz \u00B7 Warm", tk::Font::geist(), 12), fresh));
    EXPECT_NEAR(ts().measure("Soul Jazz \u00B7 Warm", tk::Font::geist(), 12, {}).width, fresh.width, 1e-4f);
    EXPECT_EQ(ts().lines_shaped(), start + 1) << "shape, shaped and measure share one shaping";

    // Each part of the key makes another line.
    ts().shaped("Soul Jazz \u00B7 Warm", tk::Font::geist(), 12.5f);
    ts().shaped("Soul Jazz \u00B7 Warm", tk::Font::geist(tk::Weight::Medium), 12);
    ts().shaped("Soul Jazz \u00B7 Warm", tk::Font::mono(), 12);
    ts().shaped("Soul Jazz", tk::Font::geist(), 12);
    EXPECT_EQ(ts().lines_shaped(), start + 5);

    // A text element's layout and draw shape nothing new once the line is known.
    tk::testing::Harness<int> h(tk::text("Soul Jazz \u00B7 Warm").with_size(12), {200, 40});
    h.render();
    h.render(1.75f);
    EXPECT_EQ(ts().lines_shaped(), start + 5);
}

TEST(ToolkitText, TheShapedLineCacheIsBoundedAndDropsTheLeastRecentlyUsed) {
    ts().clear_shaped_lines();
    const tk::Font f = tk::Font::mono();
    ts().shaped("first", f, 11);
    ts().shaped("kept", f, 11);
    for (std::size_t i = 0; i < tk::TextSystem::kMaxShapedLines; ++i) {
        ts().shaped(std::to_string(i), f, 11);
        if (i % 64 == 0) ts().shaped("kept", f, 11);  // used again and again
    }
    EXPECT_EQ(ts().shaped_lines_cached(), tk::TextSystem::kMaxShapedLines);
    const std::uint64_t before = ts().lines_shaped();
    ts().shaped("kept", f, 11);
    EXPECT_EQ(ts().lines_shaped(), before) << "a line in use stays";
    ts().shaped("first", f, 11);
    EXPECT_EQ(ts().lines_shaped(), before + 1) << "the oldest line was dropped";
    // A held line outlives its eviction.
    auto held = ts().shaped("held", f, 11);
    ts().clear_shaped_lines();
    EXPECT_GT(held->width, 0.f);
    // NaN sizes are shaped but not kept.
    ts().shaped("nan", f, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(ts().shaped_lines_cached(), 0u);
}

TEST(ToolkitText, WrappingBreaksAtBlanksWhereTheWidthRunsOut) {
    const tk::Font f = tk::Font::geist();
    const float size = 11;
    auto width = [&](const char* line) { return ts().shape(line, f, size).width; };
    const char* hint = "Upper manual only. 1' is silent.";
    struct Case {
        const char* name;
        std::string text;
        float max_width;
        std::string expected;
    };
    const Case cases[] = {
        {"fits on one line", hint, width(hint), hint},
        {"two sentences", hint, width("Upper manual only. 1'") - 0.5f, "Upper manual only.\n1' is silent."},
        {"word by word", "Upper manual only.", width("manual") + 0.5f, "Upper\nmanual\nonly."},
        {"a word wider than the width stands alone", "a Distortion b", width("Distortion") - 10, "a\nDistortion\nb"},
        {"no width at all", "a b c", 0, "a\nb\nc"},
        {"explicit newlines stay", "one two\nthree four", width("one two three"), "one two\nthree four"},
        {"an empty line stays", "one\n\ntwo", 1000, "one\n\ntwo"},
        {"empty text", "", 50, ""},
        {"blanks inside a line stay", "a  b", 1000, "a  b"},
        {"the blank at a break goes", "ab cd", width("ab c"), "ab\ncd"},
    };
    for (const Case& c : cases) {
        const auto wrapped = ts().wrapped(c.text, f, size, c.max_width);
        EXPECT_EQ(*wrapped, c.expected) << c.name;
        // Every line that holds more than one word fits the width.
        std::size_t start = 0;
        while (start <= wrapped->size()) {
            std::size_t nl = wrapped->find('\n', start);
            if (nl == std::string::npos) nl = wrapped->size();
            const std::string line = wrapped->substr(start, nl - start);
            if (line.find(' ') != std::string::npos)
                EXPECT_LE(width(line.c_str()), c.max_width) << c.name << ": " << line;
            start = nl + 1;
        }
    }
}

TEST(ToolkitText, WrappedTextsAreKeptPerWidth) {
    const tk::Font f = tk::Font::geist();
    const std::string hint = "Upper manual only. 1' is silent.";
    const auto narrow = ts().wrapped(hint, f, 11, 60);
    EXPECT_EQ(ts().wrapped(hint, f, 11, 60).get(), narrow.get()) << "the same width gives the kept layout";
    const auto wide = ts().wrapped(hint, f, 11, 600);
    EXPECT_NE(*wide, *narrow);
    EXPECT_EQ(ts().wrapped(hint, f, 11, 60).get(), narrow.get());
    // The cache is bounded: a sweep through many widths (a window being resized) drops old
    // layouts but every answer stays right.
    for (int w = 0; w < int(tk::TextSystem::kMaxWrappedTexts) + 10; ++w) ts().wrapped(hint, f, 11, 40.f + float(w));
    EXPECT_EQ(*ts().wrapped(hint, f, 11, 60), *narrow);
    EXPECT_EQ(*ts().wrapped(hint, f, 11, std::numeric_limits<float>::quiet_NaN()), hint) << "NaN width: one line";
}

TEST(ToolkitText, AWrappingTextTakesTheWidthItIsGivenAndGrowsInHeight) {
    const float size = 11;
    const float lh = size * 1.3f;
    const std::string hint = "Upper manual only. 1' is silent.";
    const float one_line = ts().shape(hint, tk::Font::geist(), size).width;
    struct Case {
        float available;
        int lines;
    };
    for (const Case c : {Case{one_line + 40, 1}, Case{one_line - 5, 2}, Case{1, 6}}) {
        tk::testing::Harness<int> h(tk::Row<int>()
                                        .push(tk::text(hint).wrapping().with_width(tk::Length::fill()).with_size(size))
                                        .width(tk::Length::fixed(c.available)),
                                    {c.available, 200});
        const tk::Rect b = h.bounds({0});
        EXPECT_FLOAT_EQ(b.width, c.available);
        EXPECT_FLOAT_EQ(b.height, float(c.lines) * lh) << c.available;
    }
    // Without wrapping the same text keeps one line however narrow its box.
    tk::testing::Harness<int> plain(tk::Row<int>().push(tk::text(hint).with_width(tk::Length::fill()).with_size(size)),
                                    {60, 200});
    EXPECT_FLOAT_EQ(plain.bounds({0}).height, lh);
}

TEST(ToolkitText, FractionsTheFontLacksAreComposedFromItsOwnDigits) {
    // Geist has one third but not three fifths; both come from Geist, and the composed fraction
    // is about as wide as the precomposed one (not three full-size characters).
    const tk::Font f = tk::Font::geist();
    const tk::ShapedLine third = ts().shape("1\u2153'", f, 12);
    const tk::ShapedLine fifths = ts().shape("1\u2157'", f, 12);
    std::vector<unsigned> glyphs;
    std::vector<std::size_t> clusters;
    for (const tk::GlyphRun& run : fifths.runs) {
        EXPECT_EQ(run.face, third.runs[0].face);
        glyphs.insert(glyphs.end(), run.glyphs.begin(), run.glyphs.end());
        clusters.insert(clusters.end(), run.clusters.begin(), run.clusters.end());
    }
    for (unsigned g : glyphs) EXPECT_NE(g, 0u);
    EXPECT_LT(fifths.width, third.width * 1.5f);
    EXPECT_GT(fifths.width, third.width * 0.7f);
    EXPECT_LT(fifths.width, ts().shape("13/5'", f, 12).width);
    EXPECT_TRUE(ts().draws_from_embedded_fonts("1\u2157'", f));
    // The whole-number digit before it stays a full-size digit (it is not drawn into the
    // fraction's numerator), and the fraction's digits are the small forms, not plain ones.
    const tk::ShapedLine plain = ts().shape("135'", f, 12);
    ASSERT_EQ(glyphs.size(), 5u);  // 1, numerator 3, fraction slash, denominator 5, '
    ASSERT_EQ(plain.runs.size(), 1u);
    EXPECT_EQ(glyphs[0], plain.runs[0].glyphs[0]);
    EXPECT_NE(glyphs[1], plain.runs[0].glyphs[1]);
    EXPECT_NE(glyphs[3], plain.runs[0].glyphs[2]);
    EXPECT_EQ(glyphs[4], plain.runs[0].glyphs[3]);
    // Its parts keep the cluster of the character they stand for: hit testing and offsets see one
    // character of three bytes.
    EXPECT_EQ(clusters, (std::vector<std::size_t>{0, 1, 1, 1, 4}));
    EXPECT_EQ(ts().hit("1\u2157'", 1000, f, 12), std::string("1\u2157'").size());
    // A character without parts and outside the fonts still is not claimed.
    EXPECT_FALSE(ts().draws_from_embedded_fonts("\u283F", f));
    EXPECT_TRUE(tk::fraction_parts(U'a').empty());
}

}  // namespace
