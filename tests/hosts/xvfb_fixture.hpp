// The gtest fixture of window tests: one private Xvfb per suite (DISPLAY points at it while
// the suite runs), skipped with the reason when Xvfb is missing, and a parent window per test
// standing in for the host's editor frame, placed at kParentX, kParentY on the screen.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "hosts/outcome_deadline.hpp"
#include "hosts/x11_test_display.hpp"

namespace quorle::test {

class XvfbTest : public ::testing::Test {
protected:
    static constexpr int kParentX = 100;
    static constexpr int kParentY = 50;

    static void SetUpTestSuite() { server_ = XvfbServer::start(&why_); }
    static void TearDownTestSuite() { server_.reset(); }

    void SetUp() override {
        if (!server_) GTEST_SKIP() << "window tests need Xvfb: " << why_;
        parent_ = std::make_unique<X11ParentWindow>(1100, 800, kParentX, kParentY);
        ASSERT_TRUE(parent_->ok()) << "cannot open the parent window on " << server_->display_name();
        // The suite's tests share the server: each starts from its first keyboard focus (the
        // window under the pointer). A window of an earlier test that took the focus is gone,
        // and the focus it fell back to would swallow this test's keys.
        XSetInputFocus(parent_->display(), PointerRoot, RevertToPointerRoot, CurrentTime);
        XSync(parent_->display(), False);
    }
    void TearDown() override { parent_.reset(); }

    X11ParentWindow& parent() { return *parent_; }

    // Calls `step` every 5 ms until `done` or `ms` pass; the last answer of `done`.
    static bool pump_until(const std::function<void()>& step, const std::function<bool()>& done,
                           int ms = kOutcomeDeadlineMs) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            step();
            if (done()) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    // Screen coordinates of a point in the parent window.
    static std::string screen(int x, int y) {
        return std::to_string(kParentX + x) + " " + std::to_string(kParentY + y);
    }
    // Moves the pointer onto a point of the parent window, by way of another point: xdotool's
    // `mousemove --sync` waits for a motion, which a move onto the pointer's own spot never makes.
    static bool move_pointer(int x, int y) {
        return xdotool("mousemove --sync " + screen(x + 40, y + 300) + " mousemove --sync " + screen(x, y));
    }

    static inline std::unique_ptr<XvfbServer> server_;
    static inline std::string why_;
    std::unique_ptr<X11ParentWindow> parent_;
};

}  // namespace quorle::test
