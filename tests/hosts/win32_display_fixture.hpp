// The gtest fixture of Windows window tests, the counterpart of xvfb_fixture.hpp: a parent
// window per test standing in for the host's editor frame, placed at kParentX, kParentY on the
// screen, skipped with the reason when Wine has no display. The display itself (a private Xvfb)
// comes from CTest (tests/windows/xvfb_start.sh).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "hosts/win32_test_display.hpp"

namespace quorle::test {

class Win32DisplayTest : public ::testing::Test {
protected:
    static constexpr int kParentX = 100;
    static constexpr int kParentY = 50;

    void SetUp() override {
        if (const auto why = win32_display_missing(); !why.empty())
            GTEST_SKIP() << "window tests need a display: " << why;
        parent_ = std::make_unique<Win32ParentWindow>(1100, 800, kParentX, kParentY);
        ASSERT_TRUE(parent_->ok()) << "cannot open the parent window";
    }
    void TearDown() override {
        parent_.reset();
        pump_pending_messages();
    }

    Win32ParentWindow& parent() { return *parent_; }

    // Runs the thread's messages, and `step` every pass, until `done` or `ms` pass.
    static bool pump_until(const std::function<void()>& step, const std::function<bool()>& done,
                           int ms = kOutcomeDeadlineMs) {
        return pump_messages_until(done, ms, step);
    }

    // Screen coordinates of a point in the parent window.
    static std::string screen(int x, int y) {
        return std::to_string(kParentX + x) + " " + std::to_string(kParentY + y);
    }
    // Moves the pointer onto a point of the parent window, by way of another point, so that
    // the window sees a move even when the pointer was there already.
    static bool move_pointer(int x, int y) {
        return xdotool("mousemove --sync " + screen(x + 40, y + 300) + " mousemove --sync " + screen(x, y));
    }

    std::unique_ptr<Win32ParentWindow> parent_;
};

}  // namespace quorle::test
