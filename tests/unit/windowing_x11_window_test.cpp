// The X11 child window under a private Xvfb: placement and size, painting, pointer and key
// input driven by xdotool, pointer capture and its loss, cursor warp, resizes and moves,
// closing (also after the host destroyed its window) and reopening.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cmath>

#include "hosts/event_log.hpp"
#include "hosts/test_editor.hpp"
#include "hosts/xvfb_fixture.hpp"
#include "windowing_window_checks.hpp"

namespace quorle::test {
namespace {

using namespace quorle::windowing;

class WindowingWindowTest : public XvfbTest {
protected:
    // Opens the editor in the parent window and runs it until it has painted.
    void open(TestEditor& editor, double scale = 1.0) {
        if (scale != 1.0) {
            ASSERT_TRUE(editor.set_scale(scale));
        }
        ASSERT_TRUE(editor.open(parent().id()));
        ASSERT_TRUE(pump(editor, [&] { return editor.draws() > 0; }));
    }
    bool pump(TestEditor& editor, const std::function<bool()>& done, int ms = kOutcomeDeadlineMs) {
        return pump_until(
            [&] {
                editor.on_fd();
                editor.on_timer();
            },
            done, ms);
    }
    void settle(TestEditor& editor, int ms = 150) {
        pump(
            editor, [] { return false; }, ms);
    }
    bool xdo(const std::string& args) {
        if (!xdotool_installed()) return false;
        return xdotool(args);
    }
};

TEST_F(WindowingWindowTest, ChildAppearsAtTheRequestedSizeAndIsPainted) {
    struct Case {
        double scale;
        unsigned width, height;  // physical
    };
    for (const Case c : {Case{1.0, 900, 580}, Case{1.5, 1350, 870}}) {
        SCOPED_TRACE(c.scale);
        TestEditor editor;
        open(editor, c.scale);
        const auto kids = parent().children();
        ASSERT_EQ(kids.size(), 1u);
        EXPECT_EQ(kids[0], editor.window()->native_handle());
        expect_child_at_origin(parent(), kids[0], c.width, c.height);
        EXPECT_EQ(editor.window()->size(), (Size{900, 580}));
        // A corner and the far corner where it is on screen (the parent clips the larger, scaled
        // window). The editor's drawing reaches the server on its own connection: the test's
        // reads wait for it.
        const int right = std::min<int>(c.width, 1000) - 1, bottom = std::min<int>(c.height, 750) - 1;
        EXPECT_TRUE(pump(editor, [&] {
            return parent().pixel(kids[0], 5, 5) == TestEditor::kColour &&
                   parent().pixel(kids[0], right, bottom) == TestEditor::kColour;
        })) << "the whole window is painted";
        EXPECT_TRUE(events_of<Resized>(editor.events()).empty()) << "opening is not a resize";
    }
}

TEST_F(WindowingWindowTest, OpeningInAMissingParentFailsCleanly) {
    TestEditor editor;
    std::string error;
    auto w = Window::open_child(0x7ffffff0, {}, editor, &error);
    EXPECT_EQ(w, nullptr);
    EXPECT_EQ(error, "the parent window does not exist");
    EXPECT_EQ(Window::open_child(0, {}, editor, &error), nullptr);
}

TEST_F(WindowingWindowTest, ClicksArriveAtTheirCoordinatesWithTheirButton) {
    if (!xdotool_installed()) GTEST_SKIP() << "xdotool is not installed";
    struct Case {
        double scale;
        int x, y;  // physical, in the child
        int xbutton;
        MouseButton button;
    };
    const Case cases[] = {
        {1.0, 10, 20, 1, MouseButton::Left},
        {1.0, 899, 579, 3, MouseButton::Right},
        {1.0, 450, 300, 2, MouseButton::Middle},
        {1.5, 150, 300, 1, MouseButton::Left},  // logical (100, 200)
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " button " << c.xbutton << " scale " << c.scale);
        TestEditor editor;
        open(editor, c.scale);
        ASSERT_TRUE(xdo("mousemove --sync " + screen(c.x, c.y) + " click " + std::to_string(c.xbutton)));
        ASSERT_TRUE(pump(editor, [&] { return !events_of<ButtonReleased>(editor.events()).empty(); }));
        expect_one_click(editor.events(), c.button, {c.x / c.scale, c.y / c.scale});
        // The editor uses no keys: the click left the keyboard where it was.
        EXPECT_FALSE(editor.window()->has_focus());
        EXPECT_TRUE(events_of<FocusChanged>(editor.events()).empty());
    }
}

TEST_F(WindowingWindowTest, WheelGivesLinesWithTheirDirection) {
    if (!xdotool_installed()) GTEST_SKIP() << "xdotool is not installed";
    TestEditor editor;
    open(editor);
    ASSERT_TRUE(xdo("mousemove --sync " + screen(40, 50) + " click 4 click 5 click 5"));
    ASSERT_TRUE(pump(editor, [&] { return events_of<WheelScrolled>(editor.events()).size() == 3; }));
    const auto wheel = events_of<WheelScrolled>(editor.events());
    EXPECT_EQ(wheel[0].unit, ScrollUnit::Lines);
    EXPECT_EQ(wheel[0].dy, 1.0);
    EXPECT_EQ(wheel[1].dy, -1.0);
    EXPECT_EQ(wheel[2].position, (Point{40, 50}));
    EXPECT_TRUE(events_of<ButtonPressed>(editor.events()).empty()) << "wheel steps are not button presses";
}

TEST_F(WindowingWindowTest, ModifiersAreReadFromPointerEventsWhileTheHostKeepsTheKeyboard) {
    if (!xdotool_installed()) GTEST_SKIP() << "xdotool is not installed";
    TestEditor editor;
    open(editor);
    // The host's window has the keyboard: our window never sees the Shift key itself.
    XSetInputFocus(parent().display(), parent().id(), RevertToParent, CurrentTime);
    XSync(parent().display(), False);
    ASSERT_TRUE(xdo("mousemove --sync " + screen(30, 30) + " keydown shift click 1 keyup shift"));
    ASSERT_TRUE(pump(editor, [&] { return !events_of<ButtonReleased>(editor.events()).empty(); }));
    expect_one_shift_press(editor.events());
}

TEST_F(WindowingWindowTest, KeysGiveTextNamesAndShortcutCharactersWhileTheEditorTypes) {
    if (!xdotool_installed()) GTEST_SKIP() << "xdotool is not installed";
    TestEditor editor;
    open(editor);
    editor.window()->set_key_use(KeyUse{.typing = true});
    ASSERT_TRUE(pump(editor, [&] { return editor.window()->has_focus(); }));
    editor.clear_events();
    ASSERT_TRUE(xdo("key a shift+b Return ctrl+c space"));
    ASSERT_TRUE(pump(editor, [&] {
        const auto keys = keys_without_modifiers(editor.events());
        return !keys.empty() && keys.back().key == NamedKey::Space;
    }));
    const auto keys = keys_without_modifiers(editor.events());
    ASSERT_EQ(keys.size(), 5u);
    expect_a_shift_b_return_ctrl_c_space(keys);
    // Control was released again, and the window says so.
    EXPECT_FALSE(editor.window()->modifiers().control);
}

// The host keeps the keyboard until the editor uses keys; then the window takes the focus, gets
// the keys it uses and sends every other one on to the host's window, and gives the focus back
// when it uses none.
TEST_F(WindowingWindowTest, KeysTheEditorDoesNotUseGoToTheHost) {
    if (!xdotool_installed()) GTEST_SKIP() << "xdotool is not installed";
    TestEditor editor;
    open(editor);
    parent().take_focus();
    parent().take_keys();
    ASSERT_TRUE(xdo("mousemove --sync " + screen(60, 45) + " click 1 key space"));
    auto host_got = [&](const std::string& key) {
        std::vector<std::string> got;
        const bool seen = pump(editor, [&] {
            for (auto& k : parent().take_keys()) got.push_back(k);
            return std::find(got.begin(), got.end(), key) != got.end();
        });
        return seen;
    };
    EXPECT_TRUE(host_got("space")) << "after a click the host's Space still works";
    EXPECT_TRUE(parent().has_focus());
    EXPECT_TRUE(events_of<KeyPressed>(editor.events()).empty());

    struct Case {
        const char* what;
        KeyUse use;
        const char* key;  // as xdotool names it
        bool editor_gets;
        const char* host_gets;  // as the host's window names it, when it gets it
    };
    const KeyUse escape{.named = KeyUse::bit(NamedKey::Escape)};
    const KeyUse typing{.typing = true};
    const Case cases[] = {
        {"Escape, used", escape, "Escape", true, nullptr},
        {"Space, not used", escape, "space", false, "space"},
        {"a letter, not used", escape, "s", false, "s"},
        {"a letter, typed", typing, "s", true, nullptr},
        {"Ctrl+C, the field's copy", typing, "ctrl+c", true, nullptr},
        {"Ctrl+S, the host's save", typing, "ctrl+s", false, "ctrl+s"},
        {"an Alt combination", typing, "alt+x", false, "alt+x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        editor.window()->set_key_use(c.use);
        ASSERT_TRUE(pump(editor, [&] { return editor.window()->has_focus(); })) << "the editor takes the focus";
        editor.clear_events();
        parent().take_keys();
        // A key the editor always gets after it, so that one that must not arrive has had its turn.
        ASSERT_TRUE(xdo(std::string("key ") + c.key + " Escape"));
        ASSERT_TRUE(pump(editor, [&] {
            const auto keys = keys_without_modifiers(editor.events());
            return !keys.empty() && keys.back().key == NamedKey::Escape;
        }));
        const auto keys = keys_without_modifiers(editor.events());
        EXPECT_EQ(keys.size(), c.editor_gets ? 2u : 1u);
        if (c.host_gets) {
            EXPECT_TRUE(host_got(c.host_gets));
        } else {
            const auto got = parent().take_keys();
            EXPECT_EQ(std::count_if(got.begin(), got.end(),
                                    [](const std::string& k) { return k.find("_") == std::string::npos; }),
                      0)
                << "the host gets no key but modifiers";
        }
    }

    // Nothing used: the focus goes back to the host's window, and so do the keys.
    editor.window()->set_key_use({});
    ASSERT_TRUE(pump(editor, [&] { return !editor.window()->has_focus(); }));
    EXPECT_TRUE(parent().has_focus());
    editor.clear_events();
    ASSERT_TRUE(xdo("key Escape"));
    EXPECT_TRUE(host_got("Escape"));
    EXPECT_TRUE(keys_without_modifiers(editor.events()).empty());
}

TEST_F(WindowingWindowTest, AHeldButtonCapturesThePointerOutsideTheWindow) {
    if (!xdotool_installed()) GTEST_SKIP() << "xdotool is not installed";
    TestEditor editor;
    open(editor);
    ASSERT_TRUE(xdo("mousemove --sync " + screen(800, 500) + " mousedown 1"));
    ASSERT_TRUE(pump(editor, [&] { return !events_of<ButtonPressed>(editor.events()).empty(); }));
    // Beyond the child's right and bottom edges, still over the parent.
    ASSERT_TRUE(xdo("mousemove --sync " + screen(1000, 700)));
    ASSERT_TRUE(pump(editor, [&] {
        const auto m = last_of<CursorMoved>(editor.events());
        return m && m->position == Point{1000, 700};
    }));
    EXPECT_TRUE(events_of<CursorLeft>(editor.events()).empty()) << "no leave while captured";
    ASSERT_TRUE(xdo("mouseup 1"));
    ASSERT_TRUE(pump(editor, [&] { return !events_of<ButtonReleased>(editor.events()).empty(); }));
    expect_one_left_release(editor.events(), false, Point{1000, 700});
}

// A capture lost while the button is held gives one release marked capture_lost: at once when
// the window knows (it hid itself), else at the latest when the button goes up elsewhere (the
// host hid its window, which ends the grab without telling us).
TEST_F(WindowingWindowTest, LosingTheCaptureDeliversOneRelease) {
    if (!xdotool_installed()) GTEST_SKIP() << "xdotool is not installed";
    enum class Loss { HiddenByEditor, ParentUnmappedByHost };
    int x = 200;
    for (const Loss loss : {Loss::HiddenByEditor, Loss::ParentUnmappedByHost}) {
        SCOPED_TRACE(loss == Loss::HiddenByEditor ? "hidden by the editor" : "parent unmapped by the host");
        TestEditor editor;
        open(editor);
        x += 50;  // a new place each time: xdotool's --sync waits for the pointer to move
        ASSERT_TRUE(xdo("mousemove --sync " + screen(x, 200) + " mousedown 1"));
        ASSERT_TRUE(pump(editor, [&] { return !events_of<ButtonPressed>(editor.events()).empty(); }));
        if (loss == Loss::HiddenByEditor) {
            editor.set_visible(false);
            EXPECT_EQ(events_of<ButtonReleased>(editor.events()).size(), 1u) << "delivered at once";
        } else {
            XUnmapWindow(parent().display(), parent().id());
            XSync(parent().display(), False);
            settle(editor, 50);
        }
        ASSERT_TRUE(xdo("mouseup 1"));
        ASSERT_TRUE(pump(editor, [&] { return !events_of<ButtonReleased>(editor.events()).empty(); }));
        settle(editor);
        expect_one_left_release(editor.events(), true);
        XMapWindow(parent().display(), parent().id());
        XSync(parent().display(), False);
    }
}

TEST_F(WindowingWindowTest, WarpMovesThePointerOnTheScreen) {
    TestEditor editor;
    open(editor);
    auto* w = editor.window();
    w->warp_cursor({kParentX + 300, kParentY + 200});
    ASSERT_TRUE(pump(editor, [&] {
        const auto m = last_of<CursorMoved>(editor.events());
        return m && m->position == Point{300, 200};
    }));
    EXPECT_EQ(w->cursor_screen_position(), (ScreenPoint{kParentX + 300, kParentY + 200}));
    w->hide_cursor();
    w->hide_cursor();
    EXPECT_TRUE(w->cursor_hidden());
    w->show_cursor();
    EXPECT_FALSE(w->cursor_hidden()) << "one show undoes any number of hides";
    for (auto icon : {CursorIcon::Pointer, CursorIcon::Text, CursorIcon::ResizeVertical, CursorIcon::Default}) {
        w->set_cursor(icon);
    }
    settle(editor, 50);
    EXPECT_TRUE(parent().geometry(w->native_handle())) << "cursor calls leave the window alive";
}

TEST_F(WindowingWindowTest, ResizesAreReportedAndMovesAreNot) {
    TestEditor editor;
    open(editor);
    const auto id = editor.window()->native_handle();
    const int draws = editor.draws();
    // The host moves the window about, ending at (0, 0): nothing to report, nothing to redraw.
    XMoveWindow(parent().display(), id, 30, 40);
    XSync(parent().display(), False);
    settle(editor);
    XMoveWindow(parent().display(), id, 0, 0);
    XSync(parent().display(), False);
    settle(editor);
    EXPECT_TRUE(events_of<Resized>(editor.events()).empty());
    EXPECT_EQ(editor.draws(), draws);

    // The host resizes the window itself.
    XResizeWindow(parent().display(), id, 1000, 600);
    XSync(parent().display(), False);
    ASSERT_TRUE(pump(editor, [&] { return !events_of<Resized>(editor.events()).empty(); }));
    EXPECT_EQ(events_of<Resized>(editor.events()).back().size, (Size{1000, 600}));
    EXPECT_TRUE(pump(editor, [&] { return editor.draws() > draws; }));

    // The editor resizes at scale 1.25: physical size follows, the logical size is reported.
    editor.clear_events();
    ASSERT_TRUE(editor.set_scale(1.25));
    ASSERT_TRUE(editor.set_size({960, 640}));
    ASSERT_TRUE(pump(editor, [&] {
        const auto g = parent().geometry(id);
        return g && g->width == 1200 && g->height == 800;
    }));
    const auto r = events_of<Resized>(editor.events());
    ASSERT_FALSE(r.empty());
    EXPECT_EQ(r.back().size, (Size{960, 640}));
    EXPECT_EQ(editor.window()->size(), (Size{960, 640}));
}

// The server reports each of the window's own resizes later, perhaps after the scale changed
// again: such a report is no resize by the host, and the logical size stays.
TEST_F(WindowingWindowTest, ScaleChangesInARowKeepTheLogicalSize) {
    const std::vector<double> sequences[] = {{0.25, 4.0}, {4.0, 0.25, 1.5}, {2.0, 1.0, 2.0, 1.0}};
    for (const auto& scales : sequences) {
        SCOPED_TRACE(testing::Message() << scales.size() << " scales ending at " << scales.back());
        TestEditor editor;
        open(editor);
        const auto id = editor.window()->native_handle();
        editor.clear_events();
        // All asked for before the window hears from the server.
        for (double scale : scales) editor.window()->set_scale(scale);
        const auto width = static_cast<unsigned>(std::lround(900 * scales.back()));
        const auto height = static_cast<unsigned>(std::lround(580 * scales.back()));
        ASSERT_TRUE(pump(editor, [&] {
            const auto g = parent().geometry(id);
            return g && g->width == width && g->height == height;
        }));
        settle(editor);
        EXPECT_EQ(editor.window()->size(), (Size{900, 580}));
        EXPECT_TRUE(events_of<Resized>(editor.events()).empty());
        editor.close();
    }
}

TEST_F(WindowingWindowTest, PartialFramesCopyOnlyTheirRectanglesAndANewBufferIsPaintedWhole) {
    TestEditor editor;
    open(editor);
    const auto id = editor.window()->native_handle();
    // The next frame repaints the whole buffer red but reports two rectangles: only they change.
    editor.colour = 0xcc3333;
    editor.reported = std::vector<PixelRect>{{10, 10, 20, 20}, {100, 50, 5, 5}};
    const int draws = editor.draws();
    editor.window()->request_redraw();
    // The copies show once the X server has made them: wait for both rectangles, with a deadline.
    EXPECT_TRUE(pump(
        editor,
        [&] {
            return editor.partial_draws() > 0 && parent().pixel(id, 15, 15) == 0xcc3333u &&
                   parent().pixel(id, 104, 54) == 0xcc3333u;
        },
        5000))
        << "both rectangles reach the screen";
    EXPECT_EQ(editor.draws(), draws) << "a back buffer of the same size takes the partial path";
    EXPECT_EQ(parent().pixel(id, 5, 5), TestEditor::kColour) << "outside the rectangles the screen is not touched";
    EXPECT_EQ(parent().pixel(id, 105, 55), TestEditor::kColour);
    // Nothing reported: nothing copied.
    editor.colour = 0x33cc33;
    editor.reported = std::vector<PixelRect>{};
    editor.window()->request_redraw();
    ASSERT_TRUE(pump(editor, [&] { return editor.partial_draws() > 1; }));
    settle(editor, 50);
    EXPECT_EQ(parent().pixel(id, 15, 15), 0xcc3333u);
    // An expose shows the back buffer as it is.
    XClearArea(parent().display(), id, 0, 0, 0, 0, True);
    XSync(parent().display(), False);
    ASSERT_TRUE(pump(editor, [&] { return parent().pixel(id, 5, 5) == 0x33cc33u; }));
    // Another size is a new back buffer: painted whole through on_draw.
    ASSERT_TRUE(editor.set_size({960, 600}));
    ASSERT_TRUE(pump(editor, [&] { return editor.draws() > draws; }));
    EXPECT_EQ(editor.partial_draws(), 2);
}

// In a parent of a 32-bit visual (a compositing host's ARGB window) the child has that visual
// too; its pixels are not the back buffer's, so they are converted, opaque, whole frame or part.
TEST_F(WindowingWindowTest, AThirtyTwoBitParentGetsOpaqueConvertedPixels) {
    Display* d = parent().display();
    XVisualInfo info{};
    if (!XMatchVisualInfo(d, DefaultScreen(d), 32, TrueColor, &info)) GTEST_SKIP() << "no 32-bit visual on this server";
    XSetWindowAttributes a{};
    a.colormap = XCreateColormap(d, parent().id(), info.visual, AllocNone);
    a.border_pixel = 0;
    a.background_pixel = 0;
    const ::Window argb = XCreateWindow(d, parent().id(), 0, 0, 1000, 750, 0, 32, InputOutput, info.visual,
                                        CWColormap | CWBorderPixel | CWBackPixel, &a);
    XMapWindow(d, argb);
    XSync(d, False);
    // The whole 32-bit pixel, alpha included.
    const auto argb_pixel = [&](unsigned long window, int x, int y) -> std::optional<unsigned long> {
        XImage* image = XGetImage(d, window, x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image) return std::nullopt;
        const unsigned long p = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        return p;
    };
    {
        TestEditor editor;
        ASSERT_TRUE(editor.open(argb));
        ASSERT_TRUE(pump(editor, [&] { return editor.draws() > 0; }));
        const auto id = editor.window()->native_handle();
        XWindowAttributes child{};
        ASSERT_TRUE(XGetWindowAttributes(d, id, &child));
        EXPECT_EQ(child.depth, 32);
        EXPECT_TRUE(pump(editor, [&] { return argb_pixel(id, 5, 5) == (0xff000000ul | TestEditor::kColour); }))
            << "opaque, in the editor's colour";
        editor.colour = 0xcc3333;
        editor.reported = std::vector<PixelRect>{{10, 10, 20, 20}};
        editor.window()->request_redraw();
        ASSERT_TRUE(pump(editor, [&] { return editor.partial_draws() > 0; }));
        EXPECT_TRUE(pump(editor, [&] { return argb_pixel(id, 15, 15) == 0xffcc3333ul; })) << "a partial frame shows";
        editor.close();
    }
    XDestroyWindow(d, argb);
    XFreeColormap(d, a.colormap);
    XSync(d, False);
}

TEST_F(WindowingWindowTest, ClosesAndReopens) {
    TestEditor editor;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        open(editor);
        EXPECT_EQ(parent().children().size(), 1u);
        editor.close();
        EXPECT_FALSE(editor.is_open());
        XSync(parent().display(), False);
        EXPECT_TRUE(parent().children().empty());
    }
    EXPECT_EQ(editor.opens(), 3);
}

TEST_F(WindowingWindowTest, SurvivesTheHostDestroyingItsWindowFirst) {
    TestEditor editor;
    open(editor);
    parent().destroy();
    // Timer ticks and the close after it must not end the process through Xlib's error handler.
    editor.window()->request_redraw();
    settle(editor, 100);
    editor.close();
    EXPECT_FALSE(editor.is_open());
}

}  // namespace
}  // namespace quorle::test
