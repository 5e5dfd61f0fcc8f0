// The editor shell: the pending preset and its countdown, the status line's deadline, held
// keys from the note queue's mask and the on-screen keyboard's notes.
#include <gtest/gtest.h>

#include <memory>

#include "pallidor/src/shell/editor_shell.hpp"

// GCC 12 takes the string inside a browser message moved into the shell's message variant for
// uninitialised (a known false report on variants of strings).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace {

using namespace quorle::pallidor::shell;
using kestrune::channels::NoteQueue;
using kestrune::channels::QueuedNote;
using namespace std::chrono_literals;

class ShellUpdate : public ::testing::Test {
protected:
    std::shared_ptr<NoteQueue> queue = std::make_shared<NoteQueue>();
    EditorShell shell = shell_new(queue, all_factory_presets());
    ShellClock::time_point t0 = ShellClock::time_point{} + 1000s;

    ShellResult tick(std::uint8_t current, ShellClock::time_point now) {
        return shell_update(shell, shell_msg::Tick{}, current, now);
    }
    ShellResult browse(BrowserMessage m, std::uint8_t current) {
        return shell_update(shell, shell_msg::Browser{std::move(m)}, current, t0);
    }
};

TEST_F(ShellUpdate, NewShellStartsClosedAndEmpty) {
    EXPECT_EQ(shell.browser.presets.size(), 55u);
    EXPECT_EQ(shell.browser.presets.front(), 0);
    EXPECT_EQ(shell.browser.presets.back(), 51);
    EXPECT_FALSE(shell.browser.open);
    EXPECT_EQ(shell.pending_preset, kNoPreset);
    EXPECT_FALSE(shell.keyboard_range.has_value());
    EXPECT_FALSE(visible_status(shell).has_value());
    EXPECT_EQ(shell.keyboard_height, 48.0f);
}

TEST_F(ShellUpdate, ChosenPresetIsPendingAndStepsGoOnFromIt) {
    const ShellResult chose = browse(browser::Select{7}, 3);
    EXPECT_EQ(chose.code, 7);
    EXPECT_EQ(shell.pending_preset, 7);
    EXPECT_EQ(shell.pending_countdown, 30);
    // The host has not reported 7 yet: the step starts from 7 (Flutes), not from 3.
    EXPECT_EQ(browse(browser::Step{StepDirection::Forward}, 3).code, 8);
    EXPECT_EQ(shell.pending_preset, 8);

    EXPECT_EQ(browse(browser::Search{"x"}, 3).code, kNothingToDo);
    EXPECT_EQ(shell.pending_preset, 8);

    EXPECT_EQ(tick(8, t0).code, kRecomputeModified);  // the Preset parameter shows it
    EXPECT_EQ(shell.pending_preset, kNoPreset);
}

TEST_F(ShellUpdate, PendingPresetSurvivesThirtyTicksThenDrops) {
    browse(browser::Select{7}, 3);
    for (int i = 0; i < 30; ++i) {
        EXPECT_EQ(tick(3, t0).code, kRecomputeModified);
        EXPECT_EQ(shell.pending_preset, 7) << "tick " << i;
    }
    tick(3, t0);
    EXPECT_EQ(shell.pending_preset, kNoPreset);
}

TEST_F(ShellUpdate, OpeningFocusesTheSearchField) {
    const ShellResult r = browse(browser::Toggle{4}, 4);
    EXPECT_EQ(r.code, kNothingToDo);
    ASSERT_TRUE(r.focus.has_value());
    EXPECT_EQ(*r.focus, kSearchFieldId);
}

TEST_F(ShellUpdate, StatusLineHidesAtTheFirstTickAtOrAfterItsDeadline) {
    set_status(shell, "Copy failed", true, t0);
    ASSERT_TRUE(visible_status(shell).has_value());
    EXPECT_EQ(visible_status(shell)->first, "Copy failed");
    EXPECT_TRUE(visible_status(shell)->second);

    tick(0, t0 + 1499ms);
    EXPECT_TRUE(visible_status(shell).has_value());
    // Without ticks nothing expires, however late it is.
    EXPECT_TRUE(visible_status(shell).has_value());
    tick(0, t0 + 1500ms);
    EXPECT_FALSE(visible_status(shell).has_value());

    set_status(shell, "Pasted", false, t0 + 10s);
    EXPECT_FALSE(visible_status(shell)->second);
    tick(0, t0 + 20s);
    EXPECT_FALSE(visible_status(shell).has_value());
}

TEST_F(ShellUpdate, KeyboardNotesGoToTheQueueAndHeldKeysComeFromTheMask) {
    EXPECT_EQ(shell_update(shell, note_on_message(60), 0, t0).code, kNothingToDo);
    EXPECT_EQ(shell_update(shell, note_off_message(60), 0, t0).code, kNothingToDo);
    ASSERT_EQ(queue->list.size(), 2u);
    EXPECT_EQ(queue->list[0].kind, QueuedNote::NoteOn);
    EXPECT_EQ(queue->list[0].key, 60);
    EXPECT_FLOAT_EQ(queue->list[0].velocity, 0.7f);
    EXPECT_EQ(queue->list[1].kind, QueuedNote::NoteOff);
    EXPECT_EQ(queue->list[1].key, 60);

    // Held only once the audio side has played it and a tick took the snapshot.
    EXPECT_FALSE(shell.held[60]);
    queue->held.set(60);
    queue->held.set(100);
    EXPECT_FALSE(shell.held[60]);
    tick(0, t0);
    EXPECT_TRUE(shell.held[60]);
    EXPECT_TRUE(shell.held[100]);
    EXPECT_FALSE(shell.held[61]);
    queue->held.clear(60);
    tick(0, t0);
    EXPECT_FALSE(shell.held[60]);
}

TEST_F(ShellUpdate, WindowResizeGoesToTheWindowState) {
    shell_msg::WindowResized seen{};
    shell.update_window_state = [&](const shell_msg::WindowResized& m) { seen = m; };
    EXPECT_EQ(shell_update(shell, shell_msg::WindowResized{1000.0, 640.0, 1.25}, 0, t0).code, kNothingToDo);
    EXPECT_EQ(seen.width, 1000.0);
    EXPECT_EQ(seen.height, 640.0);
    EXPECT_EQ(seen.scale, 1.25);
}

}  // namespace
