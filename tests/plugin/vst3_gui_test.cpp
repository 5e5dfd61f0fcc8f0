// The VST3 plug view through built bundles under a private Xvfb: the window probe (the real
// front-end around the test editor) shows the mechanics of IPlugView, IRunLoop and content
// scale; Quorle itself gives a view exactly when it has an editor.
#include <gtest/gtest.h>

#include "hosts/test_editor.hpp"
#include "hosts/vst3_gui_host.hpp"
#include "hosts/xvfb_fixture.hpp"

namespace quorle::test {
namespace {

class Vst3GuiTest : public XvfbTest {
protected:
    static void SetUpTestSuite() {
        XvfbTest::SetUpTestSuite();
        std::string error;
        probe_ = Vst3Module::load(QUORLE_PROBE_VST3_BUNDLE_PATH, &error);
        ASSERT_NE(probe_, nullptr) << error;
    }
    static void TearDownTestSuite() {
        probe_.reset();
        XvfbTest::TearDownTestSuite();
    }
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
    EXPECT_EQ(editor.frame().timers(), 1u);
    EXPECT_EQ(editor.frame().last_timer_ms, 15u);
    EXPECT_EQ(editor.frame().handlers(), 1u);
    ASSERT_TRUE(editor.run_loop().run_until([&] { return child_pixel(5, 5) == TestEditor::kColour; }, 2000));
    if (xdotool_installed()) {
        ASSERT_TRUE(xdotool("mousemove --sync " + screen(140, 95) + " click 1"));
        EXPECT_TRUE(editor.run_loop().run_until([&] { return child_pixel(5, 5) == TestEditor::kPressedColour; },
                                                2000));
    }
    editor.close();
    EXPECT_EQ(editor.frame().timers(), 0u);
    EXPECT_EQ(editor.frame().handlers(), 0u);
    XSync(parent().display(), False);
    EXPECT_TRUE(parent().children().empty());
    // Reopening makes a new view and window.
    ASSERT_TRUE(editor.open(parent().id(), std::nullopt, &error)) << error;
    EXPECT_TRUE(editor.run_loop().run_until([&] { return child_pixel(5, 5) == TestEditor::kColour; }, 2000));
    editor.close();
}

TEST_F(Vst3GuiTest, ContentScaleAndSizeConstraints) {
    auto plugin = probe_->create();
    ASSERT_NE(plugin, nullptr);
    Vst3EditorHost editor(*plugin);
    std::string error;
    ASSERT_TRUE(editor.open(parent().id(), 1.25f, &error)) << error;
    auto rect = editor.size();
    ASSERT_TRUE(rect);
    EXPECT_EQ(rect->getWidth(), 1125);
    EXPECT_EQ(rect->getHeight(), 725);
    auto* view = editor.view();
    EXPECT_EQ(view->canResize(), Steinberg::kResultTrue);
    Steinberg::ViewRect small(0, 0, 400, 300);
    EXPECT_EQ(view->checkSizeConstraint(&small), Steinberg::kResultTrue);
    EXPECT_EQ(small.getWidth(), 1125);
    EXPECT_EQ(small.getHeight(), 725);
    Steinberg::ViewRect big(0, 0, 1250, 800);
    ASSERT_EQ(view->onSize(&big), Steinberg::kResultOk);
    rect = editor.size();
    EXPECT_EQ(rect->getWidth(), 1250);
    EXPECT_EQ(rect->getHeight(), 800);
    EXPECT_TRUE(editor.run_loop().run_until(
        [&] {
            const auto kids = parent().children();
            const auto g = kids.size() == 1 ? parent().geometry(kids[0]) : std::nullopt;
            return g && g->width == 1250 && g->height == 800;
        },
        2000));
    EXPECT_EQ(view->isPlatformTypeSupported("HWND"), Steinberg::kResultFalse);
    editor.close();
}

TEST_F(Vst3GuiTest, RefusesAFrameWithoutARunLoop) {
    auto plugin = probe_->create();
    ASSERT_NE(plugin, nullptr);
    Vst3EditorHost editor(*plugin);
    editor.frame().offer_run_loop = false;
    std::string error;
    EXPECT_FALSE(editor.open(parent().id(), std::nullopt, &error));
    EXPECT_EQ(error, "attached");
    XSync(parent().display(), False);
    EXPECT_TRUE(parent().children().empty());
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
    editor.run_loop().run_for(100);
    EXPECT_EQ(parent().children().size(), 1u);
    editor.close();
}

}  // namespace
}  // namespace quorle::test
