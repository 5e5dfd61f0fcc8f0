// The CLAP gui extension with timer-support and posix-fd-support, through built binaries
// under a private Xvfb. The window probe (the real front-end around the test editor) shows
// the mechanics; Quorle itself offers the extension exactly when it has an editor.
#include <gtest/gtest.h>

#include "hosts/clap_host.hpp"
#include "hosts/test_editor.hpp"
#include "hosts/xvfb_fixture.hpp"

namespace quorle::test {
namespace {

using namespace quorle::clap;

class ClapGuiTest : public XvfbTest {
protected:
    static void SetUpTestSuite() {
        XvfbTest::SetUpTestSuite();
        std::string error;
        probe_ = ClapLibrary::open(QUORLE_PROBE_CLAP_PATH, &error);
        ASSERT_NE(probe_, nullptr) << error;
    }
    static void TearDownTestSuite() {
        probe_.reset();
        XvfbTest::TearDownTestSuite();
    }
    // The editor's colour at a point of the parent's only child; none when there is no child.
    std::optional<std::uint32_t> child_pixel(int x, int y) {
        const auto kids = parent().children();
        if (kids.size() != 1) return std::nullopt;
        return parent().pixel(kids[0], x, y);
    }
    static inline std::unique_ptr<ClapLibrary> probe_;
};

TEST_F(ClapGuiTest, OffersTheEmbeddedX11ApiOnly) {
    auto plugin = ClapInstance::create(*probe_);
    ASSERT_NE(plugin, nullptr);
    const auto* gui = plugin->extension<clap_plugin_gui>(kClapExtGui);
    ASSERT_NE(gui, nullptr);
    EXPECT_TRUE(gui->is_api_supported(plugin->plugin(), kClapWindowApiX11, false));
    EXPECT_FALSE(gui->is_api_supported(plugin->plugin(), kClapWindowApiX11, true));
    EXPECT_FALSE(gui->is_api_supported(plugin->plugin(), kClapWindowApiWayland, false));
    EXPECT_FALSE(gui->create(plugin->plugin(), kClapWindowApiX11, true));
    const char* api = nullptr;
    bool floating = true;
    ASSERT_TRUE(gui->get_preferred_api(plugin->plugin(), &api, &floating));
    EXPECT_STREQ(api, kClapWindowApiX11);
    EXPECT_FALSE(floating);
    EXPECT_NE(plugin->extension<clap_plugin_timer_support>(kClapExtTimerSupport), nullptr);
    EXPECT_NE(plugin->extension<clap_plugin_posix_fd_support>(kClapExtPosixFdSupport), nullptr);
}

TEST_F(ClapGuiTest, OpensInTheParentDrivenByTheHostsTimerAndDescriptor) {
    auto plugin = ClapInstance::create(*probe_);
    ASSERT_NE(plugin, nullptr);
    std::string error;
    ASSERT_TRUE(plugin->gui_open(parent().id(), 1.0, &error)) << error;
    EXPECT_EQ(plugin->gui_size(), std::make_pair(900u, 580u));
    EXPECT_EQ(plugin->gui_record().timers_registered, 1);
    EXPECT_EQ(plugin->gui_record().last_timer_period_ms, 15u);
    EXPECT_EQ(plugin->gui_record().fds_registered, 1);
    EXPECT_EQ(plugin->run_loop().fd_count(), 1u);
    // Only the host's loop makes it draw: no thread of its own.
    ASSERT_TRUE(plugin->run_loop().run_until([&] { return child_pixel(5, 5) == TestEditor::kColour; }, 2000));
    const auto g = parent().geometry(parent().children().at(0));
    ASSERT_TRUE(g);
    EXPECT_EQ(g->width, 900u);
    EXPECT_EQ(g->height, 580u);

    if (xdotool_installed()) {
        ASSERT_TRUE(xdotool("mousemove --sync " + screen(120, 90) + " click 1"));
        EXPECT_TRUE(plugin->run_loop().run_until(
            [&] { return child_pixel(5, 5) == TestEditor::kPressedColour; }, 2000))
            << "the click reached the editor";
    }

    plugin->gui_close();
    EXPECT_EQ(plugin->gui_record().timers_unregistered, 1);
    EXPECT_EQ(plugin->gui_record().fds_unregistered, 1);
    EXPECT_EQ(plugin->run_loop().timer_count(), 0u);
    EXPECT_EQ(plugin->run_loop().fd_count(), 0u);
    XSync(parent().display(), False);
    EXPECT_TRUE(parent().children().empty());

    // And again, with a new editor.
    ASSERT_TRUE(plugin->gui_open(parent().id(), 1.0, &error)) << error;
    EXPECT_TRUE(plugin->run_loop().run_until([&] { return child_pixel(5, 5) == TestEditor::kColour; }, 2000));
    plugin->gui_close();
}

TEST_F(ClapGuiTest, SizesArePhysicalPixelsAtTheHostsScale) {
    auto plugin = ClapInstance::create(*probe_);
    ASSERT_NE(plugin, nullptr);
    std::string error;
    ASSERT_TRUE(plugin->gui_open(parent().id(), 1.5, &error)) << error;
    EXPECT_EQ(plugin->gui_size(), std::make_pair(1350u, 870u));
    const auto* gui = plugin->extension<clap_plugin_gui>(kClapExtGui);
    EXPECT_TRUE(gui->can_resize(plugin->plugin()));
    clap_gui_resize_hints hints{};
    ASSERT_TRUE(gui->get_resize_hints(plugin->plugin(), &hints));
    EXPECT_TRUE(hints.can_resize_horizontally && hints.can_resize_vertically);
    EXPECT_FALSE(hints.preserve_aspect_ratio);
    // Below the minimum is raised to it; above it is kept.
    std::uint32_t w = 600, h = 2000;
    ASSERT_TRUE(gui->adjust_size(plugin->plugin(), &w, &h));
    EXPECT_EQ(w, 1350u);
    EXPECT_EQ(h, 2000u);
    ASSERT_TRUE(plugin->gui_set_size(1500, 900));
    EXPECT_EQ(plugin->gui_size(), std::make_pair(1500u, 900u));
    EXPECT_TRUE(plugin->run_loop().run_until(
        [&] {
            const auto kids = parent().children();
            const auto g = kids.size() == 1 ? parent().geometry(kids[0]) : std::nullopt;
            return g && g->width == 1500 && g->height == 900;
        },
        2000));
    plugin->gui_close();
}

TEST_F(ClapGuiTest, RefusesAHostWithoutTimers) {
    ClapHostOptions options;
    options.offer_timer_support = false;
    auto plugin = ClapInstance::create(*probe_, {}, options);
    ASSERT_NE(plugin, nullptr);
    std::string error;
    EXPECT_FALSE(plugin->gui_open(parent().id(), 1.0, &error));
    EXPECT_EQ(error, "create");
    EXPECT_TRUE(parent().children().empty());
}

TEST_F(ClapGuiTest, DestroyingThePluginWithTheEditorOpenUnregistersEverything) {
    auto plugin = ClapInstance::create(*probe_);
    ASSERT_NE(plugin, nullptr);
    ASSERT_TRUE(plugin->gui_open(parent().id()));
    plugin->run_loop().run_for(50);
    // A host that destroys the plug-in without gui.destroy: the editor closes with it.
    plugin->forget_gui();
    plugin.reset();
    XSync(parent().display(), False);
    EXPECT_TRUE(parent().children().empty());
}

// Quorle offers the editor's extensions exactly when it has an editor, and then opens it at
// 900 x 580.
TEST_F(ClapGuiTest, QuorleOffersTheGuiOnlyWithAnEditor) {
    std::string error;
    auto library = ClapLibrary::open(QUORLE_CLAP_PATH, &error);
    ASSERT_NE(library, nullptr) << error;
    auto plugin = ClapInstance::create(*library);
    ASSERT_NE(plugin, nullptr);
    if (!plugin->has_gui()) {
        EXPECT_EQ(plugin->extension<clap_plugin_timer_support>(kClapExtTimerSupport), nullptr);
        EXPECT_EQ(plugin->extension<clap_plugin_posix_fd_support>(kClapExtPosixFdSupport), nullptr);
        GTEST_SKIP() << "Quorle has no editor yet";
    }
    ASSERT_TRUE(plugin->gui_open(parent().id(), 1.0, &error)) << error;
    EXPECT_EQ(plugin->gui_size(), std::make_pair(900u, 580u));
    plugin->run_loop().run_for(100);
    EXPECT_EQ(parent().children().size(), 1u);
    plugin->gui_close();
    ASSERT_TRUE(plugin->gui_open(parent().id(), 1.0, &error)) << error;
    plugin->gui_close();
}

}  // namespace
}  // namespace quorle::test
