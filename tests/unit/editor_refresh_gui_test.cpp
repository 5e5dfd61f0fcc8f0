// The editor object in a real window of this platform (X11 under a private Xvfb, Win32 under
// Wine), driven the way the host's loop drives it: a status line expires even when the audio side is idle, a window move is not a
// refresh, and a clipboard owner that never answers costs a paste at most about one second.
#include <gtest/gtest.h>

#include <chrono>

// The editor's headers before the platform's, whose macros (None, ...) would clash with them.
#include "src/editor/quorle_editor.hpp"
#include "tests/unit/editor_support.hpp"

#include "hosts/gui_test_fixture.hpp"
#include "hosts/silent_clipboard_owner.hpp"

namespace quorle::test {
namespace {

using Clock = std::chrono::steady_clock;
using editor::testing::ProgramFixture;

// How long a test watches for something that must not happen (ms).
constexpr int kNoChangeWindowMs = 200;
constexpr int kCopyX = 449, kPasteX = 477, kHeaderCentreY = 22;

class EditorRefreshTest : public PlatformGuiTest {
protected:
    void SetUp() override {
        PlatformGuiTest::SetUp();
        if (IsSkipped()) return;
        init_ = fixture_.init();
        editor_ = std::make_unique<editor::QuorleEditor>(init_, fixture_.gui);
        ASSERT_TRUE(editor_->open(parent().id()));
        // Input sent before the first frame may be lost.
        ASSERT_TRUE(
            pump_until([&] { editor_->on_timer(); }, [&] { return program() != nullptr && editor_painted(parent()); }))
            << "the editor paints";
    }
    void TearDown() override {
        editor_.reset();
        PlatformGuiTest::TearDown();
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
    ASSERT_FALSE(program()->preset_modified);
    // Changed behind the editor's back: only a refresh tick notices.
    fixture_.params->upper_drawbars[3].pos.set_normalized(1.0f);
    const auto kids = parent().children();
    ASSERT_EQ(kids.size(), 1u);
    parent().move_child(kids[0], 10, 10);
    parent().move_child(kids[0], 0, 0);
    sync_display(parent());
    // No tick is to come of the moves, so there is no outcome to wait for: the editor gets a
    // while to take the window's reports of them and (wrongly) refresh.
    pump_for(kNoChangeWindowMs);
    EXPECT_FALSE(program()->preset_modified) << "a move to (0, 0) delivered a tick";
    kestrune::channels::notify_gui(*init_.notify);
    EXPECT_TRUE(pump_until([&] { editor_->on_timer(); }, [&] { return program()->preset_modified; }));
}

TEST_F(EditorRefreshTest, ASilentClipboardOwnerFailsThePasteWithinAboutOneSecond) {
    SilentClipboardOwner owner;
    ASSERT_TRUE(owner.ok());
    const auto start = Clock::now();
    click(kPasteX, kHeaderCentreY);
    ASSERT_TRUE(
        pump_until([&] { editor_->on_timer(); }, [&] { return program()->shell.status.deadline.has_value(); }, 4000));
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
