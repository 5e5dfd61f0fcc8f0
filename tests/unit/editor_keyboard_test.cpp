// The on-screen keyboard: key geometry as tables, the press / glissando / release sequence of
// its update, the release of a held note whatever ends the press (a lost capture, leaving the
// window, the state dropped with the key down), and an offscreen render of lit keys.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "pallidor/src/widgets/keyboard.hpp"
#include "src/editor/page_body.hpp"
#include "src/editor/theme.hpp"
#include "tests/unit/editor_support.hpp"
#include "toolkit/toolkit.hpp"

namespace quorle::pallidor::widgets {
namespace {

namespace tk = quorle::toolkit;
namespace mouse = tk::mouse;

// A published message: 'p'ress or 'r'elease of a note.
using Msg = std::pair<char, int>;

TEST(KeyboardGeometryTest, AutomaticRangeFollowsTheWidth) {
    struct Case {
        float width;
        int lo, hi;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const Case& c : std::vector<Case>{{900, 24, 96},
                                           {400, 48, 72},
                                           {140, 60, 72},
                                           {20, 60, 72},
                                           {0, 60, 72},
                                           {nan, 60, 72},
                                           {1e12f, 0, 120},
                                           {2000, 0, 120}}) {
        const KeyboardGeometry g = keyboard_geometry({0, 0, c.width, 48}, std::nullopt);
        EXPECT_EQ(g.lo, c.lo) << c.width;
        EXPECT_EQ(g.hi, c.hi) << c.width;
    }
}

TEST(KeyboardGeometryTest, KeyWidthsOfTheEditorsRange) {
    struct Case {
        float width, ww;
        bool labels;
    };
    for (const Case& c : std::vector<Case>{{860, 20.0f, true}, {600, 600.0f / 43, false}, {1505, 35.0f, true}}) {
        const KeyboardGeometry g = keyboard_geometry({10, 5, c.width, 48}, NoteRange{24, 96});
        EXPECT_FLOAT_EQ(g.ww, c.ww) << c.width << " (43 white keys)";
        EXPECT_FLOAT_EQ(g.bw, 0.6f * c.ww);
        EXPECT_FLOAT_EQ(g.bh, 0.62f * 48);
        EXPECT_EQ(g.ww >= 15, c.labels);
    }
    // Lefts: C1 at x0, D1 one key on, C#1 centred on the C-D boundary, C2 seven keys on.
    const KeyboardGeometry g = keyboard_geometry({10, 5, 860, 48}, NoteRange{24, 96});
    EXPECT_FLOAT_EQ(g.left(24), 10);
    EXPECT_FLOAT_EQ(g.left(26), 30);
    EXPECT_FLOAT_EQ(g.left(25), 30 - 6);
    EXPECT_FLOAT_EQ(g.left(36), 150);
    EXPECT_FLOAT_EQ(g.left(96), 10 + 42 * 20);
}

TEST(KeyboardGeometryTest, KeyAtPrefersBlackKeysInTheirUpperPart) {
    // 24..96 over 860 x 48 at (10, 5): ww 20, bw 12, bh 29.76.
    const KeyboardGeometry g = keyboard_geometry({10, 5, 860, 48}, NoteRange{24, 96});
    struct Case {
        float x, y;
        std::optional<int> note;
    };
    for (const Case& c : std::vector<Case>{
             {30, 10, 25},               // upper part over C#1
             {30, 40, 26},               // same x below the black keys: D1
             {23, 10, 24},               // left of C#1's left edge (24): C1
             {24, 10, 25},               // C#1's left edge is inside
             {36, 10, 26},               // C#1's right edge (36) is outside
             {10, 5, 24},                // the top-left corner
             {869.9f, 52.9f, 96},        // just inside the bottom-right corner
             {870, 20, std::nullopt},    // the right edge
             {500, 53, std::nullopt},    // the bottom edge
             {9.9f, 20, std::nullopt},   // left of the keys
             {500, 4.9f, std::nullopt},  // above
             {30, 35, 26},               // just below y0 + bh (34.76): the white key
         }) {
        const auto k = key_at(g, {c.x, c.y});
        EXPECT_EQ(k ? std::optional<int>(*k) : std::nullopt, c.note) << c.x << ", " << c.y;
    }
    const KeyboardGeometry empty = keyboard_geometry({0, 0, 300, 48}, NoteRange{72, 60});
    EXPECT_FALSE(key_at(empty, {10, 10})) << "lo > hi has no keys";
}

TEST(KeyboardGeometryTest, KeySpanMovesItsEndsOffBlackKeys) {
    const KeyboardGeometry g = keyboard_geometry({0, 0, 860, 48}, NoteRange{24, 96});
    struct Case {
        int a, b;
        std::optional<std::pair<float, float>> span;
    };
    for (const Case& c : std::vector<Case>{
             {24, 35, std::pair{0.0f, 140.0f}},  // C1..B1: one octave of white keys
             {25, 27, std::pair{20.0f, 40.0f}},  // C#..D# becomes D..D: both ends moved
             {0, 200, std::pair{0.0f, 860.0f}},  // cut to the keyboard's range
             {60, 48, std::nullopt},             // reversed
             {100, 120, std::nullopt},           // above the range
             {25, 25, std::nullopt},             // a black key alone: D..C, empty
         }) {
        const auto s = key_span(g, c.a, c.b);
        ASSERT_EQ(s.has_value(), c.span.has_value()) << c.a << ".." << c.b;
        if (!s) continue;
        EXPECT_FLOAT_EQ(s->first, c.span->first) << c.a << ".." << c.b;
        EXPECT_FLOAT_EQ(s->second, c.span->second) << c.a << ".." << c.b;
    }
}

TEST(KeyboardGeometryTest, NoteNames) {
    EXPECT_EQ(note_name(60), "C4");
    EXPECT_EQ(note_name(24), "C1");
    EXPECT_EQ(note_name(47), "B2");
    EXPECT_EQ(note_name(61), "C#4");
    EXPECT_EQ(note_name(0), "C-1");
}

// Drives keyboard_update the way the toolkit does, recording what it publishes.
class KeyboardUpdateTest : public ::testing::Test {
protected:
    static constexpr tk::Rect kBounds{0, 100, 860, 48};  // 24..96, white keys 20 wide

    KeyboardUpdateTest() {
        kb.range = NoteRange{24, 96};
        kb.on_press = [](std::uint8_t n) { return Msg{'p', n}; };
        kb.on_release = [](std::uint8_t n) { return Msg{'r', n}; };
        kb.release_on_drop = [this](std::uint8_t n) { dropped.push_back(n); };
    }
    // Sends an event with the cursor at its last place; returns whether it was captured.
    bool send(const tk::Event& e) {
        tk::Shell<Msg> shell(messages);
        keyboard_update(kb, *state, e, kBounds, cursor, shell);
        redraws += shell.redraw_requested();
        return shell.is_event_captured();
    }
    void move(float x, float y) {
        cursor = tk::Cursor::at({x, y});
        send(mouse::CursorMoved{{x, y}});
    }
    bool press(mouse::Button b = mouse::Button::Left) { return send(mouse::ButtonPressed{b}); }
    bool release(mouse::Button b = mouse::Button::Left) { return send(mouse::ButtonReleased{b}); }
    // The x at the middle of white key `n`'s lower part.
    static float white_x(int n) { return keyboard_geometry(kBounds, NoteRange{24, 96}).left(n) + 10; }

    Keyboard<Msg> kb;
    std::unique_ptr<KeyboardState> state = std::make_unique<KeyboardState>();
    std::vector<Msg> messages;
    std::vector<int> dropped;
    tk::Cursor cursor;
    int redraws = 0;
};

TEST_F(KeyboardUpdateTest, AGlissandoReleasesEachKeyBeforeTheNext) {
    move(white_x(60), 140);
    EXPECT_TRUE(press());
    move(white_x(60) + 5, 140);  // same key: nothing
    move(white_x(62), 140);
    move(white_x(64), 140);
    EXPECT_TRUE(release());
    EXPECT_EQ(messages, (std::vector<Msg>{{'p', 60}, {'r', 60}, {'p', 62}, {'r', 62}, {'p', 64}, {'r', 64}}));
    messages.clear();
    move(white_x(65), 140);
    EXPECT_TRUE(messages.empty()) << "no glissando once the button is up";
    EXPECT_FALSE(release()) << "a release with no key down is not ours";
}

TEST_F(KeyboardUpdateTest, SlidingOffTheKeysEndsTheNoteAndTheLaterReleaseSendsNothing) {
    move(white_x(48), 140);
    press();
    move(white_x(48), 60);  // above the keyboard
    EXPECT_EQ(messages, (std::vector<Msg>{{'p', 48}, {'r', 48}}));
    move(white_x(50), 140);  // back on the keys, button still down
    EXPECT_FALSE(release());
    EXPECT_EQ(messages.size(), 2u) << "sliding back on starts nothing; the release sends nothing more";
}

TEST_F(KeyboardUpdateTest, OnlyTheLeftButtonPlaysAndPressesBesideTheKeysAreIgnored) {
    move(white_x(60), 140);
    EXPECT_FALSE(press(mouse::Button::Right));
    move(white_x(60), 90);
    EXPECT_FALSE(press());
    EXPECT_TRUE(messages.empty());
    cursor = tk::Cursor::unavailable();
    EXPECT_FALSE(press()) << "no position, no key";
    EXPECT_TRUE(messages.empty());
}

TEST_F(KeyboardUpdateTest, EveryWayAPressEndsReleasesItsNote) {
    // A lost pointer capture arrives as a left release without a move.
    move(white_x(60), 140);
    press();
    EXPECT_TRUE(release());
    // The pointer leaves the window with the button down (no grab: its release may never come).
    move(white_x(62), 140);
    press();
    send(mouse::CursorLeft{});
    cursor = tk::Cursor::unavailable();
    send(mouse::CursorMoved{{0, 0}});
    EXPECT_FALSE(release());
    EXPECT_EQ(messages, (std::vector<Msg>{{'p', 60}, {'r', 60}, {'p', 62}, {'r', 62}}));
    // A second press whose release we never saw ends the first note first.
    messages.clear();
    move(white_x(64), 140);
    press();
    cursor = tk::Cursor::at({white_x(67), 140});
    press();
    EXPECT_TRUE(release());
    EXPECT_EQ(messages, (std::vector<Msg>{{'p', 64}, {'r', 64}, {'p', 67}, {'r', 67}}));
}

TEST_F(KeyboardUpdateTest, MovesWithoutAPositionKeepTheHeldNote) {
    move(white_x(60), 140);
    press();
    cursor = tk::Cursor::unavailable();  // an overlay covers the keys
    send(mouse::CursorMoved{{0, 0}});
    EXPECT_EQ(messages, (std::vector<Msg>{{'p', 60}}));
    EXPECT_TRUE(state->pressed);
    EXPECT_FALSE(state->hovered);
    move(white_x(60), 140);
    release();
    EXPECT_EQ(messages, (std::vector<Msg>{{'p', 60}, {'r', 60}}));
}

TEST_F(KeyboardUpdateTest, ADroppedStateReleasesTheKeyItHolds) {
    move(white_x(60), 140);
    press();
    state.reset();  // the window closes with the key down
    EXPECT_EQ(dropped, std::vector<int>{60});

    state = std::make_unique<KeyboardState>();
    press();
    release();
    state.reset();
    EXPECT_EQ(dropped, std::vector<int>{60}) << "a released key is not released again";
}

TEST_F(KeyboardUpdateTest, HoverFollowsTheCursorWithRedrawsOnlyOnChange) {
    move(white_x(60), 140);
    EXPECT_TRUE(state->hovered);
    EXPECT_EQ(state->hovered_note, 60);
    const int after_first = redraws;
    move(white_x(60) + 3, 140);
    EXPECT_EQ(redraws, after_first);
    move(white_x(60), 60);
    EXPECT_FALSE(state->hovered);
    EXPECT_EQ(redraws, after_first + 1);
}

}  // namespace
}  // namespace quorle::pallidor::widgets

namespace quorle::editor {
namespace {

namespace tk = quorle::toolkit;
namespace pw = quorle::pallidor::widgets;
using testing::ProgramFixture;

TEST(ShellKeyboardTest, RangeHeldKeysAndCallbacksComeFromTheShell) {
    ProgramFixture f;
    QuorleGui s = f.make();
    struct Case {
        std::optional<std::pair<std::uint8_t, std::uint8_t>> shell;
        std::optional<pw::NoteRange> keyboard;
    };
    for (const Case& c : std::vector<Case>{{std::pair<std::uint8_t, std::uint8_t>{24, 96}, pw::NoteRange{24, 96}},
                                           {std::pair<std::uint8_t, std::uint8_t>{96, 24}, pw::NoteRange{24, 96}},
                                           {std::pair<std::uint8_t, std::uint8_t>{100, 200}, pw::NoteRange{100, 127}},
                                           {std::nullopt, std::nullopt}}) {
        s.shell.keyboard_range = c.shell;
        EXPECT_EQ(shell_keyboard(s.shell).range, c.keyboard);
    }
    s.shell.held[61] = true;
    const auto kb = shell_keyboard(s.shell);
    EXPECT_TRUE(kb.held[61]);
    EXPECT_EQ(kb.height, tk::Length::fixed(48));
    EXPECT_EQ(kb.accent, theme::ACCENT);
    EXPECT_TRUE(std::holds_alternative<pallidor::shell::shell_msg::NoteOn>(kb.on_press(60)));
    EXPECT_TRUE(std::holds_alternative<pallidor::shell::shell_msg::NoteOff>(kb.on_release(60)));
}

// The editor's keyboard widget, dropped from the tree with a key down, puts the note-off into
// the note queue itself.
TEST(ShellKeyboardTest, DroppingTheKeyboardWithAKeyDownQueuesItsNoteOff) {
    ProgramFixture f;
    QuorleGui s = f.make();
    auto element = pw::keyboard_element(shell_keyboard(s.shell));
    const tk::Node node(tk::Size{860, 48});
    {
        tk::Tree tree = tk::make_tree(element.widget());
        std::vector<ShellMessage> out;
        tk::Shell<ShellMessage> shell(out);
        const tk::Point at{10, 40};  // C1, lower part
        element->update(tree, tk::mouse::CursorMoved{at}, tk::Layout(node), tk::Cursor::at(at), shell, {});
        element->update(tree, tk::mouse::ButtonPressed{}, tk::Layout(node), tk::Cursor::at(at), shell, {});
        ASSERT_EQ(out.size(), 1u);
        for (const ShellMessage& m : out) pallidor::shell::shell_update(s.shell, m, 0);
    }
    std::lock_guard<std::mutex> lock(s.note_queue->lock);
    ASSERT_EQ(s.note_queue->list.size(), 2u);
    EXPECT_EQ(s.note_queue->list[0].kind, kestrune::channels::QueuedNote::NoteOn);
    EXPECT_EQ(s.note_queue->list[1].kind, kestrune::channels::QueuedNote::NoteOff);
    EXPECT_EQ(s.note_queue->list[1].key, 24);
}

// The keyboard at the bottom of the editor: natural keys light, a held key in the accent.
TEST(ShellKeyboardTest, RendersLitKeysAtBothScales) {
    ProgramFixture f;
    QuorleGui s = f.make();
    s.shell.held[60] = true;  // C4
    s.shell.held[61] = true;  // C#4
    for (const float scale : {1.0f, 1.75f}) {
        auto kb = pw::keyboard_element(shell_keyboard(s.shell));
        const tk::Image img = tk::render_offscreen(kb, {894, 48}, scale);
        img.write_png(::testing::TempDir() + "editor_keyboard_" + std::to_string(int(scale * 100)) + ".png");
        const pw::KeyboardGeometry g = pw::keyboard_geometry({0, 0, 894, 48}, pw::NoteRange{24, 96});
        auto at = [&](float x, float y) { return img.pixel(int(x * scale), int(y * scale)); };
        const tk::Color natural = at(g.left(62) + g.ww / 2, 40);
        EXPECT_GT(natural.r, 0.7f) << "an unlit natural key is light grey";
        const tk::Color held = at(g.left(60) + 4, 44);  // beside the C4 label
        EXPECT_NEAR(held.r, 1.0f, 0.12f);
        EXPECT_NEAR(held.g, 0.54f, 0.12f);
        const tk::Color sharp = at(g.left(63) + g.bw / 2, 12);
        EXPECT_LT(sharp.r, 0.25f) << "an unlit sharp is dark";
        const tk::Color held_sharp = at(g.left(61) + g.bw / 2, 20);
        EXPECT_GT(held_sharp.r, held_sharp.b + 0.3f) << "a held sharp is in the accent";
    }
}

}  // namespace
}  // namespace quorle::editor
