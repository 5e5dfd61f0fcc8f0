// The Win32 child window under Wine and a private Xvfb: placement and size, painting, pointer
// and key input injected with SendInput, pointer capture and its loss, the cursor's display
// counter, warp and shapes, resizes and moves, its own frame timer, closing (also after the
// host destroyed its window) and reopening; the keyboard hook that takes keys before a host's
// accelerators while the editor has the focus.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cmath>

#include "hosts/event_log.hpp"
#include "hosts/test_editor.hpp"
#include "hosts/win32_display_fixture.hpp"
#include "windowing/win32_keyboard_hook.hpp"
#include "windowing_window_checks.hpp"

namespace quorle::test {
namespace {

using namespace quorle::windowing;

HWND hwnd_of(std::uintptr_t id) { return reinterpret_cast<HWND>(id); }

// The thread's cursor display counter, unchanged by reading it.
int cursor_display_count() {
    ShowCursor(TRUE);
    return ShowCursor(FALSE);
}

class Win32WindowTest : public Win32DisplayTest {
protected:
    // Opens the editor in the parent window and runs its messages until it has painted.
    void open(TestEditor& editor, double scale = 1.0) {
        if (scale != 1.0) {
            ASSERT_TRUE(editor.set_scale(scale));
        }
        ASSERT_TRUE(editor.open(parent().id()));
        ASSERT_TRUE(pump([&] { return editor.draws() > 0; }));
    }
    // The window drives itself: the test only runs the thread's messages.
    static bool pump(const std::function<bool()>& done, int ms = kOutcomeDeadlineMs) {
        return pump_messages_until(done, ms);
    }
    // Runs the thread's messages until the window's frame timer has had `ticks` turns: what a
    // check that the window did nothing waits for.
    static bool frame_ticks_pass(int ticks = 2) { return pump_timer_ticks(ticks, kFrameTimerMs); }
    static constexpr unsigned kFrameTimerMs = 15;  // the window's own frame timer
    // Whether the pointer last entered `editor` and has not left it since.
    static bool pointer_inside(const TestEditor& editor) {
        for (auto it = editor.events().rbegin(); it != editor.events().rend(); ++it) {
            if (std::holds_alternative<CursorLeft>(*it)) return false;
            if (std::holds_alternative<CursorEntered>(*it)) return true;
        }
        return false;
    }
    // Waits until `editor` saw the pointer at the logical point (x, y).
    static bool pointer_seen_at(const TestEditor& editor, Point at) {
        return pump([&] {
            const auto m = last_of<CursorMoved>(editor.events());
            return m && m->position == at;
        });
    }
    // Screen coordinates of a physical point of the child (placed at the parent's origin).
    static std::string at(int x, int y) { return screen(x, y); }
    static HWND child(TestEditor& editor) { return hwnd_of(editor.window()->native_handle()); }
};

TEST_F(Win32WindowTest, ChildAppearsAtTheRequestedSizeAndIsPainted) {
    struct Case {
        double scale;
        unsigned width, height;  // physical
    };
    for (const Case c : {Case{1.0, 900, 580}, Case{1.75, 1575, 1015}}) {
        SCOPED_TRACE(c.scale);
        TestEditor editor;
        open(editor, c.scale);
        const auto kids = parent().children();
        ASSERT_EQ(kids.size(), 1u);
        EXPECT_EQ(kids[0], editor.window()->native_handle());
        EXPECT_EQ(GetParent(child(editor)), hwnd_of(parent().id()));
        EXPECT_TRUE(GetWindowLongPtrW(child(editor), GWL_STYLE) & WS_CHILD);
        expect_child_at_origin(parent(), kids[0], c.width, c.height);
        EXPECT_EQ(editor.window()->size(), (Size{900, 580}));
        EXPECT_EQ(editor.window()->fd(), -1) << "no descriptor: the window runs on the host's messages";
        EXPECT_TRUE(pump([&] { return parent().pixel(kids[0], 5, 5) == TestEditor::kColour; }));
        // The far corner where it is on screen (the parent clips the larger, scaled window).
        EXPECT_EQ(parent().pixel(kids[0], std::min<int>(c.width, 1100) - 1, std::min<int>(c.height, 800) - 1),
                  TestEditor::kColour);
        const int area = 200 * 100;
        EXPECT_EQ(parent().count_pixels(kids[0], 300, 200, 200, 100,
                                        [](std::uint32_t p) { return p == TestEditor::kColour; }),
                  area);
        EXPECT_TRUE(events_of<Resized>(editor.events()).empty()) << "opening is not a resize";
    }
}

TEST_F(Win32WindowTest, OpeningInAMissingParentFailsCleanly) {
    TestEditor editor;
    // A window handle that was valid once.
    Win32ParentWindow gone(10, 10);
    const auto stale = gone.id();
    gone.destroy();
    std::string error;
    EXPECT_EQ(Window::open_child(stale, {}, editor, &error), nullptr);
    EXPECT_EQ(error, "the parent window does not exist");
    EXPECT_EQ(Window::open_child(0x7ffffff0, {}, editor, &error), nullptr);
    EXPECT_EQ(error, "the parent window does not exist");
    EXPECT_EQ(Window::open_child(0, {}, editor, &error), nullptr);
    EXPECT_EQ(error, "no parent window");
    EXPECT_TRUE(parent().children().empty());
}

TEST_F(Win32WindowTest, TheWindowRunsItsOwnFramesAndAnOuterTimerIsHarmless) {
    TestEditor editor;
    open(editor);
    // Only the thread's messages run: the window's timer makes frames (about every 15 ms).
    const int frames = editor.frames();
    EXPECT_TRUE(pump([&] { return editor.frames() - frames >= 5; }));
    // A host that drives the editor as on Linux too: the same work, nothing breaks.
    const int before = editor.frames();
    for (int i = 0; i < 20; ++i) {
        editor.window()->request_redraw();
        editor.on_timer();
        editor.on_fd();
        EXPECT_FALSE(editor.window()->redraw_requested()) << "drawn at once";
    }
    EXPECT_GE(editor.frames() - before, 20);
    EXPECT_TRUE(pump([&] { return parent().pixel(editor.window()->native_handle(), 5, 5) == TestEditor::kColour; }));
}

TEST_F(Win32WindowTest, ClicksArriveAtTheirLogicalCoordinatesWithTheirButton) {
    struct Case {
        double scale;
        int x, y;  // physical, in the child
        int xbutton;
        MouseButton button;
    };
    const Case cases[] = {
        {1.0, 10, 20, 1, MouseButton::Left},      {1.0, 899, 579, 3, MouseButton::Right},
        {1.0, 450, 300, 2, MouseButton::Middle},  {1.75, 175, 350, 1, MouseButton::Left},  // logical (100, 200)
        {1.75, 1000, 700, 3, MouseButton::Right},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " button " << c.xbutton << " scale " << c.scale);
        TestEditor editor;
        open(editor, c.scale);
        ASSERT_TRUE(xdotool("mousemove --sync " + at(c.x, c.y) + " click " + std::to_string(c.xbutton)));
        ASSERT_TRUE(pump([&] { return !events_of<ButtonReleased>(editor.events()).empty(); }));
        expect_one_click(editor.events(), c.button, {c.x / c.scale, c.y / c.scale});
        EXPECT_EQ(events_of<ButtonReleased>(editor.events()).at(0).position,
                  events_of<ButtonPressed>(editor.events()).at(0).position);
        // The editor uses no keys: the click left the keyboard where it was, and let the pointer
        // go again.
        EXPECT_FALSE(editor.window()->has_focus());
        EXPECT_NE(GetFocus(), child(editor));
        EXPECT_TRUE(events_of<FocusChanged>(editor.events()).empty());
        EXPECT_EQ(GetCapture(), nullptr);
    }
}

TEST_F(Win32WindowTest, WheelGivesLinesWithTheirDirection) {
    for (const double scale : {1.0, 1.75}) {
        SCOPED_TRACE(scale);
        TestEditor editor;
        open(editor, scale);
        // Wheel messages go to the focus window, which the host keeps: the window takes those
        // over it all the same.
        parent().take_focus();
        ASSERT_TRUE(pump([&] { return parent().has_focus(); }));
        ASSERT_TRUE(xdotool("mousemove --sync " + at(70, 70) + " click 1"));
        ASSERT_TRUE(xdotool("mousemove --sync " + at(70, 105) + " click 4 click 5 click 5 click 6 click 7"));
        ASSERT_TRUE(pump([&] { return events_of<WheelScrolled>(editor.events()).size() == 5; }));
        const auto wheel = events_of<WheelScrolled>(editor.events());
        EXPECT_EQ(wheel[0].unit, ScrollUnit::Lines);
        EXPECT_EQ(wheel[0].dy, 1.0) << "away from the user scrolls up";
        EXPECT_EQ(wheel[1].dy, -1.0);
        EXPECT_EQ(wheel[2].dx, 0.0);
        EXPECT_EQ(wheel[3].dx, -1.0);
        EXPECT_EQ(wheel[3].dy, 0.0);
        EXPECT_EQ(wheel[4].dx, 1.0);
        EXPECT_EQ(wheel[2].position, (Point{70 / scale, 105 / scale})) << "screen coordinates made the window's";
        EXPECT_EQ(events_of<ButtonPressed>(editor.events()).size(), 1u) << "wheel steps are not button presses";
    }
}

TEST_F(Win32WindowTest, ThePointerEntersAndLeaves) {
    TestEditor editor;
    open(editor);
    ASSERT_TRUE(xdotool("mousemove --sync " + at(950, 650)));  // over the parent, outside the child
    // A pointer that was over the child when it opened leaves it now: that leave is not this
    // test's.
    ASSERT_TRUE(pump([&] { return !pointer_inside(editor); }));
    editor.clear_events();
    ASSERT_TRUE(xdotool("mousemove --sync " + at(400, 300)));
    ASSERT_TRUE(pump([&] { return !events_of<CursorMoved>(editor.events()).empty(); }));
    ASSERT_FALSE(editor.events().empty());
    const auto entered = std::find_if(editor.events().begin(), editor.events().end(),
                                      [](const Event& e) { return std::holds_alternative<CursorEntered>(e); });
    ASSERT_NE(entered, editor.events().end());
    EXPECT_EQ(last_of<CursorMoved>(editor.events())->position, (Point{400, 300}));
    ASSERT_TRUE(xdotool("mousemove --sync " + at(950, 650)));
    ASSERT_TRUE(pump([&] { return !events_of<CursorLeft>(editor.events()).empty(); }));
    EXPECT_EQ(events_of<CursorEntered>(editor.events()).size(), 1u);
    EXPECT_EQ(events_of<CursorLeft>(editor.events()).size(), 1u);
}

TEST_F(Win32WindowTest, ModifiersAreReadFromPointerMessagesWhileTheHostKeepsTheKeyboard) {
    TestEditor editor;
    open(editor);
    parent().take_focus();
    pump([&] { return GetFocus() == hwnd_of(parent().id()); }, 500);
    ASSERT_TRUE(xdotool("mousemove --sync " + at(30, 30) + " keydown shift click 1 keyup shift"));
    ASSERT_TRUE(pump([&] { return !events_of<ButtonReleased>(editor.events()).empty(); }));
    expect_one_shift_press(editor.events());

    // Keys held in a window of another thread never reach this thread's key state: a mouse
    // message's own key flags still say Ctrl is down.
    editor.clear_events();
    const auto kids = parent().children();
    ASSERT_EQ(kids.size(), 1u);
    const HWND child = hwnd_of(kids[0]);
    ASSERT_FALSE(GetKeyState(VK_CONTROL) & 0x8000);
    PostMessageW(child, WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, MAKELPARAM(40, 40));
    PostMessageW(child, WM_LBUTTONUP, MK_CONTROL, MAKELPARAM(40, 40));
    ASSERT_TRUE(pump([&] { return !events_of<ButtonReleased>(editor.events()).empty(); }));
    const auto held = events_of<ButtonPressed>(editor.events());
    ASSERT_EQ(held.size(), 1u);
    EXPECT_TRUE(held[0].modifiers.control);
    EXPECT_FALSE(held[0].modifiers.shift);
}

TEST_F(Win32WindowTest, KeysGiveTextNamesAndShortcutCharactersWhileTheEditorTypes) {
    TestEditor editor;
    open(editor);
    editor.window()->set_key_use({.typing = true, .named = KeyUse::bit(NamedKey::F5)});
    ASSERT_TRUE(pump([&] { return editor.window()->has_focus(); }));
    editor.clear_events();
    ASSERT_TRUE(xdotool("key a shift+b Return ctrl+c space Escape Left F5"));
    std::vector<KeyPressed> keys;
    ASSERT_TRUE(pump([&] {
        keys = keys_without_modifiers(editor.events());
        return keys.size() >= 8;
    }));
    ASSERT_EQ(keys.size(), 8u);
    expect_a_shift_b_return_ctrl_c_space(keys);
    EXPECT_EQ(keys[0].character, "a");
    EXPECT_EQ(keys[5].key, NamedKey::Escape);
    EXPECT_EQ(keys[6].key, NamedKey::ArrowLeft);
    EXPECT_EQ(keys[7].key, NamedKey::F5);
    for (std::size_t i = 5; i < 8; ++i) EXPECT_EQ(keys[i].text, "") << i;
    // Every key went up again, and the window says Control is no longer held.
    EXPECT_FALSE(editor.window()->modifiers().control);
    const auto releases = events_of<KeyReleased>(editor.events());
    EXPECT_TRUE(std::any_of(releases.begin(), releases.end(), [](const KeyReleased& r) { return r.character == "a"; }));
}

TEST_F(Win32WindowTest, TypedTextArrivesAsUtf8SurrogatePairsIncluded) {
    TestEditor editor;
    open(editor);
    editor.window()->set_key_use({.typing = true});
    ASSERT_TRUE(pump([&] { return editor.window()->has_focus(); }));
    editor.clear_events();
    // Latin, a three-byte character and one outside the BMP (a UTF-16 surrogate pair).
    const std::string text = "\xc3\xa4\xe2\x82\xac\xf0\x9d\x84\x9e!";  // ä € 𝄞 !
    ASSERT_TRUE(type_text(text));
    std::string typed;
    ASSERT_TRUE(pump([&] {
        typed.clear();
        for (const auto& k : events_of<KeyPressed>(editor.events())) typed += k.text;
        return typed.size() >= text.size();
    }));
    EXPECT_EQ(typed, text);
    EXPECT_EQ(events_of<KeyPressed>(editor.events()).size(), 4u) << "one event per character, none for half a pair";
}

TEST_F(Win32WindowTest, AHeldButtonCapturesThePointerOutsideTheWindow) {
    struct Case {
        double scale;
        bridge::core::EditorSize size;  // small enough at this scale to leave room beside it
    };
    for (const Case c : {Case{1.0, {900, 580}}, Case{1.75, {500, 380}}}) {
        SCOPED_TRACE(c.scale);
        TestEditor editor(c.size, c.size);
        open(editor, c.scale);
        const auto logical = [&](int x, int y) { return Point{x / c.scale, y / c.scale}; };
        ASSERT_TRUE(xdotool("mousemove --sync " + at(800, 500) + " mousedown 1"));
        ASSERT_TRUE(pump([&] { return !events_of<ButtonPressed>(editor.events()).empty(); }));
        EXPECT_EQ(GetCapture(), child(editor));
        // Beyond the child's right and bottom edges, still over the parent.
        ASSERT_TRUE(xdotool("mousemove --sync " + at(1000, 700)));
        ASSERT_TRUE(pump([&] {
            const auto m = last_of<CursorMoved>(editor.events());
            return m && m->position == logical(1000, 700);
        }));
        // And above and left of it: negative coordinates.
        ASSERT_TRUE(xdotool("mousemove --sync " + std::to_string(kParentX - 21) + " " + std::to_string(kParentY - 14)));
        ASSERT_TRUE(pump([&] {
            const auto m = last_of<CursorMoved>(editor.events());
            return m && m->position == logical(-21, -14);
        }));
        EXPECT_TRUE(events_of<CursorLeft>(editor.events()).empty()) << "no leave while captured";
        ASSERT_TRUE(xdotool("mousemove --sync " + at(1000, 700) + " mouseup 1"));
        ASSERT_TRUE(pump([&] { return !events_of<ButtonReleased>(editor.events()).empty(); }));
        expect_one_left_release(editor.events(), false, logical(1000, 700));
        EXPECT_EQ(GetCapture(), nullptr);
        EXPECT_TRUE(pump([&] { return !events_of<CursorLeft>(editor.events()).empty(); }))
            << "released outside: the pointer has left";
    }
}

TEST_F(Win32WindowTest, ScaledPointerPositionsAreLogical) {
    TestEditor editor;
    open(editor, 1.75);
    ASSERT_TRUE(
        xdotool("mousemove --sync " + at(350, 175) + " mousedown 1 mousemove --sync " + at(700, 525) + " mouseup 1"));
    ASSERT_TRUE(pump([&] { return !events_of<ButtonReleased>(editor.events()).empty(); }));
    EXPECT_EQ(events_of<ButtonPressed>(editor.events()).at(0).position, (Point{200, 100}));
    EXPECT_EQ(events_of<ButtonReleased>(editor.events()).at(0).position, (Point{400, 300}));
    EXPECT_EQ(last_of<CursorMoved>(editor.events())->position, (Point{400, 300}));
}

// A capture lost while the button is held gives one release marked capture_lost, at once, and
// the real release later is not reported again.
TEST_F(Win32WindowTest, LosingTheCaptureDeliversOneRelease) {
    enum class Loss { HiddenByEditor, TakenByTheHost, ParentDestroyed };
    int x = 200;
    for (const Loss loss : {Loss::HiddenByEditor, Loss::TakenByTheHost, Loss::ParentDestroyed}) {
        SCOPED_TRACE(static_cast<int>(loss));
        if (!parent().ok()) parent_ = std::make_unique<Win32ParentWindow>(1100, 800, kParentX, kParentY);
        TestEditor editor;
        open(editor);
        x += 50;
        ASSERT_TRUE(xdotool("mousemove --sync " + at(x, 200) + " mousedown 1"));
        ASSERT_TRUE(pump([&] { return !events_of<ButtonPressed>(editor.events()).empty(); }));
        switch (loss) {
            case Loss::HiddenByEditor:
                editor.set_visible(false);
                break;
            case Loss::TakenByTheHost:
                SetCapture(hwnd_of(parent().id()));
                break;
            case Loss::ParentDestroyed:
                parent().destroy();
                break;
        }
        EXPECT_EQ(events_of<ButtonReleased>(editor.events()).size(), 1u) << "delivered at once";
        ASSERT_TRUE(xdotool("mouseup 1"));  // handled when it returns
        ReleaseCapture();
        expect_one_left_release(editor.events(), true);
        editor.close();
    }
}

TEST_F(Win32WindowTest, AnExplicitCaptureOutlivesTheButton) {
    TestEditor editor;
    open(editor);
    editor.on_event_hook = [](Window& w, const Event& e) {
        if (std::holds_alternative<ButtonPressed>(e)) w.capture_pointer();
    };
    ASSERT_TRUE(xdotool("mousemove --sync " + at(300, 300) + " click 1"));
    ASSERT_TRUE(pump([&] { return !events_of<ButtonReleased>(editor.events()).empty(); }));
    // The release has been handled; the move outside below proves the capture stayed after it.
    EXPECT_EQ(GetCapture(), child(editor)) << "the release kept the capture the editor asked for";
    ASSERT_TRUE(xdotool("mousemove --sync " + at(1050, 750)));
    ASSERT_TRUE(pump([&] {
        const auto m = last_of<CursorMoved>(editor.events());
        return m && m->position == Point{1050, 750};
    }));
    EXPECT_TRUE(events_of<CursorLeft>(editor.events()).empty());
    editor.on_event_hook = nullptr;
    editor.window()->release_pointer();
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_TRUE(pump([&] { return !events_of<CursorLeft>(editor.events()).empty(); }));
    EXPECT_FALSE(events_of<ButtonReleased>(editor.events()).at(0).capture_lost);
    EXPECT_EQ(events_of<ButtonReleased>(editor.events()).size(), 1u);
}

TEST_F(Win32WindowTest, WarpMovesThePointerAndTheCursorCounterStaysBalanced) {
    for (const double scale : {1.0, 1.75}) {
        SCOPED_TRACE(scale);
        const int before = cursor_display_count();
        TestEditor editor;
        open(editor, scale);
        auto* w = editor.window();
        w->warp_cursor({kParentX + 350, kParentY + 175});
        EXPECT_EQ(w->cursor_screen_position(), (ScreenPoint{kParentX + 350, kParentY + 175}));
        POINT p;
        ASSERT_TRUE(GetCursorPos(&p));
        EXPECT_EQ(p.x, kParentX + 350);
        EXPECT_EQ(p.y, kParentY + 175);
        ASSERT_TRUE(pump([&] {
            const auto m = last_of<CursorMoved>(editor.events());
            return m && m->position == Point{350 / scale, 175 / scale};
        }));

        w->hide_cursor();
        w->hide_cursor();
        EXPECT_TRUE(w->cursor_hidden());
        EXPECT_EQ(cursor_display_count(), before - 1) << "hides are not counted";
        CURSORINFO info{};
        info.cbSize = sizeof(info);
        ASSERT_TRUE(GetCursorInfo(&info));
        EXPECT_FALSE(info.flags & CURSOR_SHOWING);
        w->show_cursor();
        EXPECT_FALSE(w->cursor_hidden()) << "one show undoes any number of hides";
        EXPECT_EQ(cursor_display_count(), before);
        w->show_cursor();
        EXPECT_EQ(cursor_display_count(), before) << "a show without a hide changes nothing";
        // Closing with the cursor hidden shows it again.
        w->hide_cursor();
        editor.close();
        EXPECT_EQ(cursor_display_count(), before);
    }
}

TEST_F(Win32WindowTest, CursorShapesFollowThePointerOverTheWindow) {
    TestEditor editor;
    open(editor);
    ASSERT_TRUE(xdotool("mousemove --sync " + at(200, 200)));
    ASSERT_TRUE(pointer_seen_at(editor, {200, 200}));
    struct Case {
        CursorIcon icon;
        LPCSTR id;
    };
    for (const Case c : {Case{CursorIcon::Text, IDC_IBEAM}, Case{CursorIcon::ResizeVertical, IDC_SIZENS},
                         Case{CursorIcon::Pointer, IDC_HAND}, Case{CursorIcon::Default, IDC_ARROW}}) {
        editor.window()->set_cursor(c.icon);
        EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, c.id)) << static_cast<int>(c.icon);
    }
    // Moving over the window keeps the shape (WM_SETCURSOR answers with it).
    editor.window()->set_cursor(CursorIcon::Crosshair);
    ASSERT_TRUE(xdotool("mousemove --sync " + at(220, 230)));
    ASSERT_TRUE(pointer_seen_at(editor, {220, 230}));  // WM_SETCURSOR comes with the move
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_CROSS));
}

TEST_F(Win32WindowTest, ResizesAreReportedAndMovesAreNot) {
    TestEditor editor;
    open(editor);
    HWND w = child(editor);
    const int draws = editor.draws();
    // The host moves the window about, ending at (0, 0): nothing to report, nothing to redraw.
    SetWindowPos(w, nullptr, 30, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_TRUE(frame_ticks_pass());
    SetWindowPos(w, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_TRUE(frame_ticks_pass());
    EXPECT_TRUE(events_of<Resized>(editor.events()).empty());
    EXPECT_EQ(editor.draws(), draws);

    // The host resizes the window itself.
    SetWindowPos(w, nullptr, 0, 0, 1000, 600, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_TRUE(pump([&] { return !events_of<Resized>(editor.events()).empty(); }));
    EXPECT_EQ(events_of<Resized>(editor.events()).back().size, (Size{1000, 600}));
    EXPECT_TRUE(pump([&] { return editor.draws() > draws; }));
    EXPECT_TRUE(
        pump([&] { return parent().pixel(editor.window()->native_handle(), 999, 599) == TestEditor::kColour; }));

    // The editor resizes at scale 1.25: physical size follows, the logical size is reported.
    editor.clear_events();
    ASSERT_TRUE(editor.set_scale(1.25));
    ASSERT_TRUE(editor.set_size({960, 640}));
    ASSERT_TRUE(pump([&] {
        const auto g = parent().geometry(editor.window()->native_handle());
        return g && g->width == 1200 && g->height == 800;
    }));
    ASSERT_TRUE(pump([&] { return !events_of<Resized>(editor.events()).empty(); }));
    EXPECT_EQ(events_of<Resized>(editor.events()).back().size, (Size{960, 640}));
    EXPECT_EQ(editor.window()->size(), (Size{960, 640}));
}

TEST_F(Win32WindowTest, PartialFramesCopyOnlyTheirRectanglesAndPaintMessagesUseTheBackBuffer) {
    TestEditor editor;
    open(editor);
    const auto id = editor.window()->native_handle();
    ASSERT_TRUE(pump([&] { return parent().pixel(id, 5, 5) == TestEditor::kColour; }));
    // The next frame repaints the whole buffer red but reports two rectangles: only they change.
    editor.colour = 0xcc3333;
    editor.reported = std::vector<PixelRect>{{10, 10, 20, 20}, {100, 50, 5, 5}};
    const int draws = editor.draws();
    editor.window()->request_redraw();
    ASSERT_TRUE(pump([&] { return editor.partial_draws() > 0; }));
    EXPECT_EQ(editor.draws(), draws) << "a back buffer of the same size takes the partial path";
    // The screen shows a frame some time after it is drawn; the rectangles arrive together with
    // anything else the frame put there.
    EXPECT_TRUE(pump([&] {
        return parent().count_pixels(id, 10, 10, 20, 20, [](std::uint32_t p) { return p == 0xcc3333u; }) == 400;
    }));
    EXPECT_EQ(parent().pixel(id, 104, 54), 0xcc3333u);
    EXPECT_EQ(parent().pixel(id, 9, 9), TestEditor::kColour) << "outside the rectangles the screen is not touched";
    EXPECT_EQ(parent().pixel(id, 30, 30), TestEditor::kColour);
    EXPECT_EQ(parent().pixel(id, 105, 55), TestEditor::kColour);
    // Nothing reported: nothing copied. A later frame's rectangle reaching the screen shows that
    // this frame's copy, had there been one, would be there too.
    editor.colour = 0x33cc33;
    editor.reported = std::vector<PixelRect>{};
    editor.window()->request_redraw();
    ASSERT_TRUE(pump([&] { return editor.partial_draws() > 1; }));
    constexpr std::uint32_t kLater = 0x3333cc;
    editor.colour = kLater;
    editor.reported = std::vector<PixelRect>{{200, 200, 5, 5}};
    editor.window()->request_redraw();
    ASSERT_TRUE(pump([&] { return parent().pixel(id, 202, 202) == kLater; }));
    EXPECT_EQ(parent().pixel(id, 15, 15), 0xcc3333u);
    EXPECT_EQ(parent().pixel(id, 5, 5), TestEditor::kColour);
    // A paint message shows the back buffer as it is, without asking the editor to draw.
    const int partial = editor.partial_draws();
    RedrawWindow(hwnd_of(id), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    ASSERT_TRUE(pump([&] { return parent().pixel(id, 5, 5) == kLater; }));
    EXPECT_EQ(editor.partial_draws(), partial);
    EXPECT_EQ(editor.draws(), draws);
    EXPECT_FALSE(events_of<Exposed>(editor.events()).empty());
    // Another size is a new back buffer: painted whole through on_draw.
    ASSERT_TRUE(editor.set_size({960, 600}));
    ASSERT_TRUE(pump([&] { return editor.draws() > draws; }));
    EXPECT_EQ(editor.partial_draws(), partial);
}

TEST_F(Win32WindowTest, ClosesAndReopens) {
    TestEditor editor;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        open(editor, round == 1 ? 1.75 : 1.0);
        const HWND w = child(editor);
        EXPECT_EQ(parent().children().size(), 1u);
        editor.close();
        EXPECT_FALSE(editor.is_open());
        EXPECT_FALSE(IsWindow(w));
        EXPECT_TRUE(parent().children().empty());
        ASSERT_TRUE(frame_ticks_pass());  // no timer message may reach the closed window
    }
    EXPECT_EQ(editor.opens(), 3);
    // Two at once share the window class, which goes with the last window: a module unloaded
    // after its editors closed leaves no class behind.
    TestEditor a, b;
    open(a);
    open(b);
    EXPECT_EQ(parent().children().size(), 2u);
    wchar_t class_name[128] = {};
    ASSERT_GT(GetClassNameW(child(a), class_name, 128), 0);
    WNDCLASSEXW info{};
    info.cbSize = sizeof(info);
    a.close();
    EXPECT_TRUE(GetClassInfoExW(GetModuleHandleW(nullptr), class_name, &info));
    b.window()->request_redraw();
    const int draws = b.draws() + b.partial_draws();
    EXPECT_TRUE(pump([&] { return b.draws() + b.partial_draws() > draws; }));
    b.close();
    EXPECT_FALSE(GetClassInfoExW(GetModuleHandleW(nullptr), class_name, &info));
}

TEST_F(Win32WindowTest, SurvivesTheHostDestroyingItsWindowFirst) {
    TestEditor editor;
    open(editor);
    const HWND w = child(editor);
    parent().destroy();
    EXPECT_FALSE(IsWindow(w));
    EXPECT_EQ(editor.window()->native_handle(), 0u) << "the window knows it is gone";
    // Frames, calls from the editor and the close after it must all be harmless.
    editor.window()->request_redraw();
    editor.on_timer();
    editor.window()->set_size({1000, 700});
    editor.window()->set_cursor(CursorIcon::Text);
    editor.window()->hide_cursor();
    EXPECT_FALSE(editor.window()->write_clipboard("x").ok());
    ASSERT_TRUE(frame_ticks_pass());
    editor.close();
    EXPECT_FALSE(editor.is_open());
}

// A host's main window with an accelerator table, and the message loop such a host runs: every
// key it fetches goes through TranslateAccelerator first, and a key the table names never
// reaches the focused window unless something takes it before the loop.
class AcceleratorHost {
public:
    AcceleratorHost() {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = &AcceleratorHost::proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"QuorleTestAcceleratorHost";
        RegisterClassExW(&wc);
        window_ = CreateWindowExW(0, wc.lpszClassName, L"host", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance,
                                  nullptr);
        SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        // Plain A and Space, as hosts bind them (a tool, play/stop), Ctrl+S (save) and Alt+X.
        ACCEL keys[] = {{FVIRTKEY, 'A', kCommandA},
                        {FVIRTKEY, VK_SPACE, kCommandSpace},
                        {FVIRTKEY | FCONTROL, 'S', kCommandSave},
                        {FVIRTKEY | FALT, 'X', kCommandAltX}};
        table_ = CreateAcceleratorTableW(keys, 4);
    }
    ~AcceleratorHost() {
        if (table_) DestroyAcceleratorTable(table_);
        if (window_) DestroyWindow(window_);
        UnregisterClassW(L"QuorleTestAcceleratorHost", GetModuleHandleW(nullptr));
    }
    bool ok() const { return window_ && table_; }
    int commands() const { return commands_; }
    WORD last_command() const { return last_command_; }

    // The host's loop until `done` or the deadline.
    bool pump_until(const std::function<bool()>& done, int ms = kOutcomeDeadlineMs) {
        const DWORD deadline = GetTickCount() + static_cast<DWORD>(ms);
        for (;;) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                if (TranslateAcceleratorW(window_, table_, &msg)) continue;
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            if (done()) return true;
            const auto left = static_cast<LONG>(deadline - GetTickCount());
            if (left <= 0) return false;
            MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(std::min<LONG>(left, 5)), QS_ALLINPUT);
        }
    }

    static constexpr WORD kCommandA = 101;
    static constexpr WORD kCommandSpace = 102;
    static constexpr WORD kCommandSave = 103;
    static constexpr WORD kCommandAltX = 104;

private:
    static LRESULT CALLBACK proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
        auto* self = reinterpret_cast<AcceleratorHost*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (self && message == WM_COMMAND && HIWORD(wparam) == 1) {
            ++self->commands_;
            self->last_command_ = LOWORD(wparam);
        }
        return DefWindowProcW(hwnd, message, wparam, lparam);
    }
    HWND window_ = nullptr;
    HACCEL table_ = nullptr;
    int commands_ = 0;
    WORD last_command_ = 0;
};

// Typed text of the presses other than modifiers.
std::string typed_text(const std::vector<Event>& events) {
    std::string text;
    for (const auto& k : events_of<KeyPressed>(events)) text += k.text;
    return text;
}

TEST_F(Win32WindowTest, KeysReachTheFocusedEditorBeforeTheHostsAccelerators) {
    AcceleratorHost host;
    ASSERT_TRUE(host.ok());
    TestEditor editor;
    open(editor);
    const auto key = [&](WORD vk) { return press_key(vk) && release_key(vk); };

    // The host keeps the focus: its accelerators work, the editor sees nothing, no hook runs.
    parent().take_focus();
    ASSERT_TRUE(pump([&] { return !editor.window()->has_focus(); }));
    EXPECT_FALSE(keyboard_hook_installed());
    editor.clear_events();
    ASSERT_TRUE(key('A'));
    ASSERT_TRUE(host.pump_until([&] { return host.commands() == 1; }));
    EXPECT_EQ(typed_text(editor.events()), "");

    // A click alone leaves the focus with the host.
    ASSERT_TRUE(xdotool("mousemove --sync " + at(60, 45) + " click 1"));
    ASSERT_TRUE(key(VK_SPACE));
    ASSERT_TRUE(host.pump_until([&] { return host.commands() == 2; }));
    EXPECT_FALSE(editor.window()->has_focus());

    // The editor types: it takes the focus, the same keys are typed into it, and the host's
    // accelerators for them never fire.
    editor.window()->set_key_use({.typing = true});
    ASSERT_TRUE(pump([&] { return editor.window()->has_focus(); }));
    EXPECT_TRUE(keyboard_hook_installed());
    editor.clear_events();
    ASSERT_TRUE(key('A'));
    ASSERT_TRUE(key(VK_SPACE));
    ASSERT_TRUE(key(VK_LEFT));
    ASSERT_TRUE(host.pump_until([&] {
        const auto presses = events_of<KeyPressed>(editor.events());
        return !presses.empty() && presses.back().key == NamedKey::ArrowLeft;
    }));
    EXPECT_EQ(typed_text(editor.events()), "a ") << "each key's text once, none lost or doubled";
    const auto releases = events_of<KeyReleased>(editor.events());
    EXPECT_TRUE(std::any_of(releases.begin(), releases.end(), [](const KeyReleased& r) { return r.character == "a"; }));
    EXPECT_EQ(host.commands(), 2) << "no accelerator ran for a key the editor typed";

    // Shift is still read with the key.
    editor.clear_events();
    ASSERT_TRUE(press_key(VK_SHIFT) && key('B') && release_key(VK_SHIFT));
    ASSERT_TRUE(host.pump_until([&] { return typed_text(editor.events()) == "B"; }));

    // Keys the editor does not use pass the hook to the host's accelerators while it keeps the
    // focus: Ctrl+S as it types, an Alt combination always, Space when it only takes Escape.
    struct Case {
        const char* what;
        KeyUse use;
        std::vector<WORD> chord;
        WORD command;
    };
    const Case cases[] = {
        {"Ctrl+S while typing", {.typing = true}, {VK_CONTROL, 'S'}, AcceleratorHost::kCommandSave},
        {"Alt+X while typing", {.typing = true}, {VK_MENU, 'X'}, AcceleratorHost::kCommandAltX},
        {"Space while Escape is used",
         {.named = KeyUse::bit(NamedKey::Escape)},
         {VK_SPACE},
         AcceleratorHost::kCommandSpace},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        editor.window()->set_key_use(c.use);
        EXPECT_TRUE(editor.window()->has_focus());
        const int before = host.commands();
        editor.clear_events();
        for (const WORD vk : c.chord) ASSERT_TRUE(press_key(vk));
        for (auto vk = c.chord.rbegin(); vk != c.chord.rend(); ++vk) ASSERT_TRUE(release_key(*vk));
        ASSERT_TRUE(host.pump_until([&] { return host.commands() == before + 1; }));
        EXPECT_EQ(host.last_command(), c.command);
        EXPECT_EQ(typed_text(editor.events()), "");
    }

    // No keys used: the focus goes back to the host's window, the hook with it.
    editor.window()->set_key_use({});
    ASSERT_TRUE(host.pump_until([&] { return !editor.window()->has_focus(); }));
    EXPECT_TRUE(parent().has_focus());
    EXPECT_FALSE(keyboard_hook_installed());
    editor.clear_events();
    const int before = host.commands();
    ASSERT_TRUE(key('A'));
    ASSERT_TRUE(host.pump_until([&] { return host.commands() == before + 1; }));
    EXPECT_EQ(typed_text(editor.events()), "");
}

// A key typed now reaches `editor` (which has the focus) once.
void editor_keys_reach(TestEditor& editor) {
    editor.clear_events();
    ASSERT_TRUE(press_key('Q') && release_key('Q'));
    std::string text;
    ASSERT_TRUE(pump_messages_until([&] {
        text = typed_text(editor.events());
        return !text.empty();
    }));
    EXPECT_EQ(text, "q");
}

TEST_F(Win32WindowTest, TheKeyboardHookIsOnePerThreadAndGoesWithTheWindows) {
    // Closing the focused editor, or the host destroying its window under it, removes the hook.
    struct Case {
        const char* name;
        bool host_destroys_first;
    };
    for (const Case c : {Case{"editor closed", false}, Case{"host window destroyed", true}}) {
        SCOPED_TRACE(c.name);
        Win32ParentWindow frame(1000, 700);
        ASSERT_TRUE(frame.ok());
        TestEditor editor;
        ASSERT_TRUE(editor.open(frame.id()));
        ASSERT_TRUE(pump([&] { return editor.draws() > 0; }));
        editor.window()->take_focus();
        ASSERT_TRUE(pump([&] { return editor.window()->has_focus(); }));
        EXPECT_TRUE(keyboard_hook_installed());
        if (c.host_destroys_first) frame.destroy();
        editor.close();
        EXPECT_FALSE(keyboard_hook_installed());
    }

    // Two editors: the focus moving between them keeps one hook, which goes with the last one.
    TestEditor a, b;
    open(a);
    open(b);
    a.window()->take_focus();
    ASSERT_TRUE(pump([&] { return a.window()->has_focus(); }));
    b.window()->take_focus();
    ASSERT_TRUE(pump([&] { return b.window()->has_focus() && !a.window()->has_focus(); }));
    EXPECT_TRUE(keyboard_hook_installed());
    a.close();
    EXPECT_TRUE(keyboard_hook_installed()) << "the focused editor still needs it";
    b.window()->set_key_use({.typing = true});
    editor_keys_reach(b);
    b.close();
    EXPECT_FALSE(keyboard_hook_installed());
}

}  // namespace
}  // namespace quorle::test
