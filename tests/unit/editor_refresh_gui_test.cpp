// The editor object in a real window under a private Xvfb, driven the way the host's loop
// drives it: a status line expires even when the audio side is idle, a window move is not a
// refresh, and a clipboard owner that never answers costs a paste at most about one second.
#include <gtest/gtest.h>

#include <chrono>

// The editor's headers before Xlib's, whose macros (None, ...) would clash with them.
#include "src/editor/quorle_editor.hpp"
#include "tests/unit/editor_support.hpp"

#include <X11/Xlib.h>

#include "hosts/xvfb_fixture.hpp"

namespace quorle::test {
namespace {

using Clock = std::chrono::steady_clock;
using editor::testing::ProgramFixture;

constexpr int kCopyX = 449, kPasteX = 477, kHeaderCentreY = 22;

// Another X client that owns the CLIPBOARD and never answers a request.
class SilentOwner {
public:
    SilentOwner() {
        display_ = XOpenDisplay(nullptr);
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
        XSetSelectionOwner(display_, XInternAtom(display_, "CLIPBOARD", False), window_, CurrentTime);
        XSync(display_, False);
    }
    ~SilentOwner() {
        XDestroyWindow(display_, window_);
        XCloseDisplay(display_);
    }

private:
    Display* display_;
    ::Window window_;
};

class EditorRefreshTest : public XvfbTest {
protected:
    void SetUp() override {
        XvfbTest::SetUp();
        if (IsSkipped()) return;
        init_ = fixture_.init();
        editor_ = std::make_unique<editor::QuorleEditor>(init_, fixture_.gui);
        ASSERT_TRUE(editor_->open(parent().id()));
        ASSERT_TRUE(pump_until([&] { editor_->on_timer(); }, [&] { return program() != nullptr; }));
        pump_for(100);
    }
    void TearDown() override {
        editor_.reset();
        XvfbTest::TearDown();
    }
    const editor::QuorleGui* program() const { return editor_->program(); }
    void pump_for(int ms) {
        pump_until([&] { editor_->on_timer(); }, [] { return false; }, ms);
    }
    void click(int x, int y) { ASSERT_TRUE(xdotool("mousemove --sync " + screen(x, y) + " click 1")); }

    ProgramFixture fixture_;
    editor::EditorInit init_;
    std::unique_ptr<editor::QuorleEditor> editor_;
};

TEST_F(EditorRefreshTest, TheStatusLineExpiresInAnIdleHost) {
    click(kCopyX, kHeaderCentreY);
    ASSERT_TRUE(pump_until([&] { editor_->on_timer(); }, [&] { return program()->shell.status.deadline.has_value(); }));
    EXPECT_EQ(program()->shell.status.text, "Copied");
    // No audio and no parameter change raise the refresh flag from here on.
    EXPECT_TRUE(pump_until([&] { editor_->on_timer(); }, [&] { return !program()->shell.status.deadline; }, 2500))
        << "the frame timer keeps ticking while the line shows";
    EXPECT_FALSE(kestrune::channels::take_gui_notify(*init_.notify));
}

TEST_F(EditorRefreshTest, AWindowMoveIsNotARefresh) {
    pump_for(50);
    ASSERT_FALSE(program()->preset_modified);
    // Changed behind the editor's back: only a refresh tick notices.
    fixture_.params->upper_drawbars[3].pos.set_normalized(1.0f);
    const auto kids = parent().children();
    ASSERT_EQ(kids.size(), 1u);
    XMoveWindow(parent().display(), kids[0], 10, 10);
    XSync(parent().display(), False);
    pump_for(50);
    XMoveWindow(parent().display(), kids[0], 0, 0);
    XSync(parent().display(), False);
    pump_for(100);
    EXPECT_FALSE(program()->preset_modified) << "a move to (0, 0) delivered a tick";
    kestrune::channels::notify_gui(*init_.notify);
    EXPECT_TRUE(pump_until([&] { editor_->on_timer(); }, [&] { return program()->preset_modified; }));
}

TEST_F(EditorRefreshTest, ASilentClipboardOwnerFailsThePasteWithinAboutOneSecond) {
    SilentOwner owner;
    const auto start = Clock::now();
    click(kPasteX, kHeaderCentreY);
    ASSERT_TRUE(pump_until([&] { editor_->on_timer(); }, [&] { return program()->shell.status.deadline.has_value(); },
                           4000));
    const auto took = Clock::now() - start;
    EXPECT_LT(took, std::chrono::milliseconds(2500));
    EXPECT_EQ(program()->shell.status.text, "Paste failed");
    EXPECT_TRUE(program()->shell.status.is_error);
    ASSERT_TRUE(program()->mod_drag.notice);
    EXPECT_EQ(program()->mod_drag.notice->text.rfind("Paste failed: clipboard read failed: ", 0), 0u)
        << program()->mod_drag.notice->text;
    EXPECT_TRUE(fixture_.gui.calls.empty()) << "a failed paste changes nothing";
}

}  // namespace
}  // namespace quorle::test
