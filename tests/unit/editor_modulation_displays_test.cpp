// The Flanger, Chorus and Distortion displays: the comb and its notch spacing, the chorus
// voices with their Spread colours and the tone inset, the distortion's curve, harmonics and
// filters, each checked at the points that matter and rendered at 1.0 and 1.75.
#include <gtest/gtest.h>

#include <cmath>

#include "pallidor/src/displays/chorus_display.hpp"
#include "pallidor/src/displays/distortion_display.hpp"
#include "pallidor/src/displays/flanger_display.hpp"
#include "tests/unit/editor_display_support.hpp"

namespace quorle::pallidor::displays {
namespace {

using testing::save_png;
namespace tk = quorle::toolkit;

constexpr tk::Rect kBounds{0, 0, 520, 240};

// Renders a display at a fixed moment of its animation (or none).
template <class D, class Draw>
tk::Image render_at(const D& d, const typename D::State& s, float scale, Draw draw, tk::Rect bounds = kBounds) {
    tk::Image img(int(std::lround(bounds.width * scale)), int(std::lround(bounds.height * scale)));
    cairo_t* cr = cairo_create(img.surface());
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    cairo_scale(cr, scale, scale);
    {
        tk::Renderer r(cr);
        draw(d, s, r);
        EXPECT_TRUE(r.finish());
    }
    cairo_destroy(cr);
    return img;
}

// ---- Flanger ----

TEST(EditorFlangerDisplay, CombNotchesFollowTheDelay) {
    FlangerDisplay d;
    d.feedback = 0.0f;
    d.mix = 0.5f;
    // A comb of D samples with the dry half: notches at odd multiples of rate / (2 D).
    EXPECT_LT(flanger_response_db(d, 48000.0f / (2 * 100), 100.0f), -40.0f);
    EXPECT_NEAR(flanger_response_db(d, 48000.0f / 100, 100.0f), 0.0f, 1e-3f);
    // Feedback raises the peaks; damping at 20 kHz or above leaves the feedback undamped.
    d.feedback = 0.7f;
    const float peak = flanger_response_db(d, 48000.0f / 100, 100.0f);
    EXPECT_GT(peak, 4.0f);
    d.damping = 25000.0f;
    EXPECT_EQ(flanger_response_db(d, 48000.0f / 100, 100.0f), peak);
    d.damping = 2000.0f;
    EXPECT_LT(flanger_response_db(d, 10 * 48000.0f / 100, 100.0f), peak) << "damped high peaks";
    // Delay 0 and depth 0: one sample read one late, notches every 24 kHz.
    d.delay = 0.0f;
    d.depth = 0.0f;
    EXPECT_FLOAT_EQ(flanger_delays(d, 1.7).left, 2.0f);
}

TEST(EditorFlangerDisplay, RendersAndKeepsStillCombs) {
    FlangerDisplay d;  // 3 ms, 2 ms depth, feedback 0.5, mix 0.5
    for (const float scale : {1.0f, 1.75f}) {
        const FlangerDisplayState s;
        const auto img = render_at(
            d, s, scale, [](auto& d, auto& s, auto& r) { flanger_display_draw(d, s, r, kBounds, kBounds, 0.4); });
        save_png(img, std::string("flanger") + (scale > 1 ? "_175" : "_100"));
        const Rect g = flanger_graph(kBounds);
        int legend = 0;
        for (float x = g.x + 8; x < g.x + 120; x += 0.5f)
            for (float y = g.y + 4; y < g.y + 12; y += 0.5f) legend += testing::lit(img, x, y, scale, 0.3f);
        EXPECT_GT(legend, 20) << "the legend";
    }
    // Mix 0: the caption says so and every comb is flat; with depth 0 nothing moves, so the
    // curves are computed once however often the clock advances.
    d.mix = 0.0f;
    d.depth = 0.0f;
    const FlangerDisplayState s;
    for (const double t : {0.0, 0.3, 1.1}) {
        render_at(d, s, 1.0f, [t](auto& d, auto& s, auto& r) { flanger_display_draw(d, s, r, kBounds, kBounds, t); });
    }
    for (const auto& c : s.combs) {
        EXPECT_EQ(c.cache.computations, 1u);
        for (const Point& p : c.points)
            EXPECT_NEAR(p.y, flanger_graph(kBounds).y + flanger_graph(kBounds).height / 3, 1e-3f);
    }
}

// ---- Chorus ----

TEST(EditorChorusDisplay, VoicesTakeTheirColoursFromTheSpread) {
    ChorusDisplay d;
    d.voices = 3;
    d.spread = 1.0f;
    EXPECT_LT(testing::colour_distance(chorus_voice_colour(d, 0), ACCENT), 1e-6f) << "panned fully left";
    EXPECT_LT(testing::colour_distance(chorus_voice_colour(d, 2), CYAN), 1e-6f) << "panned fully right";
    d.spread = 0.0f;
    EXPECT_LT(testing::colour_distance(chorus_voice_colour(d, 0), chorus_voice_colour(d, 2)), 1e-6f)
        << "no spread: all in the middle";
    EXPECT_LT(testing::colour_distance(chorus_voice_colour(d, 0), tk::lerp(ACCENT, CYAN, 0.5f)), 1e-6f);
    d.voices = 0;
    EXPECT_EQ(chorus_voice_count(d), 1u);
    d.voices = 9;
    EXPECT_EQ(chorus_voice_count(d), 4u);
}

TEST(EditorChorusDisplay, TracesSwingAroundTheDelayAndEndNow) {
    ChorusDisplay d;
    d.delay = 12.0f;
    d.depth = 3.0f;
    const Rect g = chorus_graph(kBounds);
    const auto pts = chorus_voice_points(d, g, 0, 10.0);
    ASSERT_EQ(pts.size(), std::size_t(std::floor(std::floor(g.width) / 3)) + 1);
    for (const Point& p : pts) {
        EXPECT_GE(p.y, chorus_delay_y(g, 15.0f) - 1e-3f);
        EXPECT_LE(p.y, chorus_delay_y(g, 9.0f) + 1e-3f);
    }
    // Delay 0.5 ms: no room above 1 ms, so the trace is flat.
    d.delay = 0.5f;
    for (const Point& p : chorus_voice_points(d, g, 1, 3.3)) EXPECT_FLOAT_EQ(p.y, chorus_delay_y(g, 0.5f));
    EXPECT_NEAR(tone_response(1000.0f, 1000.0f, 48000.0f), std::sqrt(0.5f), 0.02f);
}

TEST(EditorChorusDisplay, RendersVoicesAndTheToneInsetOnlyWhileTheToneIsOn) {
    ChorusDisplay d;
    d.voices = 3;
    d.tone = 4000.0f;
    d.drift = 0.5f;
    const Rect g = chorus_graph(kBounds);
    const Rect inset{g.right() - 138, g.y + 6, 130, 50};
    for (const float scale : {1.0f, 1.75f}) {
        const ChorusDisplayState s;
        const auto img = render_at(
            d, s, scale, [](auto& d, auto& s, auto& r) { chorus_display_draw(d, s, r, kBounds, kBounds, 5.0); });
        save_png(img, std::string("chorus_3v_tone") + (scale > 1 ? "_175" : "_100"));
        EXPECT_TRUE(testing::lit(img, inset.x + 10, inset.y + 8, scale, 0.3f)) << "the tone curve's flat start";
    }
    d.tone = 20000.0f;
    const ChorusDisplayState s;
    const auto img =
        render_at(d, s, 1.0f, [](auto& d, auto& s, auto& r) { chorus_display_draw(d, s, r, kBounds, kBounds, 5.0); });
    EXPECT_EQ(s.tone_cache.computations, 0u) << "no inset at 20 kHz";
}

// ---- Distortion ----

TEST(EditorDistortionDisplay, TransferCurvesAreTheEffectsShapes) {
    DistortionDisplay d;
    d.shape = 1;  // hard, drive 1, bias 0: the identity
    for (const float x : {-1.0f, -0.3f, 0.0f, 0.7f}) EXPECT_FLOAT_EQ(shape_transfer(d, x), x);
    d.drive = 0.2f;  // below 1 counts as 1
    EXPECT_FLOAT_EQ(shape_transfer(d, 0.5f), 0.5f);
    d.shape = 0;
    d.drive = 20.0f;
    EXPECT_NEAR(shape_transfer(d, 0.5f), 1.0f, 1e-4f) << "soft at full drive saturates";
    d.shape = 2;
    EXPECT_NEAR(shape_transfer(d, 0.5f), std::sin(8.0f * 0.5f * 1.5707964f), 1e-5f) << "fold takes drive 1..8";
    d.shape = 0;
    d.bias = 0.4f;
    EXPECT_NEAR(shape_transfer(d, 0.0f), 0.0f, 1e-6f) << "through the origin";
    d.shape = 9;
    d.bias = 0.0f;
    EXPECT_EQ(shape_transfer(d, 0.05f), std::tanh(20.0f * 0.05f)) << "unknown shapes draw as soft";
}

TEST(EditorDistortionDisplay, HarmonicsAndFilters) {
    DistortionDisplay d;
    d.drive = 8.0f;
    d.tone = 1.0f;
    auto a = harmonic_amplitudes(d);
    EXPECT_GT(a[2], 0.05f) << "a symmetric curve makes odd harmonics";
    EXPECT_LT(a[1], 1e-4f) << "and no even ones";
    d.bias = 0.5f;
    a = harmonic_amplitudes(d);
    EXPECT_GT(a[1], 0.02f) << "bias makes even harmonics";
    // Filters at 48 kHz: the low cut is -3 dB at its corner, the clean lows -6 dB at the
    // crossover, the tone at 0 is the 1 kHz one-pole, presence lifts 10 kHz.
    EXPECT_NEAR(20 * std::log10(lowcut_response(200.0f, 200.0f, 48000.0f)), -3.01f, 0.02f);
    EXPECT_EQ(lowcut_response(5.0f, 100.0f, 48000.0f), lowcut_response(20.0f, 100.0f, 48000.0f));
    EXPECT_NEAR(20 * std::log10(crossover_low_response(150.0f, 150.0f, 48000.0f)), -6.02f, 0.02f);
    EXPECT_NEAR(20 * std::log10(tone_presence_response(0.0f, 0.0f, 1000.0f, 48000.0f)), -3.0f, 0.2f);
    EXPECT_NEAR(20 * std::log10(tone_presence_response(1.0f, 6.0f, 12000.0f, 48000.0f)), 6.0f, 0.5f);
}

// The "filters" caption and the legend (its widest form: low cut, tone + presence, clean lows,
// right-aligned at the column's end) share a row only where they cannot meet; otherwise the
// legend has a row of its own under the caption, above the plot. Panels from narrow to wide.
TEST(EditorDistortionDisplay, TheFiltersLegendNeverMeetsItsCaption) {
    const float legend = text_width_estimate("low cut", kAxisTextSize) +
                         text_width_estimate("tone + presence", kAxisTextSize) +
                         text_width_estimate("clean lows", kAxisTextSize) + 2 * 12;
    for (const float width : {300.0f, 380.0f, 420.0f, 520.0f, 640.0f, 800.0f, 1100.0f}) {
        const DistortionLayout l = distortion_layout({0, 0, width, 240});
        const float caption_end = l.col_left + text_width_estimate("filters", kAxisTextSize);
        const float legend_start = l.col_left + l.col_width - legend;
        if (l.legend_y == l.filters_caption_y) {
            EXPECT_GT(legend_start, caption_end) << width << ": beside the caption, clear of it";
        } else {
            EXPECT_GE(l.legend_y - l.filters_caption_y, kAxisTextSize) << width << ": a row of its own";
            EXPECT_LE(l.legend_y + kAxisTextSize / 2, l.filters_top) << width << ": above the plot";
        }
    }
    EXPECT_EQ(distortion_layout({0, 0, 1100, 240}).legend_y, distortion_layout({0, 0, 1100, 240}).filters_caption_y)
        << "a wide panel keeps one row";
    EXPECT_GT(distortion_layout({0, 0, 380, 240}).legend_y, distortion_layout({0, 0, 380, 240}).filters_caption_y)
        << "a narrow one moves the legend";
}

// The harmonic numbers under the bars, as drawn: a number is written where its column's middle
// has ink; neighbouring written numbers stand at least a character's width (5.4 px) apart, the
// first and the last harmonic are always written, and a wide panel writes all fifteen. Panels
// from narrow to wide (400 px is the Filter panel's display at 900 x 580), at both scales.
TEST(EditorDistortionDisplay, HarmonicNumbersStandApartAndAlwaysShowTheEnds) {
    const float char_width = text_width_estimate("0", kAxisTextSize);
    for (const float width : {300.0f, 400.0f, 520.0f, 640.0f, 800.0f, 1100.0f}) {
        for (const float scale : {1.0f, 1.75f}) {
            const tk::Rect bounds{0, 0, width, 240};
            const DistortionDisplay d;
            const DistortionDisplayState s;
            const auto img = render_at(
                d, s, scale, [&](auto& d, auto& s, auto& r) { display_draw(d, s, r, bounds, bounds); }, bounds);
            const std::string name = std::to_string(int(width)) + (scale > 1 ? "_175" : "_100");
            save_png(img, "distortion_harmonic_numbers_" + name);
            const DistortionLayout l = distortion_layout(bounds);
            const float column = l.col_width / kDistortionHarmonics;
            const float label_y = l.bars_base + 8;
            // Device columns with ink in the numbers' row.
            auto ink = [&](int x) {
                for (int y = int((label_y - 5) * scale); y <= int((label_y + 5) * scale); ++y) {
                    const tk::Color c = img.pixel(x, y);
                    if (std::max({c.r, c.g, c.b}) > 0.2f) return true;
                }
                return false;
            };
            auto centre = [&](std::size_t k) { return l.col_left + (float(k) - 0.5f) * column; };
            std::vector<std::size_t> written;
            for (std::size_t k = 1; k <= kDistortionHarmonics; ++k) {
                bool any = false;
                for (int x = int((centre(k) - column / 4) * scale); x <= int((centre(k) + column / 4) * scale); ++x)
                    any = any || ink(x);
                if (any) written.push_back(k);
            }
            ASSERT_FALSE(written.empty()) << name;
            EXPECT_EQ(written.front(), 1u) << name;
            EXPECT_EQ(written.back(), kDistortionHarmonics) << name;
            if (width >= 1100) {
                EXPECT_EQ(written.size(), kDistortionHarmonics) << name << ": room for every number";
            }
            for (std::size_t i = 1; i < written.size(); ++i) {
                int run = 0, longest = 0;
                for (int x = int(centre(written[i - 1]) * scale); x < int(centre(written[i]) * scale); ++x) {
                    run = ink(x) ? 0 : run + 1;
                    longest = std::max(longest, run);
                }
                EXPECT_GE(float(longest), char_width * scale - 1)
                    << name << ": " << written[i - 1] << " and " << written[i] << " run together";
            }
        }
    }
}

TEST(EditorDistortionDisplay, RendersAtNoAndFullDriveAndKeepsItsPlots) {
    for (const float drive : {1.0f, 20.0f}) {
        DistortionDisplay d;
        d.drive = drive;
        d.keep = 0.6f;
        d.presence = 6.0f;
        d.low_cut = 120.0f;
        for (const float scale : {1.0f, 1.75f}) {
            const DistortionDisplayState s;
            const auto img =
                render_at(d, s, scale, [](auto& d, auto& s, auto& r) { display_draw(d, s, r, kBounds, kBounds); });
            save_png(img, "distortion_drive" + std::to_string(int(drive)) + (scale > 1 ? "_175" : "_100"));
            const DistortionLayout l = distortion_layout(kBounds);
            // The transfer curve at u = 0.5: on the diagonal at drive 1, near the top at full drive.
            const float x = l.square_left + l.square * 0.75f;
            const float v = std::min(std::tanh(0.5f * drive), 1.0f);
            const float y = l.square_top + l.square * (1 - (v + 1) / 2);
            float best = 1.0f;
            for (const int dy : {-1, 0, 1}) {
                best = std::min(best, testing::colour_distance(img.pixel(int(x * scale), int(y * scale) + dy), ACCENT));
            }
            EXPECT_LT(best, 0.2f) << drive << " " << scale;
        }
    }
    DistortionDisplay d;
    const DistortionDisplayState s;
    for (int i = 0; i < 3; ++i)
        render_at(d, s, 1.0f, [](auto& d, auto& s, auto& r) { display_draw(d, s, r, kBounds, kBounds); });
    EXPECT_EQ(s.cache.computations, 1u);
    EXPECT_TRUE(s.plots.clean_lows.empty()) << "keep 0: no clean lows";
    // A tiny panel still gets its minimum sizes.
    const DistortionLayout tiny = distortion_layout({0, 0, 30, 30});
    EXPECT_FLOAT_EQ(tiny.square, 20.0f);
    EXPECT_FLOAT_EQ(tiny.col_width, 20.0f);
    EXPECT_FLOAT_EQ(tiny.filters_height, 20.0f);
}

}  // namespace
}  // namespace quorle::pallidor::displays
