// The VST3 plug view through built bundles, on this platform's windows: "X11EmbedWindowID"
// parents under a private Xvfb with the frame's IRunLoop driving the editor, "HWND" parents
// under Wine with the editor's window driving itself. The window probe (the real front-end
// around the test editor) shows the mechanics of IPlugView, the run loop and content scale;
// Quorle itself gives a view exactly when it has an editor.
#include <gtest/gtest.h>

#include "bridge/core/editor.hpp"
#include "hosts/gui_test_fixture.hpp"
#include "hosts/test_editor.hpp"
#include "hosts/vst3_gui_host.hpp"
#include "quorle_test_paths.hpp"

namespace quorle::test {
namespace {

// Whether the frame's run loop drives the editor here (Linux), or its own window (Windows).
constexpr bool kRunLoop = bridge::core::kEditorNeedsHostRunLoop;
// Number of timers, and of event handlers, the frame should hold while one view is attached: 1
// where the frame's run loop drives the editor, 0 where its own window does. Comparing against it
// lets one assertion serve both platforms.
constexpr std::size_t kDriven = kRunLoop ? 1 : 0;

// Adds the window probe's module to the platform fixture. The module is loaded once for the suite,
// and the tests that use it create their own plug-in from it, so no view or size carries over
// between them.
class Vst3GuiTest : public PlatformGuiTest {
protected:
    // A static function hides the base's one instead of overriding it, so the base setup has to be
    // called by name, and it runs before the bundle is loaded.
    static void SetUpTestSuite() {
        PlatformGuiTest::SetUpTestSuite();
        std::string error;
        probe_ = Vst3Module::load(QUORLE_PROBE_VST3_BUNDLE_PATH, &error);
        ASSERT_NE(probe_, nullptr) << error;
    }
    // Undoes the setup in reverse order: the fixture's reference to the module goes first, then
    // what the base set up.
    static void TearDownTestSuite() {
        probe_.reset();
        PlatformGuiTest::TearDownTestSuite();
    }
    // Gives nothing unless the parent has exactly one child. An empty optional equals no colour,
    // so the tests can poll this while the window is still missing, and a stray second window
    // makes the poll fail instead of reading the wrong one.
    std::optional<std::uint32_t> child_pixel(int x, int y) {
        const auto kids = parent().children();
        if (kids.size() != 1) return std::nullopt;
        return parent().pixel(kids[0], x, y);
    }
    static inline std::shared_ptr<Vst3Module> probe_;
};

TEST_F(Vst3GuiTest, AttachesDrivenByTheFramesRunLoopAndDetaches) {
    auto plugin = probe_->create();
    ASSERT_NE(plugin, nullptr);
    Vst3EditorHost editor(*plugin);
    std::string error;
    ASSERT_TRUE(editor.open(parent().id(), std::nullopt, &error)) << error;
    const auto rect = editor.size();
    ASSERT_TRUE(rect);
    EXPECT_EQ(rect->getWidth(), 900);
    EXPECT_EQ(rect->getHeight(), 580);
    EXPECT_EQ(editor.frame().timers(), kDriven);
    // Where the editor's own window drives it, no timer is registered with the frame, so there is
    // no interval to compare.
    if (kRunLoop) {
        EXPECT_EQ(editor.frame().last_timer_ms, 15u);
    }
    EXPECT_EQ(editor.frame().handlers(), kDriven);
    // Painting happens only as the loop runs, so the colour is polled up to a deadline instead of
    // being read once after open.
    ASSERT_TRUE(
        editor.run_loop().run_until([&] { return child_pixel(5, 5) == TestEditor::kColour; }, kOutcomeDeadlineMs));
    // The click needs an outside tool. Without it only this step is left out, and the detach and
    // reopen checks below still run.
    if (xdotool_installed()) {
        ASSERT_TRUE(xdotool("mousemove --sync " + screen(140, 95) + " click 1"));
        // The click lands at (140, 95) but the pixel read is (5, 5), so the press has to reach the
        // editor and cause a repaint well away from the pointer.
        EXPECT_TRUE(editor.run_loop().run_until([&] { return child_pixel(5, 5) == TestEditor::kPressedColour; },
                                                kOutcomeDeadlineMs));
    }
    editor.close();
    // Both counts must return to 0. A timer or handler left registered would let the frame call
    // into a view that has been closed.
    EXPECT_EQ(editor.frame().timers(), 0u);
    EXPECT_EQ(editor.frame().handlers(), 0u);
    sync_display(parent());
    EXPECT_TRUE(parent().children().empty());
    // Reopening makes a new view and window.
    ASSERT_TRUE(editor.open(parent().id(), std::nullopt, &error)) << error;
    EXPECT_TRUE(
        editor.run_loop().run_until([&] { return child_pixel(5, 5) == TestEditor::kColour; }, kOutcomeDeadlineMs));
    editor.close();
}

TEST_F(Vst3GuiTest, ContentScaleAndSizeConstraints) {
    auto plugin = probe_->create();
    ASSERT_NE(plugin, nullptr);
    Vst3EditorHost editor(*plugin);
    std::string error;
    // The scale multiplies the unscaled 900 by 580: 900 * 1.25 = 1125 and 580 * 1.25 = 725.
    ASSERT_TRUE(editor.open(parent().id(), 1.25f, &error)) << error;
    auto rect = editor.size();
    ASSERT_TRUE(rect);
    EXPECT_EQ(rect->getWidth(), 1125);
    EXPECT_EQ(rect->getHeight(), 725);
    auto* view = editor.view();
    EXPECT_EQ(view->canResize(), Steinberg::kResultTrue);
    // The rectangle is both input and output: a size that is too small is accepted but rewritten.
    // Here 400 by 300 grows to 1125 by 725, so the scaled opening size is also the lower limit.
    Steinberg::ViewRect small(0, 0, 400, 300);
    EXPECT_EQ(view->checkSizeConstraint(&small), Steinberg::kResultTrue);
    EXPECT_EQ(small.getWidth(), 1125);
    EXPECT_EQ(small.getHeight(), 725);
    // Larger than the minimum in both directions, so it is taken as given. The ratios differ (1250
    // / 1125 is about 1.11, 800 / 725 about 1.10), which shows that the view is not held to a
    // fixed aspect ratio.
    Steinberg::ViewRect big(0, 0, 1250, 800);
    ASSERT_EQ(view->onSize(&big), Steinberg::kResultOk);
    rect = editor.size();
    EXPECT_EQ(rect->getWidth(), 1250);
    EXPECT_EQ(rect->getHeight(), 800);
    // The size the view reports changes at once, but the native window may follow later, so its
    // real geometry is polled separately.
    EXPECT_TRUE(editor.run_loop().run_until(
        [&] {
            const auto kids = parent().children();
            const auto g = kids.size() == 1 ? parent().geometry(kids[0]) : std::nullopt;
            return g && g->width == 1250 && g->height == 800;
        },
        kOutcomeDeadlineMs));
    // Asks for the other platform's window type, which this build must turn down.
    EXPECT_EQ(view->isPlatformTypeSupported(kRunLoop ? Steinberg::kPlatformTypeHWND
                                                     : Steinberg::kPlatformTypeX11EmbedWindowID),
              Steinberg::kResultFalse);
    editor.close();
}

// Without the frame's run loop the editor would never draw on Linux, so attached refuses it
// there; on Windows it needs none.
TEST_F(Vst3GuiTest, AFrameWithoutARunLoopIsRefusedOnlyWhereItsLoopDrivesTheEditor) {
    auto plugin = probe_->create();
    ASSERT_NE(plugin, nullptr);
    Vst3EditorHost editor(*plugin);
    // Has to be set before open, because attached is where a missing run loop is noticed.
    editor.frame().offer_run_loop = false;
    std::string error;
    const bool opened = editor.open(parent().id(), std::nullopt, &error);
    EXPECT_EQ(opened, !kRunLoop) << error;
    if (!opened) {
        // The error names the step that failed, so this shows that the view itself was created and
        // only attaching was refused.
        EXPECT_EQ(error, "attached");
        sync_display(parent());
        EXPECT_TRUE(parent().children().empty());
        return;
    }
    EXPECT_TRUE(
        editor.run_loop().run_until([&] { return child_pixel(5, 5) == TestEditor::kColour; }, kOutcomeDeadlineMs));
    editor.close();
}

// A second attached, a null or foreign parent, and removed while detached are refused and
// change nothing; the attached view keeps working.
TEST_F(Vst3GuiTest, RefusesASecondAttachAndBadParents) {
    auto plugin = probe_->create();
    ASSERT_NE(plugin, nullptr);
    Vst3EditorHost editor(*plugin);
    std::string error;
    ASSERT_TRUE(editor.open(parent().id(), std::nullopt, &error)) << error;
    auto* view = editor.view();
    // VST3 passes the window as a pointer-sized value, so the id itself is cast and nothing is
    // pointed to.
    auto* parent_handle = reinterpret_cast<void*>(parent().id());
    const auto own = Vst3EditorHost::platform_type();
    const auto foreign = kRunLoop ? Steinberg::kPlatformTypeHWND : Steinberg::kPlatformTypeX11EmbedWindowID;
    EXPECT_EQ(view->attached(parent_handle, own), Steinberg::kResultFalse) << "a second attached";
    ASSERT_TRUE(
        editor.run_loop().run_until([&] { return child_pixel(5, 5) == TestEditor::kColour; }, kOutcomeDeadlineMs));
    sync_display(parent());
    // The refused call must not have left a second window or, below, a second timer beside the
    // first.
    EXPECT_EQ(parent().children().size(), 1u);
    EXPECT_EQ(editor.frame().timers(), kDriven);

    // Detaches the view directly and keeps the object, so that the calls below reach a detached
    // view and the last attached can reuse it.
    ASSERT_EQ(view->removed(), Steinberg::kResultOk);
    EXPECT_EQ(view->removed(), Steinberg::kResultFalse) << "removed while detached";
    // Each of these four calls spoils one argument and keeps the other valid, so a refusal can be
    // put down to that argument alone.
    EXPECT_EQ(view->attached(nullptr, own), Steinberg::kResultFalse);
    EXPECT_EQ(view->attached(parent_handle, foreign), Steinberg::kResultFalse);
    EXPECT_EQ(view->attached(parent_handle, nullptr), Steinberg::kResultFalse);
    EXPECT_EQ(view->attached(reinterpret_cast<void*>(std::uintptr_t{0x3ffffff0}), own), Steinberg::kResultFalse)
        << "a parent that names no window";
    sync_display(parent());
    EXPECT_TRUE(parent().children().empty());
    EXPECT_EQ(editor.frame().timers(), 0u);
    ASSERT_EQ(view->attached(parent_handle, own), Steinberg::kResultOk) << "the view attaches again";
    EXPECT_TRUE(
        editor.run_loop().run_until([&] { return child_pixel(5, 5) == TestEditor::kColour; }, kOutcomeDeadlineMs));
    editor.close();
}

TEST_F(Vst3GuiTest, QuorleGivesAViewOnlyWithAnEditor) {
    std::string error;
    auto module = Vst3Module::load(QUORLE_VST3_BUNDLE_PATH, &error);
    ASSERT_NE(module, nullptr) << error;
    auto plugin = module->create();
    ASSERT_NE(plugin, nullptr);
    Vst3EditorHost editor(*plugin);
    if (!editor.has_editor()) GTEST_SKIP() << "Quorle has no editor yet";
    ASSERT_TRUE(editor.open(parent().id(), std::nullopt, &error)) << error;
    const auto rect = editor.size();
    ASSERT_TRUE(rect);
    EXPECT_EQ(rect->getWidth(), 900);
    EXPECT_EQ(rect->getHeight(), 580);
    // The real editor has no known test colour to wait for, so this polls for a single painted
    // child instead, with a time limit of its own.
    EXPECT_TRUE(editor.run_loop().run_until([&] { return editor_painted(parent()); }, 3000))
        << "one child window, painted";
    editor.close();
}

}  // namespace
}  // namespace quorle::test
