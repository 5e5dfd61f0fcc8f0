// The Delay taps and Reverb echo displays: the echo train's spacing and decay, the loop filter
// curves, the reverb envelope from the engine's own reverb and its cache key, and the handle
// drags of both.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kestrune/src/effects/delay/delay_line.hpp"
#include "kestrune/src/params/fx.hpp"
#include "kestrune/src/params/fx_settings.hpp"
#include "pallidor/src/displays/delay_taps.hpp"
#include "pallidor/src/displays/reverb_echo.hpp"
#include "tests/unit/editor_display_support.hpp"

namespace quorle::pallidor::displays {
namespace {

using testing::DisplayDriver;
using testing::save_png;
namespace tk = quorle::toolkit;
using Strings = std::vector<std::string>;

// The drivers and the direct geometry calls below use the same bounds, so a handle or bar computed
// from them lies where the driven element draws and answers the pointer.
constexpr tk::Rect kBounds{0, 0, 520, 240};
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// ---- Delay ----

struct DelayFixture {
    // The records point into this member, so the fixture must outlive each record and each driver
    // made from one.
    kestrune::params::DelayParams delay{kestrune::params::FxSettings{}};
    // Writes the values twice, into the parameters that a drag edits and into the record's own
    // numbers that the picture shows. A later call changes the shared parameters but leaves
    // earlier records' numbers alone. With `synced` the echo parameters stay unset, which takes
    // the echo point away.
    DelayTaps record(float time, float fb, bool synced = false) {
        delay.time.set_plain(time);
        delay.fb.set_plain(fb);
        DelayTaps d;
        if (!synced) d.echo = DelayEchoParams{&delay.time, &delay.fb};
        d.low_cut = &delay.lcut;
        d.high_cut = &delay.hcut;
        d.time_s = time;
        d.feedback = fb;
        return d;
    }
};

TEST(EditorDelayTaps, EchoTrainSpacingAndDecay) {
    DelayFixture f;
    const DelayTaps d = f.record(0.375f, 0.5f);
    const DelayTapsGeometry g = delay_taps_geometry(d, kBounds);
    EXPECT_FLOAT_EQ(g.span_s, 2.0f) << "the time parameter's maximum";
    const auto bars = delay_tap_bars(d, g);
    // The fifth repeat comes at 5 x 0.375 = 1.875 s. A sixth would come at 2.25 s, past the end of
    // the axis.
    ASSERT_EQ(bars.size(), 6u) << "dry bar and five repeats within 2 s";
    for (std::size_t j = 0; j < bars.size(); ++j) {
        // The dry bar is j = 0 at the left edge. For j = 2 the time is 0.75 s, which is 0.375 of
        // the plot's width.
        EXPECT_NEAR(bars[j].x - g.plot.left, 0.375f * j / 2.0f * g.plot.width, 1e-3f) << j;
        // Each repeat 6.02 dB lower on a 48 dB scale.
        const float m = 1.0f - 6.0206f * j / 48.0f;
        // A bar at 0 dB takes 0.9 of `g.d`. The third repeat is 18.06 dB down, so m is 0.624 and
        // the bar is 0.56 of `g.d` high.
        EXPECT_NEAR(bars[j].height, 0.9f * g.d * m, 0.01f) << j;
    }
    EXPECT_EQ(bars[0].colour, CAPTION);
    EXPECT_GT(bars[5].colour.b, bars[1].colour.b) << "later repeats turn blue";
    for (const float scale : {1.0f, 1.75f}) {
        DisplayDriver drv(display_element(d), kBounds);
        const tk::Image img = drv.render(scale);
        save_png(img, std::string("delay_375ms_fb05") + (scale > 1 ? "_175" : "_100"));
        // The third repeat's bar: lit just under its top, dark just above its dot.
        const DelayTap& t = bars[3];
        EXPECT_TRUE(testing::lit(img, t.x, g.baseline - t.height + 2, scale, 0.2f));
        EXPECT_FALSE(testing::lit(img, t.x, g.baseline - t.height - 8, scale, 0.2f));
    }
}

TEST(EditorDelayTaps, FeedbackEdgesAndTheSyncedTimeAxis) {
    DelayFixture f;
    const DelayTaps none = f.record(0.3f, 0.0f);
    EXPECT_EQ(delay_tap_bars(none, delay_taps_geometry(none, kBounds)).size(), 1u) << "only the dry bar";
    DelayTaps full = f.record(0.02f, 0.95f);
    // Only the shown number is changed, as the parameter would hold the value to its range. At
    // 0.99 a repeat loses 0.09 dB, so reaching -48 dB would take some 550 repeats; the decay
    // cannot be what ends this train.
    full.feedback = 1.5f;  // a shown value beyond the range decays by 0.99 a repeat
    EXPECT_EQ(delay_tap_bars(full, delay_taps_geometry(full, kBounds)).size(), kMaxDelayBars);
    DelayTaps zero = f.record(0.3f, 0.5f);
    zero.time_s = 0.0f;
    // With no time between repeats the axis never runs out, so only the level ends the train: the
    // seventh repeat is at -42.1 dB and the eighth would be at -48.2 dB. Seven repeats and the dry
    // bar make eight.
    EXPECT_EQ(delay_tap_bars(zero, delay_taps_geometry(zero, kBounds)).size(), 8u) << "down to -48 dB, crowded left";
    // While synced the axis follows the time instead of staying at 2 s: it widens to 8 s for a 2 s
    // delay and narrows to 0.6 s for one of 50 ms.
    EXPECT_FLOAT_EQ(delay_taps_geometry(f.record(2.0f, 0.3f, true), kBounds).span_s, 8.0f);
    EXPECT_FLOAT_EQ(delay_taps_geometry(f.record(0.05f, 0.3f, true), kBounds).span_s, 0.6f);
    // Open cuts: the one-pass curve lies on the 0 dB line.
    const DelayTaps open = f.record(0.3f, 0.4f);
    const DelayTapsGeometry g = delay_taps_geometry(open, kBounds);
    // The order matters to the callers: the echo point comes first, then the low cut and the high
    // cut. While synced the list starts at the low cut, so the same index means another handle.
    const auto h = delay_taps_handles(open, g);
    ASSERT_EQ(h.size(), 3u);
    EXPECT_NEAR(h[1].y, g.loop_top + g.loop_height / 7, 0.01f);
    EXPECT_NEAR(h[2].y, g.loop_top + g.loop_height / 7, 0.01f);
    EXPECT_EQ(delay_taps_handles(f.record(2.0f, 0.3f, true), g).size(), 2u) << "no echo point while synced";
}

TEST(EditorDelayTaps, TheLoopResponseIsTheEffectsOnePoleCuts) {
    // A 1 kHz high cut: -3 dB near 1 kHz for one pass, three times that for three.
    const auto coeffs = kestrune::effects::delay::cut_coeffs(20.0f, 1000.0f, 48000.0f);
    const float one = 20 * std::log10(onepole_response(coeffs, 1000.0f, 48000.0f));
    EXPECT_NEAR(one, -3.0f, 0.15f);
    // A working 20 Hz one-pole low cut would take about 0.6 dB off at 50 Hz. The tight tolerance
    // therefore also checks that a low cut set to 20 Hz leaves the signal alone.
    EXPECT_NEAR(20 * std::log10(onepole_response(coeffs, 50.0f, 48000.0f)), 0.0f, 0.02f);
}

TEST(EditorDelayTaps, DraggingTheEchoPointAndALoopPoint) {
    DelayFixture f;
    const DelayTaps d = f.record(0.375f, 0.5f);
    const DelayTapsGeometry g = delay_taps_geometry(d, kBounds);
    DisplayDriver drv(display_element(d), kBounds);
    const auto h = delay_taps_handles(d, g);
    drv.press(h[0]);
    // One handle moves two parameters, so the press opens a gesture on both before any value
    // changes.
    EXPECT_EQ(drv.trace(), (Strings{"b Delay Time", "b Delay Feedback"}));
    // Half a second along, at the top of the echo section: 0 dB, held at the feedback's 0.95.
    drv.move({g.plot.left + 0.25f * g.plot.width, g.plot.top});
    EXPECT_NEAR(f.delay.time.value(), 0.5f, 1e-3f);
    EXPECT_FLOAT_EQ(f.delay.fb.value(), 0.95f);
    // Half way down the bars: -24 dB.
    drv.move({g.plot.left + 0.25f * g.plot.width, g.baseline - 0.45f * g.d});
    // Full height for 0 dB is 0.9 of `g.d` and stands for 48 dB, so 0.45 of it is half the scale,
    // a feedback of about 0.063.
    EXPECT_NEAR(20 * std::log10(f.delay.fb.value()), -24.0f, 0.05f);
    drv.release();
    EXPECT_EQ(drv.trace().back(), "e Delay Feedback");

    DisplayDriver loop(display_element(f.record(0.375f, 0.5f, true)), kBounds);
    // The geometry still comes from the unsynced record. This relies on the loop section lying in
    // the same place in both modes. Index 0 is the low cut here because the echo point is missing.
    const auto hs = delay_taps_handles(f.record(0.375f, 0.5f, true), g);
    loop.press(hs[0]);
    loop.move({log_freq_x(g.plot.left, g.plot.width, 200.0f), hs[0].y - 40});
    loop.release();
    // The pointer also moved up by 40 px, yet the trace holds a single set: only the horizontal
    // position counts for a loop point.
    EXPECT_EQ(loop.trace(), (Strings{"b Delay Low Cut", "s Delay Low Cut", "e Delay Low Cut"}));
    EXPECT_NEAR(f.delay.lcut.value(), 200.0f, 0.5f);
}

TEST(EditorDelayTaps, TapsAndLoopCurvesAreKeptWhileTheirInputsStay) {
    DelayFixture f;
    DisplayDriver drv(display_element(f.record(0.375f, 0.5f)), kBounds);
    drv.render();
    // A rebuild makes a new element from a new record with equal values, while the driver keeps
    // the widget state. The caches must therefore compare values, not the identity of the record.
    drv.rebuild(display_element(f.record(0.375f, 0.5f)));
    drv.render();
    EXPECT_EQ(drv.state<DelayTapsState>().taps_cache.computations, 1u);
    EXPECT_EQ(drv.state<DelayTapsState>().loop_cache.computations, 1u);
    drv.rebuild(display_element(f.record(0.4f, 0.5f)));
    drv.render();
    EXPECT_EQ(drv.state<DelayTapsState>().taps_cache.computations, 2u);
    EXPECT_EQ(drv.state<DelayTapsState>().loop_cache.computations, 1u) << "the loop does not depend on the time";
}

// ---- Reverb echo ----

TEST(EditorReverbEcho, TheCacheKeyIsQuantisedSaturatedAndNanSafe) {
    // Size, damping and width are counted in steps of 1/200, and the pre-delay in milliseconds:
    // 0.6 gives 120 and 0.02 s gives 20.
    EXPECT_EQ(reverb_echo_key(0.6f, 0.5f, 0.8f, 0.02f, 1), (ReverbEchoKey{120, 100, 160, 20, 1}));
    // 0.6024 x 200 = 120.48 and 20.4 ms round to the same steps, so such small changes start no
    // new run.
    EXPECT_EQ(reverb_echo_key(0.6024f, 0.5f, 0.8f, 0.0204f, 1), reverb_echo_key(0.6f, 0.5f, 0.8f, 0.02f, 1));
    // NaN becomes 0, values beyond 0 to 1 are held at the ends, and an unknown type falls back to
    // 0.
    EXPECT_EQ(reverb_echo_key(kNaN, 3.0f, -1.0f, kNaN, 9), (ReverbEchoKey{0, 200, 0, 0, 0}));
    EXPECT_EQ(reverb_echo_key(0, 0, 0, -5.0f, 0)[3], 0u);
    // Converting a float that the integer type cannot hold is undefined in C++, so the value must
    // be capped first. The cap still fits in 32 unsigned bits.
    EXPECT_EQ(reverb_echo_key(0, 0, 0, std::numeric_limits<float>::infinity(), 0)[3], 4000000000u);
    EXPECT_EQ(reverb_echo_key(0, 0, 0, 1e30f, 0)[3], 4000000000u);
}

TEST(EditorReverbEcho, TheEnvelopeIsTheEnginesImpulseAnswer) {
    const ReverbEnvelope hall = reverb_echo_run(reverb_echo_key(0.6f, 0.3f, 1.0f, 0.1f, 1));
    ASSERT_EQ(hall.size(), kReverbEchoBuckets);
    // 100 ms of pre-delay is 24 buckets of silence.
    for (std::size_t b = 0; b < 24; ++b) EXPECT_EQ(hall[b].first, 0.0f) << b;
    EXPECT_GT(hall[30].first, 0.0f);
    EXPECT_GT(hall[30].second, 0.0f);
    // With 24 buckets to 100 ms a bucket lasts about 4.2 ms, so this compares the sound near 1.96
    // s with that near 0.17 s.
    EXPECT_LT(hall[470].first, hall[40].first) << "it decays";
    // Width 0: both channels the same.
    const ReverbEnvelope mono = reverb_echo_run(reverb_echo_key(0.6f, 0.3f, 0.0f, 0.0f, 0));
    for (std::size_t b = 0; b < kReverbEchoBuckets; b += 37) EXPECT_FLOAT_EQ(mono[b].first, mono[b].second) << b;
    // Half the peak is 6.02 dB down on a 54 dB scale, a level of about 0.889. A silent peak of 0
    // and a NaN sample must both give 0, so that neither a division by zero nor a NaN reaches the
    // drawing.
    EXPECT_NEAR(reverb_echo_level(0.5f, 1.0f), 1.0f - 6.0206f / 54.0f, 1e-5f);
    EXPECT_EQ(reverb_echo_level(0.5f, 0.0f), 0.0f);
    EXPECT_EQ(reverb_echo_level(kNaN, 1.0f), 0.0f);
}

struct ReverbFixture {
    kestrune::params::ReverbParams reverb{kestrune::params::FxSettings{}};
    // Damping and stereo width are fixed here. Tests that build a key by hand must repeat 0.4 and
    // 0.8, or their envelopes will not match the display's.
    ReverbEcho record(float size = 0.6f, float pre = 0.05f, std::uint8_t type = 1) {
        reverb.pre.set_plain(pre);
        ReverbEcho d;
        d.predelay_param = &reverb.pre;
        d.size = size;
        d.damping = 0.4f;
        d.stereo_width = 0.8f;
        d.predelay_s = pre;
        d.type = type;
        return d;
    }
};

TEST(EditorReverbEcho, RendersTheEnvelopeAndRunsOnlyWhenTheKeyChanges) {
    ReverbFixture f;
    const PlotArea plot = plot_area(kBounds);
    for (const float scale : {1.0f, 1.75f}) {
        DisplayDriver drv(display_element(f.record()), kBounds);
        const tk::Image img = drv.render(scale);
        save_png(img, std::string("reverb_hall") + (scale > 1 ? "_175" : "_100"));
        const float centre = plot.top + plot.height / 2;
        const float x = plot.left + plot.width * 0.1f / 2.0f;  // 0.1 s: loud, both channels
        EXPECT_LT(testing::colour_distance(img.pixel(int(x * scale), int((centre - 20) * scale)), ACCENT), 0.2f);
        EXPECT_LT(testing::colour_distance(img.pixel(int(x * scale), int((centre + 20) * scale)), CYAN), 0.2f);
        EXPECT_FALSE(testing::lit(img, plot.left + 2, centre - 20, scale)) << "before the pre-delay";
    }
    DisplayDriver drv(display_element(f.record()), kBounds);
    drv.render();
    // 0.602 x 200 = 120.4 still rounds to 120, the key of the first picture, while 0.62 below
    // gives 124.
    drv.rebuild(display_element(f.record(0.602f)));  // within 1/200
    drv.render();
    EXPECT_EQ(drv.state<ReverbEchoState>().run.computations, 1u);
    drv.rebuild(display_element(f.record(0.62f)));
    drv.render();
    EXPECT_EQ(drv.state<ReverbEchoState>().run.computations, 2u);
    drv.rebuild(display_element(f.record(0.62f, 0.05f, 2)));
    drv.render();
    EXPECT_EQ(drv.state<ReverbEchoState>().run.computations, 3u) << "a new type";
}

// While the settings move (a knob dragged), each frame draws one coarse run and keeps the window
// drawing; the frames with them unchanged run the exact run a slice each, keeping the coarse
// picture and the window drawing, and the frame that completes it shows the exact picture and
// asks for no more.
TEST(EditorReverbEcho, MovingSettingsDrawACoarseRunThatTheNextStillFrameRefines) {
    ReverbFixture f;
    DisplayDriver drv(display_element(f.record()), kBounds);
    // One frame as the window runs it: the view rebuilt, the damage pass, the draw. Returns
    // whether the frame asks for another.
    auto frame = [&](float size) {
        drv.rebuild(display_element(f.record(size)));
        // The answer is read before the draw, so the damage pass must already know whether this
        // frame's picture stays coarse.
        const bool again = drv.damage().animates();
        drv.render();
        return again;
    };
    auto key = [&](float size) { return reverb_echo_key(size, 0.4f, 0.8f, 0.05f, 1); };
    // The reference is held across all the rebuilds, which works only because the driver keeps the
    // same state object alive.
    const ReverbEchoState& st = drv.state<ReverbEchoState>();
    EXPECT_FALSE(frame(0.6f)) << "the first picture is exact at once";
    EXPECT_EQ(st.envelope, reverb_echo_run(key(0.6f)));
    // Each step of 0.05 is ten key steps, so no two of these frames share a key.
    for (const float size : {0.65f, 0.7f, 0.75f}) {
        EXPECT_TRUE(frame(size)) << "a coarse picture at size " << size << " asks for the frame that refines it";
        EXPECT_EQ(st.envelope, reverb_echo_run(key(size), kReverbEchoCoarseRateHz)) << size;
    }
    EXPECT_EQ(st.run.computations, 4u) << "one run per frame";
    // Counting from 1 stops one slice short of the exact picture, so the move that follows
    // interrupts a refinement that is almost done.
    for (std::size_t slice = 1; slice < kReverbEchoRefineSlices; ++slice) {
        EXPECT_TRUE(frame(0.75f)) << "still frame " << slice << " refines a slice and asks for the next";
        EXPECT_EQ(st.envelope, reverb_echo_run(key(0.75f), kReverbEchoCoarseRateHz)) << "still frame " << slice;
    }
    // A move while refining starts over from a coarse picture.
    EXPECT_TRUE(frame(0.7f));
    EXPECT_EQ(st.envelope, reverb_echo_run(key(0.7f), kReverbEchoCoarseRateHz));
    EXPECT_TRUE(frame(0.75f));
    // Four runs before, plus one coarse run for each of the two moves. The abandoned refinement
    // adds nothing, and returning to 0.75 does not resume it: the loop below needs its full number
    // of frames again.
    EXPECT_EQ(st.run.computations, 6u);
    for (std::size_t slice = 1; slice < kReverbEchoRefineSlices; ++slice) EXPECT_TRUE(frame(0.75f)) << slice;
    EXPECT_FALSE(frame(0.75f)) << "the last slice gives the exact picture";
    EXPECT_EQ(st.envelope, reverb_echo_run(key(0.75f)));
    EXPECT_FALSE(frame(0.75f));
    // A finished refinement counts as one run, however many slices it took.
    EXPECT_EQ(st.run.computations, 7u) << "nothing more once refined";
}

TEST(EditorReverbEcho, DraggingThePreDelayHandle) {
    ReverbFixture f;
    const PlotArea plot = plot_area(kBounds);
    const ReverbEcho d = f.record();
    DisplayDriver drv(display_element(d), kBounds);
    drv.press(reverb_echo_handle(d, plot));
    // The axis spans 2 s, so a twentieth of the width is 0.1 s. The height of the pointer plays no
    // part.
    drv.move({plot.left + plot.width * 0.1f / 2.0f, 10});
    EXPECT_NEAR(f.reverb.pre.value(), 0.1f, 1e-4f);
    drv.move({plot.right() + 100, 10});
    EXPECT_FLOAT_EQ(f.reverb.pre.value(), 0.25f) << "held by the parameter";
    drv.move({plot.left - 100, 10});
    EXPECT_FLOAT_EQ(f.reverb.pre.value(), 0.0f);
    // Losing the capture must close the gesture as a release does; otherwise the begin would stay
    // without its end.
    drv.lose_capture();
    const Strings t = drv.trace();
    EXPECT_EQ(t.front(), "b Reverb Pre-delay");
    EXPECT_EQ(t.back(), "e Reverb Pre-delay");
    ReverbEcho picture = f.record();
    // Without a parameter the display is only a picture: the handle's position can still be
    // computed, but a press there must not capture the pointer.
    picture.predelay_param = nullptr;
    DisplayDriver none(display_element(picture), kBounds);
    EXPECT_FALSE(none.press(reverb_echo_handle(picture, plot)).captured);
}

}  // namespace
}  // namespace quorle::pallidor::displays
