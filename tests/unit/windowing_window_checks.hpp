// Checks shared by the X11 and Win32 window tests: what a window reports for the same input,
// whichever platform delivered it (xdotool under Xvfb, SendInput under Wine).
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "hosts/event_log.hpp"
#include "windowing/events.hpp"

namespace quorle::test {

// The child sits at the parent's origin at its physical size and is shown.
template <class Parent, class Id>
void expect_child_at_origin(const Parent& parent, Id child, unsigned width, unsigned height) {
    const auto g = parent.geometry(child);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->width, width);
    EXPECT_EQ(g->height, height);
    EXPECT_EQ(g->x, 0);
    EXPECT_EQ(g->y, 0);
    EXPECT_TRUE(g->viewable);
}

// One press and one release, both of `button`, the press at the logical point `at`; no
// capture lost.
inline void expect_one_click(const std::vector<windowing::Event>& events, windowing::MouseButton button,
                             windowing::Point at) {
    const auto presses = events_of<windowing::ButtonPressed>(events);
    const auto releases = events_of<windowing::ButtonReleased>(events);
    ASSERT_EQ(presses.size(), 1u);
    ASSERT_EQ(releases.size(), 1u);
    EXPECT_EQ(presses[0].button, button);
    EXPECT_EQ(releases[0].button, button);
    EXPECT_FALSE(releases[0].capture_lost);
    EXPECT_DOUBLE_EQ(presses[0].position.x, at.x);
    EXPECT_DOUBLE_EQ(presses[0].position.y, at.y);
}

// The one press was made with Shift held and Control not, and the window told of the Shift
// before or with it.
inline void expect_one_shift_press(const std::vector<windowing::Event>& events) {
    const auto presses = events_of<windowing::ButtonPressed>(events);
    ASSERT_EQ(presses.size(), 1u);
    EXPECT_TRUE(presses[0].modifiers.shift);
    EXPECT_FALSE(presses[0].modifiers.control);
    const auto changes = events_of<windowing::ModifiersChanged>(events);
    ASSERT_FALSE(changes.empty());
    EXPECT_TRUE(changes.front().modifiers.shift);
}

// The keys pressed, the modifier keys themselves left out.
inline std::vector<windowing::KeyPressed> keys_without_modifiers(const std::vector<windowing::Event>& events) {
    std::vector<windowing::KeyPressed> keys;
    for (const auto& k : events_of<windowing::KeyPressed>(events)) {
        if (k.key != windowing::NamedKey::Shift && k.key != windowing::NamedKey::Control) keys.push_back(k);
    }
    return keys;
}

// The first five keys of `key a shift+b Return ctrl+c space`: text where a key types some,
// names where it has one, and the character a shortcut needs.
inline void expect_a_shift_b_return_ctrl_c_space(const std::vector<windowing::KeyPressed>& keys) {
    ASSERT_GE(keys.size(), 5u);
    EXPECT_EQ(keys[0].text, "a");
    EXPECT_EQ(keys[0].key, windowing::NamedKey::Unnamed);
    EXPECT_EQ(keys[1].text, "B");
    EXPECT_EQ(keys[1].character, "b");
    EXPECT_TRUE(keys[1].modifiers.shift);
    EXPECT_EQ(keys[2].key, windowing::NamedKey::Enter);
    EXPECT_EQ(keys[2].text, "");
    EXPECT_EQ(keys[3].character, "c");
    EXPECT_EQ(keys[3].text, "") << "Control+C types nothing";
    EXPECT_TRUE(keys[3].modifiers.control);
    EXPECT_EQ(keys[4].key, windowing::NamedKey::Space);
    EXPECT_EQ(keys[4].text, " ");
}

// One release of the left button, at `at` if given, and whether it says the capture was lost.
inline void expect_one_left_release(const std::vector<windowing::Event>& events, bool capture_lost,
                                    std::optional<windowing::Point> at = std::nullopt) {
    const auto r = events_of<windowing::ButtonReleased>(events);
    ASSERT_EQ(r.size(), 1u) << "one release, never two";
    EXPECT_EQ(r[0].capture_lost, capture_lost);
    EXPECT_EQ(r[0].button, windowing::MouseButton::Left);
    if (at) {
        EXPECT_EQ(r[0].position, *at);
    }
}

}  // namespace quorle::test
