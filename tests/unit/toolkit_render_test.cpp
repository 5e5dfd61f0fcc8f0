// Offscreen rendering: quads, borders, gradients, shadows, text, clips and canvas paths, checked
// at known pixels.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <numbers>
#include <span>
#include <vector>

#include "toolkit/render/shadow_cache.hpp"
#include "toolkit_support.hpp"

namespace tk = quorle::toolkit;
using tk::testing::near;

namespace {

// Draws small scenes into black offscreen images and compares chosen pixels with the colours the
// geometry predicts. Most tests go through draw(), which wraps an image in a scaled cairo context,
// hands a renderer to the scene and returns the finished image; scenes use logical units while
// pixel() reads device pixels. The shadow tests share one process-wide mask cache, so they clear
// it and compare its counters with a starting value. Later tests cover canvas paths, a whole view
// laid out and rendered at scale 2, and batched rectangles against single fills.
struct RenderMsg {};

const tk::Color kRed = tk::Color::hex(0xFF0000);
const tk::Color kBlue = tk::Color::hex(0x0000FF);
const tk::Color kAccent = tk::Color::hex(0xFF8A3D);

// The image is sized in device pixels, so 48 logical units at scale 1.75 give 84 pixels. The
// background is painted before scaling and is opaque black, which lets a test read a white shape's
// coverage straight from one colour channel.
tk::Image draw(int w, int h, const std::function<void(tk::Renderer&)>& f, float scale = 1.f) {
    tk::Image img(int(w * scale), int(h * scale));
    cairo_t* cr = cairo_create(img.surface());
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    cairo_scale(cr, scale, scale);
    {
        tk::Renderer r(cr);
        f(r);
        // Fails the calling test if the scene left a clip pushed.
        EXPECT_TRUE(r.finish());
    }
    cairo_destroy(cr);
    return img;
}

TEST(ToolkitRender, QuadWithRadiiBorderAndPainterOrder) {
    tk::Image img = draw(100, 100, [](tk::Renderer& r) {
        // Only the first radius, the top left one, is rounded. Its arc is centred at (30, 30), and
        // pixel (11, 11) lies about 26 from there, beyond the radius of 20, so the background
        // shows. The border of 4 covers y 10..14 inside the top edge.
        r.fill_quad({{10, 10, 80, 80}, {kBlue, 4, tk::Radius(20, 0, 0, 0)}, {}}, kRed);
        // Drawn later, on top.
        r.fill_quad({{40, 40, 20, 20}, {}, {}}, tk::kWhite);
    });
    EXPECT_TRUE(near(img.pixel(50, 30), kRed));
    EXPECT_TRUE(near(img.pixel(50, 50), tk::kWhite));
    EXPECT_TRUE(near(img.pixel(50, 11), kBlue));       // border inside the bounds
    EXPECT_TRUE(near(img.pixel(88, 88), kBlue));       // square corner keeps its border
    EXPECT_TRUE(near(img.pixel(11, 11), tk::kBlack));  // rounded corner is cut away
    EXPECT_TRUE(near(img.pixel(5, 50), tk::kBlack));
}

TEST(ToolkitRender, GradientAnglesRunTopToBottomAndLeftToRight) {
    auto g = [](float angle) { return tk::LinearGradient(angle).add_stop(0, kRed).add_stop(1, kBlue); };
    // An angle of pi runs downwards and pi / 2 runs to the right. The samples sit a pixel or so
    // inside the edges, where the blend is already 1 to 2 percent along, hence the wider
    // tolerance.
    tk::Image img = draw(200, 100, [&](tk::Renderer& r) {
        r.fill_quad({{0, 0, 100, 100}}, g(std::numbers::pi_v<float>));
        r.fill_quad({{100, 0, 100, 100}}, g(std::numbers::pi_v<float> / 2));
    });
    EXPECT_TRUE(near(img.pixel(50, 1), kRed, 0.05f));
    EXPECT_TRUE(near(img.pixel(50, 98), kBlue, 0.05f));
    EXPECT_TRUE(near(img.pixel(101, 50), kRed, 0.05f));
    EXPECT_TRUE(near(img.pixel(198, 50), kBlue, 0.05f));
}

TEST(ToolkitRender, GradientKeepsEightSortedClampedStops) {
    tk::LinearGradient g(0);
    // Offsets are clamped to 0..1 and kept sorted whatever the order of the calls: 1.5 becomes 1
    // and -1 becomes 0, giving 0, 0.5, 1.
    g.add_stop(1.5f, kRed).add_stop(-1, kBlue).add_stop(0.5f, tk::kWhite);
    ASSERT_EQ(g.count, 3u);
    EXPECT_EQ(g.stops[0].offset, 0.f);
    EXPECT_EQ(g.stops[1].offset, 0.5f);
    EXPECT_EQ(g.stops[2].offset, 1.f);
    // Ten more on top of three would make 13; the count stops at 8 without an error.
    for (int i = 0; i < 10; ++i) g.add_stop(0.1f * i, kRed);
    EXPECT_EQ(g.count, 8u);
}

TEST(ToolkitRender, BlurredShadowFadesOutsideTheQuad) {
    tk::Image img = draw(100, 100, [](tk::Renderer& r) {
        // The shadow is moved down by 4, so its lower edge is at y 74 while the quad ends at 70.
        // Row 72 is therefore still under the shadow, and row 98 is 24 beyond its edge, where the
        // blur has faded out.
        r.fill_quad({{30, 30, 40, 40}, {}, {tk::kWhite, {0, 4}, 8}}, kBlue);
    });
    EXPECT_TRUE(near(img.pixel(50, 50), kBlue));
    const float just_below = img.pixel(50, 72).r, far_below = img.pixel(50, 85).r;
    EXPECT_GT(just_below, 0.3f);
    EXPECT_LT(far_below, just_below);
    EXPECT_LT(img.pixel(50, 98).r, 0.05f);
}

// Equal pixels in two images of one size.
bool same_pixels(const tk::Image& a, const tk::Image& b) {
    // Sizes must agree first, since the loops use the bounds of the first image to read both.
    if (a.width() != b.width() || a.height() != b.height()) return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (!(a.pixel(x, y) == b.pixel(x, y))) return false;
    return true;
}

TEST(ToolkitRender, ShadowMasksAreBlurredOnceAndReusedAcrossColoursAndPositions) {
    auto& cache = tk::ShadowCache::instance();
    cache.clear();
    auto scene = [](tk::Color shadow, float x) {
        return [=](tk::Renderer& r) { r.fill_quad({{x, 20.5f, 40, 30}, {{}, 0, 6}, {shadow, {0, 2}, 5}}, kBlue); };
    };
    // The counter is read after clearing and compared as a difference, so masks blurred by earlier
    // tests do not matter.
    const std::uint64_t before = cache.renders();
    const tk::Image first = draw(100, 80, scene(tk::kWhite, 20));
    EXPECT_EQ(cache.renders(), before + 1);
    // The same shape again, elsewhere and in another colour: no new blur.
    const tk::Image again = draw(100, 80, scene(tk::kWhite, 20));
    // The x of 31.25 also moves the shape by a fraction of a pixel, so the position within a pixel
    // must not be part of the mask's key.
    const tk::Image red = draw(100, 80, scene(kRed, 31.25f));
    EXPECT_EQ(cache.renders(), before + 1);
    EXPECT_TRUE(same_pixels(first, again)) << "a reused mask draws what a fresh one drew";
    // The quad ends at y 50.5 and its shadow, moved by 2, at 52.5; row 55 is thus in the blurred
    // fringe, with only black behind it.
    EXPECT_GT(red.pixel(51, 55).r, 0.2f);
    EXPECT_LT(red.pixel(51, 55).g, 0.05f) << "the colour is applied when the mask is painted";
    // Another device scale is another mask.
    draw(100, 80, scene(tk::kWhite, 20), 1.75f);
    EXPECT_EQ(cache.renders(), before + 2);
}

TEST(ToolkitRender, ShadowCacheStaysWithinItsBounds) {
    auto& cache = tk::ShadowCache::instance();
    cache.clear();
    // Far more shapes than it keeps, some of them large.
    draw(
        300, 300,
        [](tk::Renderer& r) {
            // The remainder sets the width and the quotient the height, so no two shapes are
            // alike: 251 gives 21 x 220. Each one needs its own mask.
            for (int i = 0; i < int(tk::ShadowCache::kMaxEntries) + 40; ++i)
                r.fill_quad({{10, 10, 20.f + float(i % 250), 20.f + float(i / 250) * 200}, {}, {tk::kWhite, {}, 4}},
                            kBlue);
        },
        2.f);
    EXPECT_LE(cache.entries(), tk::ShadowCache::kMaxEntries);
    EXPECT_LE(cache.bytes(), tk::ShadowCache::kMaxBytes);
    // Rules out a cache that meets its limits by keeping nothing.
    EXPECT_GT(cache.entries(), 0u);
    // Degenerate shadows draw nothing and keep nothing.
    cache.clear();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    draw(50, 50, [&](tk::Renderer& r) {
        // The NaN blur must leave no entry, and the next two fills must share one. NaN never
        // equals itself, so a raw NaN radius in the key would miss on every lookup and add an
        // entry each time.
        r.fill_quad({{10, 10, 20, 20}, {{}, 0, tk::Radius(nan)}, {tk::kWhite, {}, nan}}, kBlue);
        r.fill_quad({{10, 10, 20, 20}, {{}, 0, tk::Radius(nan)}, {tk::kWhite, {}, 3}}, kBlue);
        r.fill_quad({{10, 10, 20, 20}, {{}, 0, tk::Radius(nan)}, {tk::kWhite, {}, 3}}, kBlue);
    });
    EXPECT_EQ(cache.entries(), 1u) << "a NaN radius keys like 0; a NaN blur draws no shadow";
}

TEST(ToolkitRender, ClipLayersConfineDrawingAndMustBalance) {
    tk::Image img = draw(100, 100, [](tk::Renderer& r) {
        // with_layer removes its clip when the callback returns, so the blue quad that follows can
        // appear outside x 0..50.
        r.with_layer({0, 0, 50, 100}, [&] { r.fill_quad({{0, 0, 100, 100}}, kRed); });
        r.fill_quad({{90, 90, 10, 10}}, kBlue);  // after the pop: unclipped
    });
    EXPECT_TRUE(near(img.pixel(25, 50), kRed));
    EXPECT_TRUE(near(img.pixel(75, 50), tk::kBlack));
    EXPECT_TRUE(near(img.pixel(95, 95), kBlue));

    tk::Image leak(10, 10);
    cairo_t* cr = cairo_create(leak.surface());
    // Built directly, because draw() expects finish() to succeed and this clip is left open on
    // purpose.
    tk::Renderer r(cr);
    r.push_clip({0, 0, 5, 5});
    EXPECT_FALSE(r.finish());  // a push without its pop is reported
    // The first call also settles the imbalance, so a second one reports success.
    EXPECT_TRUE(r.finish());
    cairo_destroy(cr);
}

TEST(ToolkitRender, CanvasStrokesArcsDashesAndGradients) {
    namespace cv = tk::canvas;
    tk::Image img = draw(100, 100, [](tk::Renderer& r) {
        cv::Frame f(r, {0, 0, 100, 100});
        cv::Path ring;
        ring.circle({50, 50}, 30);
        // A width of 4 around radius 30 covers distances 28 to 32 from the centre. The sample at
        // (65, 50) is about 15 away, between the disc's 10 and the ring.
        f.stroke(ring, {kAccent, 4, cv::LineCap::Round, cv::LineJoin::Round, {}});
        cv::Path dashed;
        dashed.move_to({0, 95}).line_to({100, 95});
        // Ten on and ten off from offset 0 paints x 0..10 and skips 10..20. The line is 2 wide
        // around y 95, so pixel row 95 is fully covered.
        f.stroke(dashed, {tk::kWhite, 2, cv::LineCap::Butt, cv::LineJoin::Miter, {{10, 10}, 0}});
        cv::Path disc;
        disc.circle({50, 50}, 10);
        f.fill(disc, {cv::Gradient({50, 40}, {50, 60}).add_stop(0, kRed).add_stop(1, kBlue)});
    });
    EXPECT_TRUE(near(img.pixel(80, 50), kAccent, 0.05f));  // on the ring
    EXPECT_TRUE(near(img.pixel(50, 20), kAccent, 0.05f));
    EXPECT_TRUE(near(img.pixel(65, 50), tk::kBlack));     // inside the ring, outside the disc
    EXPECT_GT(img.pixel(50, 42).r, img.pixel(50, 42).b);  // gradient: red at the top
    EXPECT_GT(img.pixel(50, 58).b, img.pixel(50, 58).r);
    EXPECT_TRUE(near(img.pixel(5, 95), tk::kWhite));   // first dash
    EXPECT_TRUE(near(img.pixel(15, 95), tk::kBlack));  // first gap
}

TEST(ToolkitRender, PathBoundsCoverArcsAndSkipNaN) {
    tk::canvas::Path p;
    p.move_to({10, 10}).line_to({std::nanf(""), 40}).arc({50, 50}, 5, 0, 1);
    // An arc counts with its full circle, not just the part it sweeps: centre 50 plus radius 5
    // gives 55, so the box runs from 10 to 55 both ways. The point with a NaN coordinate is left
    // out instead of spoiling the result.
    EXPECT_EQ(p.bounds(), (tk::Rect{10, 10, 45, 45}));
    EXPECT_EQ(tk::canvas::Path().bounds(), (tk::Rect{}));
}

TEST(ToolkitRender, CacheReplaysUntilTheSizeChanges) {
    tk::canvas::Cache cache;
    int records = 0;
    auto rec = [&](tk::canvas::Frame& f) {
        ++records;
        // Drawn from the frame's own origin, which is what lets one recording be replayed at (50,
        // 50) and cover pixel (60, 60).
        f.fill_rectangle({0, 0, f.size().width, f.size().height}, kRed);
    };
    tk::Image img = draw(100, 100, [&](tk::Renderer& r) {
        cache.draw(r, {0, 0, 20, 20}, rec);
        cache.draw(r, {50, 50, 20, 20}, rec);  // moved: replayed
    });
    EXPECT_EQ(records, 1);
    EXPECT_TRUE(near(img.pixel(60, 60), kRed));
    // The width goes from 20 to 30, so the old recording no longer fits and the callback runs
    // again.
    draw(10, 10, [&](tk::Renderer& r) { cache.draw(r, {0, 0, 30, 20}, rec); });
    EXPECT_EQ(records, 2);
}

// A small view through the whole stack: container style, text, a row, scale 2.
TEST(ToolkitRender, ViewRendersToPngWithTextInPlace) {
    auto title =
        tk::text("Quorle").with_font(tk::Font::geist(tk::Weight::SemiBold)).with_size(16).with_color(tk::kWhite);
    auto chip = tk::container<RenderMsg>(tk::Space{tk::Length::fixed(20), tk::Length::fixed(20)})
                    .style([](tk::ContainerStatus) {
                        tk::ContainerStyle s;
                        s.background = tk::Background{kAccent};
                        s.border.radius = 4;
                        return s;
                    });
    // The flexible space between title and chip takes the spare width, which pushes the chip
    // against the right padding: 200 - 10 = 190.
    auto bar =
        tk::container<RenderMsg>(
            tk::row<RenderMsg>(std::move(title), tk::horizontal_space(), std::move(chip)).align(tk::Alignment::Center))
            .padding(tk::Padding(0, 10))
            .width(tk::Length::fill())
            .height(tk::Length::fixed(44))
            .align_y(tk::Alignment::Center)
            .style([](tk::ContainerStatus) {
                tk::ContainerStyle s;
                // Both stops have the same colour, so the gradient path is exercised while the
                // background keeps one known value to compare with.
                s.background = tk::Background{tk::LinearGradient(std::numbers::pi_v<float>)
                                                  .add_stop(0, tk::Color::hex(0x0E0F11))
                                                  .add_stop(1, tk::Color::hex(0x0E0F11))};
                return s;
            });
    tk::Element<RenderMsg> view = std::move(bar);
    tk::Image img = tk::render_offscreen(view, {200, 44}, 2.f);
    ASSERT_EQ(img.width(), 400);
    EXPECT_TRUE(img.write_png(::testing::TempDir() + "toolkit_view.png"));

    // The chip sits at the right end, centred: logical (170..190, 12..32).
    EXPECT_TRUE(near(img.pixel(360, 44), kAccent));
    EXPECT_TRUE(near(img.pixel(2 * 150, 44), tk::Color::hex(0x0E0F11)));
    // Text: some bright pixels within the title's box, none far right of it.
    int bright = 0;
    // Measured with the font and size of the title above; change them together. The text starts at
    // the padding of 10, so it ends at 10 + w logical units, doubled in device pixels.
    const float w = tk::TextSystem::instance().shape("Quorle", tk::Font::geist(tk::Weight::SemiBold), 16).width;
    for (int y = 0; y < 88; ++y)
        for (int x = 20; x < int(2 * (10 + w)); ++x) bright += img.pixel(x, y).r > 0.8f;
    EXPECT_GT(bright, 100);
    for (int y = 0; y < 88; ++y)
        for (int x = int(2 * (10 + w)) + 4; x < 300; ++x) ASSERT_LT(img.pixel(x, y).r, 0.2f) << x << "," << y;
}

}  // namespace

namespace {

// This overload takes non-const images and compares raw bytes; const images go to the earlier one,
// which compares colours.
bool same_pixels(tk::Image& a, tk::Image& b) {
    // Cairo requires a flush before a surface's memory is read directly.
    cairo_surface_flush(a.surface());
    cairo_surface_flush(b.surface());
    const int stride = cairo_image_surface_get_stride(a.surface());
    // The equal width and stride, checked first, let one byte count serve both buffers, given
    // images of the same height.
    return a.width() == b.width() && stride == cairo_image_surface_get_stride(b.surface()) &&
           std::memcmp(cairo_image_surface_get_data(a.surface()), cairo_image_surface_get_data(b.surface()),
                       std::size_t(stride) * std::size_t(cairo_image_surface_get_height(a.surface()))) == 0;
}

}  // namespace

// Rectangles filled as one shape draw the pixels that one fill each draws, as long as they do
// not overlap: at fractional places and scales too (the drawbar's step ticks).
TEST(ToolkitRender, RectanglesFilledTogetherMatchOneFillEach) {
    struct Case {
        const char* what;
        std::vector<tk::Rect> rects;
        tk::Color color;
    };
    // The ticks are translucent and straddle pixel rows: at scale 1, y 9.5 to 10.5 half covers two
    // rows, so any difference in coverage or blending shows up in the bytes. In the last case only
    // the 4.5 x 2.25 rectangle is drawn; the others have a zero, negative or NaN size.
    const Case cases[] = {
        {"ticks a fraction of a pixel off the grid",
         {{10.3f, 9.5f, 5, 1}, {23.3f, 9.5f, 5, 1}, {10.3f, 21.875f, 5, 1}, {23.3f, 21.875f, 5, 1}},
         tk::Color{1, 1, 1, 0.18f}},
        {"whole-pixel rectangles", {{2, 2, 10, 4}, {20, 30, 6, 6}}, kAccent},
        {"empty and non-finite ones are left out",
         {{5, 5, 0, 4}, {5, 5, 4, -1}, {5, 5, std::numeric_limits<float>::quiet_NaN(), 3}, {30, 3, 4.5f, 2.25f}},
         kRed},
    };
    for (const float scale : {1.0f, 1.75f}) {
        for (const Case& c : cases) {
            tk::Image together = draw(
                48, 48, [&](tk::Renderer& r) { r.fill_rects(c.rects, c.color); }, scale);
            tk::Image each = draw(
                48, 48,
                [&](tk::Renderer& r) {
                    for (const tk::Rect& rect : c.rects) r.fill_quad({rect}, c.color);
                },
                scale);
            EXPECT_TRUE(same_pixels(together, each)) << c.what << " at scale " << scale;
        }
    }
    tk::Image clear = draw(16, 16, [](tk::Renderer& r) {
        const tk::Rect one{2, 2, 8, 8};
        // The span only borrows the local rectangle, which outlives the call.
        r.fill_rects(std::span<const tk::Rect>(&one, 1), tk::Color{1, 1, 1, 0});
    });
    EXPECT_TRUE(near(clear.pixel(5, 5), tk::kBlack)) << "a transparent colour draws nothing";
}
