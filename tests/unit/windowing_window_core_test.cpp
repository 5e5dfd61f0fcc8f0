// The window core both platform windows share: size and scale bookkeeping, the back buffer it
// makes (and refuses when cairo cannot make it) and what a frame gives to copy to the screen.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "windowing/window_core.hpp"

namespace quorle::windowing {
namespace {

// A handler that records its calls and reports the rectangles it is told to.
struct RecordingHandler final : WindowHandler {
    // Counts of on_draw and on_draw_changes calls, kept apart so a test can tell which paint path
    // draw_frame took.
    int whole = 0;
    int partial = 0;
    // Returned by on_draw_changes exactly as set, so a test can report rectangles that stick out
    // of the buffer, are empty or overflow.
    std::vector<PixelRect> changes;
    std::function<void()> while_painting;  // runs inside either paint
    void on_event(Window&, const Event&) override {}
    void on_draw(Window&, cairo_t* cr, int, int, double) override {
        ++whole;
        if (while_painting) while_painting();
        // Painting goes on after while_painting has run, so the context must still be usable even
        // when that callback dropped the back buffer.
        cairo_set_source_rgb(cr, 0.2, 0.4, 0.8);
        cairo_paint(cr);
    }
    std::vector<PixelRect> on_draw_changes(Window&, cairo_t*, int, int, double) override {
        ++partial;
        if (while_painting) while_painting();
        return changes;
    }
};

// The core never calls its window: it only hands it on to the handler.
struct UnusedWindow final : Window {
    std::uintptr_t native_handle() const override { return 0; }
    int fd() const override { return -1; }
    void on_fd() override {}
    void on_timer() override {}
    Size size() const override { return {}; }
    void set_size(Size) override {}
    double scale() const override { return 1.0; }
    void set_scale(double) override {}
    void set_visible(bool) override {}
    void request_redraw() override {}
    bool redraw_requested() const override { return false; }
    bool has_focus() const override { return false; }
    void set_key_use(const KeyUse&) override {}
    const KeyUse& key_use() const override { return keys; }
    void take_focus() override {}
    void capture_pointer() override {}
    void release_pointer() override {}
    Modifiers modifiers() const override { return {}; }
    void set_cursor(CursorIcon) override {}
    void hide_cursor() override {}
    void show_cursor() override {}
    bool cursor_hidden() const override { return false; }
    std::optional<ScreenPoint> cursor_screen_position() const override { return std::nullopt; }
    void warp_cursor(ScreenPoint) override {}
    ClipboardResult write_clipboard(std::string) override { return {}; }
    ClipboardResult read_clipboard() override { return {}; }
    // key_use() returns a reference to this member, so it has to live as long as the window.
    KeyUse keys;
};

TEST(WindowCore, ScalesOutsideTheRangeAreRefusedAndTheLogicalSizeStays) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // 0.2 and 4.5 lie just outside the range. NaN compares false with every number, so a check for
    // "too small or too large" alone would let it through.
    for (const double bad : {0.0, -1.0, 0.2, 4.5, nan, inf, -inf}) {
        SCOPED_TRACE(bad);
        WindowCore core({.size = {900, 580}, .scale = bad});
        EXPECT_EQ(core.scale(), 1.0) << "a new window falls back to 1.0";
        EXPECT_FALSE(core.set_scale(bad));
        EXPECT_EQ(core.scale(), 1.0);
    }
    WindowCore core({.size = {900, 580}, .scale = 1.0});
    EXPECT_FALSE(core.set_scale(1.0)) << "unchanged";
    ASSERT_TRUE(core.set_scale(1.75));
    EXPECT_EQ(core.size(), (Size{900, 580}));
    // 900 * 1.75 = 1575 and 580 * 1.75 = 1015: the physical size follows the scale while the
    // logical one stays.
    EXPECT_EQ(core.physical_size(), (PixelSize{1575, 1015}));
    EXPECT_FALSE(core.take_size_report()) << "a scale change keeps the logical size";
}

TEST(WindowCore, PhysicalSidesStayWithinTheBackBufferLimit) {
    WindowCore core({.size = {900, 580}, .scale = 4.0});
    // A zero side is refused, and the false return tells the caller that no resize follows.
    EXPECT_FALSE(core.set_size({0, 580}));
    ASSERT_TRUE(core.set_size({100000, 2}));
    // Each side is limited on its own: 100000 * 4 is cut to the limit, while 2 * 4 = 8 stays as it
    // is.
    EXPECT_EQ(core.physical_size(), (PixelSize{kMaxPhysicalSide, 8}));
}

TEST(WindowCore, NativeResizesBecomeOneReportAtTheScale) {
    WindowCore core({.size = {900, 580}, .scale = 1.5});
    // 900 * 1.5 = 1350 and 580 * 1.5 = 870, so this is the present physical size and counts as no
    // change.
    EXPECT_FALSE(core.native_resized({1350, 870})) << "the size it has";
    EXPECT_FALSE(core.native_resized({0, 870}));
    EXPECT_FALSE(core.take_size_report());
    RecordingHandler handler;
    UnusedWindow window;
    // A new core already owes a frame. Drawing it clears the request, so the one seen after the
    // resize can only come from the resize.
    core.draw_frame(window, handler);
    ASSERT_FALSE(core.redraw_requested());
    ASSERT_TRUE(core.native_resized({1500, 901}));
    EXPECT_TRUE(core.redraw_requested());
    // 1500 / 1.5 = 1000, and 901 / 1.5 = 600.67 rounds to 601. Taking the report also clears it.
    EXPECT_EQ(core.take_size_report(), (Size{1000, 601}));
    EXPECT_FALSE(core.take_size_report()) << "told once";
}

TEST(WindowCore, AFrameOfANewBufferIsWholeAndLaterOnesGiveTheirChangesWithinIt) {
    WindowCore core({.size = {100, 50}, .scale = 2.0});
    RecordingHandler handler;
    UnusedWindow window;
    // The buffer is made by the first draw_frame, not by the constructor, so until then there is
    // nothing to expose.
    EXPECT_EQ(core.back_buffer(), nullptr);
    EXPECT_FALSE(core.expose()) << "no frame to copy yet";

    ASSERT_TRUE(core.frame_due());
    EXPECT_EQ(core.draw_frame(window, handler), (std::vector<PixelRect>{{0, 0, 200, 100}}));
    EXPECT_EQ(handler.whole, 1);
    EXPECT_FALSE(core.frame_due());
    // With a frame drawn, expose() answers with the whole buffer, 100x50 at scale 2.0, for copying
    // again.
    EXPECT_EQ(core.expose(), (PixelRect{0, 0, 200, 100}));

    struct Case {
        const char* name;
        std::vector<PixelRect> reported;
        std::vector<PixelRect> presented;
    };
    // Rectangles are cut to the 200x100 buffer and dropped when nothing is left: {195, 95, 10, 10}
    // keeps 5x5. In the last case 2147483600 + 2147483600 does not fit an int, so the clipping
    // must not compute that end in int; that rectangle starts outside and goes, the other covers
    // the buffer.
    const Case cases[] = {
        {"nothing changed", {}, {}},
        {"inside", {{10, 20, 30, 40}}, {{10, 20, 30, 40}}},
        {"past the corners", {{-5, -5, 10, 10}, {195, 95, 10, 10}}, {{0, 0, 5, 5}, {195, 95, 5, 5}}},
        {"outside or empty", {{300, 0, 10, 10}, {0, 0, 0, 10}}, {}},
        {"overflowing ends", {{2147483600, 0, 2147483600, 5}, {0, 0, 2147483647, 2147483647}}, {{0, 0, 200, 100}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        handler.changes = c.reported;
        core.request_redraw();
        EXPECT_EQ(core.draw_frame(window, handler), c.presented);
    }
    // Still the first whole frame: all the cases above went through on_draw_changes, since the
    // buffer kept its size.
    EXPECT_EQ(handler.whole, 1);

    ASSERT_TRUE(core.set_size({120, 50}));
    EXPECT_EQ(core.draw_frame(window, handler), (std::vector<PixelRect>{{0, 0, 240, 100}})) << "a new buffer";
    EXPECT_EQ(handler.whole, 2);
}

TEST(WindowCore, ABackBufferCairoCannotMakeIsRefusedAndTriedAgain) {
    bool fail = true;
    // The second argument makes the surface. It reads `fail` by reference, so the same core can
    // meet a failure first and a success later.
    WindowCore core({.size = {100, 50}, .scale = 1.0}, [&](cairo_format_t format, int w, int h) {
        // An error surface, as cairo returns when memory runs out.
        return fail ? cairo_image_surface_create(format, -1, -1) : cairo_image_surface_create(format, w, h);
    });
    RecordingHandler handler;
    UnusedWindow window;
    EXPECT_TRUE(core.draw_frame(window, handler).empty());
    EXPECT_EQ(handler.whole + handler.partial, 0) << "nothing to paint into";
    EXPECT_EQ(core.back_buffer(), nullptr);
    EXPECT_FALSE(core.expose());
    // A failed frame must leave the request standing, or the window would stay blank until
    // something else asked for a redraw.
    EXPECT_TRUE(core.frame_due()) << "the frame is still owed";

    fail = false;
    EXPECT_EQ(core.draw_frame(window, handler), (std::vector<PixelRect>{{0, 0, 100, 50}}));
    EXPECT_EQ(handler.whole, 1);
    ASSERT_NE(core.back_buffer(), nullptr);
    EXPECT_EQ(cairo_surface_status(core.back_buffer()), CAIRO_STATUS_SUCCESS);
}

TEST(WindowCore, ABufferDroppedWhileTheHandlerPaintsIsNotPresented) {
    // The native window destroyed under a paint (a nested message loop inside the handler).
    for (const bool first : {true, false}) {
        SCOPED_TRACE(first ? "whole frame" : "changes");
        WindowCore core({.size = {100, 50}, .scale = 1.0});
        RecordingHandler handler;
        UnusedWindow window;
        // With a buffer already drawn, the next frame takes the on_draw_changes path; without one
        // it goes through on_draw.
        if (!first) core.draw_frame(window, handler);
        // Not empty on purpose: the empty result below must come from the dropped buffer, not from
        // a handler that reported nothing.
        handler.changes = {{0, 0, 10, 10}};
        handler.while_painting = [&] { core.drop_back_buffer(); };
        core.request_redraw();
        EXPECT_TRUE(core.draw_frame(window, handler).empty());
        EXPECT_EQ(core.back_buffer(), nullptr);
        EXPECT_FALSE(core.expose());
    }
}

TEST(WindowCore, AHiddenWindowOwesNoFrameUntilShown) {
    WindowCore core({.size = {100, 50}, .scale = 1.0});
    EXPECT_FALSE(core.set_visible(true)) << "visible already";
    ASSERT_TRUE(core.set_visible(false));
    // Hiding keeps the request; frame_due() also needs the window visible, so the frame waits
    // until it is shown.
    EXPECT_TRUE(core.redraw_requested());
    EXPECT_FALSE(core.frame_due());
    RecordingHandler handler;
    UnusedWindow window;
    ASSERT_TRUE(core.set_visible(true));
    EXPECT_TRUE(core.frame_due());
    core.draw_frame(window, handler);
    EXPECT_FALSE(core.frame_due());
    // No redraw is requested between hiding and showing here, so the frame due afterwards comes
    // from set_visible(true) itself.
    ASSERT_TRUE(core.set_visible(false));
    ASSERT_TRUE(core.set_visible(true));
    EXPECT_TRUE(core.frame_due()) << "showing asks for a frame";
}

}  // namespace
}  // namespace quorle::windowing
