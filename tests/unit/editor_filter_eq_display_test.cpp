// The Filter and EQ displays: their curves at the points that matter (drawn from the engine's
// own filter and band designs), the handles where the values put them (held inside the plot),
// the handle drags with their gestures, and curves kept while their inputs stay.
#include <gtest/gtest.h>

#include <cmath>

#include "kestrune/src/effects/eq/eq_response.hpp"
#include "kestrune/src/params/fx.hpp"
#include "kestrune/src/params/fx_settings.hpp"
#include "pallidor/src/displays/eq_curve.hpp"
#include "pallidor/src/displays/filter_display.hpp"
#include "tests/unit/editor_display_support.hpp"

namespace quorle::pallidor::displays {
namespace {

using testing::DisplayDriver;
using testing::save_png;
namespace tk = quorle::toolkit;
using Strings = std::vector<std::string>;

constexpr tk::Rect kEqBounds{0, 0, 520, 240};  // the display's size in the FX panel at 900 x 580

// The y of the stroked curve in a pixel column: the middle of the pixels lit in the accent.
float curve_y_at(const tk::Image& img, float x, float scale, float top, float bottom) {
    int lo = -1, hi = -1;
    const int px = int(std::floor(x * scale)) + 1;
    for (int y = int(top * scale); y <= int(bottom * scale); ++y) {
        const tk::Color c = img.pixel(px, y);
        if (c.r > 0.6f && c.g > 0.3f && c.b < 0.45f) {
            if (lo < 0) lo = y;
            hi = y;
        }
    }
    return lo < 0 ? -1.0f : (float(lo + hi) / 2.0f + 0.5f) / scale;
}

// ---- Filter ----

struct FilterFixture {
    kestrune::params::FilterParams params{kestrune::params::FxSettings{}};
    FilterDisplay record(float cutoff, float res, std::uint8_t mode = 0, bool handle = true) {
        params.cutoff.set_plain(cutoff);
        params.res.set_plain(res);
        FilterDisplay d;
        d.cutoff_param = handle ? &params.cutoff : nullptr;
        d.resonance_param = &params.res;
        d.cutoff = cutoff;
        d.resonance = res;
        d.mode = mode;
        return d;
    }
};

TEST(EditorFilterDisplay, LowPassCurvesReadTheEnginesResponse) {
    FilterFixture f;
    const PlotArea plot = plot_area(kEqBounds);
    for (const float res : {0.0f, 0.9f}) {
        for (const float scale : {1.0f, 1.75f}) {
            FilterDisplay d = f.record(1000.0f, res);
            DisplayDriver drv(display_element(d), kEqBounds);
            const tk::Image img = drv.render(scale);
            save_png(img, "filter_lp_1k_res" + std::to_string(int(res * 10)) + (scale > 1 ? "_175" : "_100"));
            // 100 Hz: the pass band, on the 0 dB line (20 % down the plot).
            const float x100 = log_freq_x(plot.left, plot.width, 100.0f);
            EXPECT_NEAR(curve_y_at(img, x100, scale, plot.top, plot.bottom()), plot.top + 0.2f * plot.height, 1.5f);
            // 500 Hz: the engine's response there, within a pixel and a half.
            const float x500 = log_freq_x(plot.left, plot.width, 500.0f);
            const float expect = filter_level_y(plot, filter_display_magnitude(d, 500.0f));
            EXPECT_NEAR(curve_y_at(img, x500, scale, plot.top, plot.bottom()), expect, 1.5f) << res << " " << scale;
        }
    }
    // At the cutoff: -6.02 dB with resonance 0 (k = 2); resonance 0.9 gives k = 0.2, +13.98 dB,
    // above the +12 dB top, so the handle sits on the plot's top edge.
    EXPECT_NEAR(20 * std::log10(filter_display_magnitude(f.record(1000, 0), 1000)), -6.02f, 0.01f);
    EXPECT_NEAR(20 * std::log10(filter_display_magnitude(f.record(1000, 0.9f), 1000)), 13.98f, 0.01f);
    EXPECT_EQ(filter_handle(f.record(1000, 0.9f), plot).y, plot.top);
    EXPECT_NEAR(filter_handle(f.record(1000, 0.0f), plot).y, plot.top + plot.height * (12 + 6.0206f) / 60, 1e-3f);
}

TEST(EditorFilterDisplay, ModesAndHandlesOffThePlot) {
    FilterFixture f;
    const PlotArea plot = plot_area(kEqBounds);
    // An unknown mode draws as a low-pass.
    EXPECT_EQ(filter_display_magnitude(f.record(800, 0.3f, 7), 200),
              filter_display_magnitude(f.record(800, 0.3f, 0), 200));
    // A notch at its cutoff has no output: the handle is held at the plot's bottom, where it
    // can be taken.
    FilterDisplay notch = f.record(1000, 0.3f, 3);
    const Point h = filter_handle(notch, plot);
    EXPECT_EQ(h.y, plot.bottom());
    DisplayDriver drv(display_element(notch), kEqBounds);
    EXPECT_TRUE(drv.press({h.x, h.y + 5}).captured);
    // A cutoff below 20 Hz sits at the left edge.
    EXPECT_EQ(filter_handle(f.record(5, 0.3f), plot).x, plot.left);
    const tk::Image img = drv.render();
    save_png(img, "filter_notch_1k");
    EXPECT_GT(img.pixel(int(h.x), int(h.y)).r, 0.8f) << "the handle disc drawn at the bottom edge";
}

TEST(EditorFilterDisplay, DraggingMovesCutoffSidewaysAndResonanceUpAndDown) {
    FilterFixture f;
    const PlotArea plot = plot_area(kEqBounds);
    DisplayDriver drv(display_element(f.record(1000, 0.2f)), kEqBounds);
    const Point h = filter_handle(f.record(1000, 0.2f), plot);
    drv.press(h);
    EXPECT_EQ(drv.trace(), (Strings{"b Filter Cutoff", "b Filter Resonance"}));
    // 80 px up: resonance + 0.5; to the 10 kHz column: cutoff 10 kHz.
    drv.move({log_freq_x(plot.left, plot.width, 10000.0f), h.y - 80});
    EXPECT_NEAR(f.params.cutoff.value(), 10000.0f, 10.0f);
    EXPECT_NEAR(f.params.res.value(), 0.7f, 1e-4f);
    // Far left and far down: 20 Hz and resonance 0, held at their ranges.
    drv.move({-500, h.y + 900});
    EXPECT_FLOAT_EQ(f.params.cutoff.value(), 20.0f);
    EXPECT_FLOAT_EQ(f.params.res.value(), 0.0f);
    const std::size_t n = drv.gestures.size();
    drv.move({-600, h.y + 950});
    EXPECT_EQ(drv.gestures.size(), n) << "no set for unchanged values";
    // Shift: a tenth of the movement.
    drv.move({h.x, h.y});
    const float res_before = f.params.res.value();
    drv.shift(true);
    drv.move({h.x, h.y - 80});
    EXPECT_NEAR(f.params.res.value() - res_before, 0.05f, 1e-4f);
    drv.shift(false);
    EXPECT_TRUE(drv.release().captured);
    const Strings t = drv.trace();
    EXPECT_EQ(Strings(t.end() - 2, t.end()), (Strings{"e Filter Cutoff", "e Filter Resonance"}));
}

TEST(EditorFilterDisplay, WithoutACutoffParameterThereIsNoHandle) {
    FilterFixture f;
    DisplayDriver drv(display_element(f.record(1000, 0.2f, 0, false)), kEqBounds);
    const Point h = filter_handle(f.record(1000, 0.2f), plot_area(kEqBounds));
    EXPECT_FALSE(drv.press(h).captured);
    drv.release();
    EXPECT_TRUE(drv.gestures.empty());
    EXPECT_EQ(drv.interaction(), tk::mouse::Interaction::None);
}

TEST(EditorFilterDisplay, TheCurveIsComputedOnlyWhenItsInputsChange) {
    FilterFixture f;
    DisplayDriver drv(display_element(f.record(1000, 0.2f)), kEqBounds);
    drv.render();
    drv.render();
    drv.rebuild(display_element(f.record(1000, 0.2f)));
    drv.render();
    EXPECT_EQ(drv.state<FilterDisplayState>().cache.computations, 1u);
    drv.rebuild(display_element(f.record(1200, 0.2f)));
    drv.render();
    EXPECT_EQ(drv.state<FilterDisplayState>().cache.computations, 2u);
}

// ---- EQ ----

struct EqFixture {
    kestrune::params::EqParams eq{kestrune::params::FxSettings{}};
    EqCurve record() {
        EqCurve d;
        d.group = &eq;
        return d;
    }
};

TEST(EditorEqCurve, APeakOfSixDbReadsItsResponseAtHalfTheFrequency) {
    EqFixture f;
    f.eq.mgain.set_plain(6.0f);
    f.eq.mq.set_plain(1.0f);
    f.eq.mfreq.set_plain(1000.0f);
    const PlotArea plot = plot_area(kEqBounds);
    const float px_per_db = plot.height / kEqDisplaySpanDb;
    for (const float scale : {1.0f, 1.75f}) {
        DisplayDriver drv(display_element(f.record()), kEqBounds);
        const tk::Image img = drv.render(scale);
        save_png(img, std::string("eq_peak_6db_1k") + (scale > 1 ? "_175" : "_100"));
        const float zero = eq_level_y(plot, 0.0f);
        const float y500 = curve_y_at(img, log_freq_x(plot.left, plot.width, 500.0f), scale, plot.top, plot.bottom());
        EXPECT_NEAR((zero - y500) / px_per_db, 1.884f, 0.5f / px_per_db + 0.15f) << scale;
        const float y1k = curve_y_at(img, log_freq_x(plot.left, plot.width, 1000.0f), scale, plot.top, plot.bottom());
        EXPECT_NEAR((zero - y1k) / px_per_db, 6.0f, 0.5f / px_per_db + 0.15f) << scale;
        const float y20 = curve_y_at(img, log_freq_x(plot.left, plot.width, 30.0f), scale, plot.top, plot.bottom());
        EXPECT_NEAR(y20, zero, 1.0f) << "far from the peak: 0 dB";
    }
    // The curve's own numbers: +1.884 dB at 500 Hz.
    EXPECT_NEAR(kestrune::effects::eq::eq_response_db(eq_curve_settings(f.eq), 500.0f, kEqDisplayRateHz), 1.884f,
                0.02f);
}

TEST(EditorEqCurve, HandlesSitOnTheirBandsAndShowWhichAreInUse) {
    EqFixture f;
    const PlotArea plot = plot_area(kEqBounds);
    // All flat: shelves and peak faint, cuts at the ends of their ranges faint.
    for (std::size_t i = 0; i < kEqHandles; ++i) EXPECT_FALSE(eq_band_in_use(f.eq, i)) << i;
    f.eq.hgain.set_plain(40.0f);  // held by its parameter at +15 dB
    f.eq.lcut.set_plain(100.0f);
    const auto h = eq_curve_handles(f.eq, plot);
    EXPECT_TRUE(eq_band_in_use(f.eq, 0));
    EXPECT_TRUE(eq_band_in_use(f.eq, 3));
    EXPECT_FLOAT_EQ(h[0].y, eq_level_y(plot, 0.0f)) << "cuts ride on the 0 dB line";
    EXPECT_NEAR(h[0].x, log_freq_x(plot.left, plot.width, 100.0f), 1e-3f);
    EXPECT_NEAR(h[3].y, eq_level_y(plot, f.eq.hgain.value()), 1e-3f);
    DisplayDriver drv(display_element(f.record()), kEqBounds);
    const tk::Image img = drv.render();
    save_png(img, "eq_handles");
    EXPECT_LT(testing::colour_distance(img.pixel(int(h[3].x), int(h[3].y)), ACCENT), 0.05f);
    EXPECT_LT(testing::colour_distance(img.pixel(int(h[2].x), int(h[2].y)), FAINT), 0.05f);
}

TEST(EditorEqCurve, DraggingAPeakMovesFrequencyAndGainAndACutOnlyItsFrequency) {
    EqFixture f;
    const PlotArea plot = plot_area(kEqBounds);
    DisplayDriver drv(display_element(f.record()), kEqBounds);
    const auto h = eq_curve_handles(f.eq, plot);
    drv.press(h[2]);
    EXPECT_EQ(drv.trace(), (Strings{"b EQ Mid Freq", "b EQ Mid Gain"}));
    drv.move({log_freq_x(plot.left, plot.width, 2000.0f), eq_level_y(plot, 9.0f)});
    EXPECT_NEAR(f.eq.mfreq.value(), 2000.0f, 5.0f);
    EXPECT_NEAR(f.eq.mgain.value(), 9.0f, 0.01f);
    drv.move({plot.right() + 300, plot.top - 300});  // held by the parameters' ranges
    EXPECT_FLOAT_EQ(f.eq.mfreq.value(), 10000.0f);
    EXPECT_FLOAT_EQ(f.eq.mgain.value(), f.eq.mgain.range().max);
    drv.release();
    EXPECT_EQ(drv.trace().back(), "e EQ Mid Gain");

    DisplayDriver cut(display_element(f.record()), kEqBounds);
    const auto hc = eq_curve_handles(f.eq, plot);
    cut.press(hc[4]);
    cut.move({hc[4].x, hc[4].y + 60});
    cut.release();
    EXPECT_EQ(cut.trace(), (Strings{"b EQ High Cut", "e EQ High Cut"})) << "vertical movement changes nothing";
}

TEST(EditorEqCurve, TheCurveIsComputedOnlyWhenABandChanges) {
    EqFixture f;
    DisplayDriver drv(display_element(f.record()), kEqBounds);
    drv.render();
    drv.render();
    EXPECT_EQ(drv.state<EqCurveState>().cache.computations, 1u);
    f.eq.lgain.set_plain(3.0f);
    drv.render();
    EXPECT_EQ(drv.state<EqCurveState>().cache.computations, 2u);
}

}  // namespace
}  // namespace quorle::pallidor::displays
