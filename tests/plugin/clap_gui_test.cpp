// The CLAP gui extension through built binaries, on this platform's windows: "x11" under a
// private Xvfb with timer-support and posix-fd-support driving the editor, "win32" under Wine
// with the editor's window driving itself. The window probe (the real front-end around the
// test editor) shows the mechanics; Quorle itself offers the extension exactly when it has an
// editor.
#include <gtest/gtest.h>

#include <limits>

#include "bridge/core/editor.hpp"
#include "hosts/clap_host.hpp"
#include "hosts/gui_test_fixture.hpp"
#include "hosts/test_editor.hpp"
#include "quorle_test_paths.hpp"

namespace quorle::test {
namespace {

using namespace quorle::clap;

// Whether the host's run loop drives the editor here (Linux), or its own window (Windows).
constexpr bool kRunLoop = bridge::core::kEditorNeedsHostRunLoop;
constexpr int kDriven = kRunLoop ? 1 : 0;
// A window id / HWND that names no window.
constexpr std::uintptr_t kMissingWindow = 0x3ffffff0;

class ClapGuiTest : public PlatformGuiTest {
protected:
    static void SetUpTestSuite() {
        PlatformGuiTest::SetUpTestSuite();
        std::string error;
        probe_ = ClapLibrary::open(QUORLE_PROBE_CLAP_PATH, &error);
        ASSERT_NE(probe_, nullptr) << error;
    }
    static void TearDownTestSuite() {
        probe_.reset();
        PlatformGuiTest::TearDownTestSuite();
    }
    // The editor's colour at a point of the parent's only child; none when there is no child.
    std::optional<std::uint32_t> child_pixel(int x, int y) {
        const auto kids = parent().children();
        if (kids.size() != 1) return std::nullopt;
        return parent().pixel(kids[0], x, y);
    }
    static inline std::unique_ptr<ClapLibrary> probe_;
};

TEST_F(ClapGuiTest, OffersTheEmbeddedWindowOfThisPlatformOnly) {
    auto plugin = ClapInstance::create(*probe_);
    ASSERT_NE(plugin, nullptr);
    const auto* gui = plugin->extension<clap_plugin_gui>(kClapExtGui);
    ASSERT_NE(gui, nullptr);
    const char* own = ClapInstance::window_api();
    const char* other = kRunLoop ? kClapWindowApiWin32 : kClapWindowApiX11;
    EXPECT_TRUE(gui->is_api_supported(plugin->plugin(), own, false));
    EXPECT_FALSE(gui->is_api_supported(plugin->plugin(), own, true));
    EXPECT_FALSE(gui->is_api_supported(plugin->plugin(), other, false));
    EXPECT_FALSE(gui->is_api_supported(plugin->plugin(), kClapWindowApiWayland, false));
    EXPECT_FALSE(gui->is_api_supported(plugin->plugin(), nullptr, false));
    EXPECT_FALSE(gui->create(plugin->plugin(), own, true));
    EXPECT_FALSE(gui->create(plugin->plugin(), other, false));
    const char* api = nullptr;
    bool floating = true;
    ASSERT_TRUE(gui->get_preferred_api(plugin->plugin(), &api, &floating));
    EXPECT_STREQ(api, own);
    EXPECT_FALSE(floating);
    // The run-loop extensions exist only where the host's loop drives the editor.
    EXPECT_EQ(plugin->extension<clap_plugin_timer_support>(kClapExtTimerSupport) != nullptr, kRunLoop);
    EXPECT_EQ(plugin->extension<clap_plugin_posix_fd_support>(kClapExtPosixFdSupport) != nullptr, kRunLoop);
}

// Calls out of order, or with a missing or foreign window, are refused and leave no window;
// the editor opens normally afterwards.
TEST_F(ClapGuiTest, RefusesCallsInTheWrongStateAndBadParents) {
    auto plugin = ClapInstance::create(*probe_);
    ASSERT_NE(plugin, nullptr);
    const auto* gui = plugin->extension<clap_plugin_gui>(kClapExtGui);
    ASSERT_NE(gui, nullptr);
    const clap_plugin* p = plugin->plugin();
    const char* own = ClapInstance::window_api();
    clap_window good{};
    good.api = own;
    good.ptr = reinterpret_cast<void*>(parent().id());

    // Before create.
    std::uint32_t w = 0, h = 0;
    EXPECT_FALSE(gui->set_parent(p, &good));
    EXPECT_FALSE(gui->get_size(p, &w, &h));
    EXPECT_FALSE(gui->show(p));
    EXPECT_FALSE(gui->set_size(p, 1000, 700));

    ASSERT_TRUE(gui->create(p, own, false));
    EXPECT_FALSE(gui->create(p, own, false)) << "a second create";
    EXPECT_FALSE(gui->show(p)) << "show before set_parent";
    EXPECT_FALSE(gui->get_size(p, nullptr, &h));
    EXPECT_FALSE(gui->set_scale(p, 0.0));
    EXPECT_FALSE(gui->set_scale(p, std::numeric_limits<double>::quiet_NaN()));
    clap_window null_parent{};
    null_parent.api = own;
    clap_window foreign = good;
    foreign.api = kRunLoop ? kClapWindowApiWin32 : kClapWindowApiX11;
    clap_window no_api = good;
    no_api.api = nullptr;
    clap_window missing = good;  // no such window
    missing.ptr = reinterpret_cast<void*>(kMissingWindow);
    for (const clap_window* bad :
         std::initializer_list<const clap_window*>{nullptr, &null_parent, &foreign, &no_api, &missing})
        EXPECT_FALSE(gui->set_parent(p, bad));
    sync_display(parent());
    EXPECT_TRUE(parent().children().empty());

    ASSERT_TRUE(gui->set_parent(p, &good));
    EXPECT_TRUE(gui->show(p));
    ASSERT_TRUE(plugin->run_loop().run_until([&] { return parent().children().size() == 1; }, kOutcomeDeadlineMs));
    gui->destroy(p);
    gui->destroy(p);  // a second destroy is harmless
    sync_display(parent());
    EXPECT_TRUE(parent().children().empty());
}

// On Linux the host's timer and descriptor drive the editor; on Windows it registers neither
// (the host offers timer-support there too) and draws from the thread's messages.
TEST_F(ClapGuiTest, OpensInTheParentDrivenByTheHostsLoop) {
    auto plugin = ClapInstance::create(*probe_);
    ASSERT_NE(plugin, nullptr);
    std::string error;
    ASSERT_TRUE(plugin->gui_open(parent().id(), 1.0, &error)) << error;
    EXPECT_EQ(plugin->gui_size(), std::make_pair(900u, 580u));
    EXPECT_EQ(plugin->gui_record().timers_registered, kDriven);
    if (kRunLoop) {
        EXPECT_EQ(plugin->gui_record().last_timer_period_ms, 15u);
    }
    EXPECT_EQ(plugin->gui_record().fds_registered, kDriven);
    EXPECT_EQ(plugin->run_loop().fd_count(), static_cast<std::size_t>(kDriven));
    // Only the host's loop makes it draw: no thread of its own.
    ASSERT_TRUE(
        plugin->run_loop().run_until([&] { return child_pixel(5, 5) == TestEditor::kColour; }, kOutcomeDeadlineMs));
    const auto g = parent().geometry(parent().children().at(0));
    ASSERT_TRUE(g);
    EXPECT_EQ(g->width, 900u);
    EXPECT_EQ(g->height, 580u);

    if (xdotool_installed()) {
        ASSERT_TRUE(xdotool("mousemove --sync " + screen(120, 90) + " click 1"));
        EXPECT_TRUE(plugin->run_loop().run_until([&] { return child_pixel(5, 5) == TestEditor::kPressedColour; },
                                                 kOutcomeDeadlineMs))
            << "the click reached the editor";
    }

    plugin->gui_close();
    EXPECT_EQ(plugin->gui_record().timers_unregistered, kDriven);
    EXPECT_EQ(plugin->gui_record().fds_unregistered, kDriven);
    EXPECT_EQ(plugin->run_loop().timer_count(), 0u);
    EXPECT_EQ(plugin->run_loop().fd_count(), 0u);
    sync_display(parent());
    EXPECT_TRUE(parent().children().empty());

    // And again, with a new editor.
    ASSERT_TRUE(plugin->gui_open(parent().id(), 1.0, &error)) << error;
    EXPECT_TRUE(
        plugin->run_loop().run_until([&] { return child_pixel(5, 5) == TestEditor::kColour; }, kOutcomeDeadlineMs));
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
        kOutcomeDeadlineMs));
    plugin->gui_close();
}

// Without the host's timers the editor would never draw on Linux, so it is refused there; on
// Windows it needs none.
TEST_F(ClapGuiTest, AHostWithoutTimersIsRefusedOnlyWhereItsLoopDrivesTheEditor) {
    ClapHostOptions options;
    options.offer_timer_support = false;
    options.offer_posix_fd_support = false;
    auto plugin = ClapInstance::create(*probe_, {}, options);
    ASSERT_NE(plugin, nullptr);
    std::string error;
    const bool opened = plugin->gui_open(parent().id(), 1.0, &error);
    EXPECT_EQ(opened, !kRunLoop) << error;
    if (!opened) {
        EXPECT_EQ(error, "create");
        EXPECT_TRUE(parent().children().empty());
        return;
    }
    EXPECT_TRUE(
        plugin->run_loop().run_until([&] { return child_pixel(5, 5) == TestEditor::kColour; }, kOutcomeDeadlineMs));
    plugin->gui_close();
}

TEST_F(ClapGuiTest, DestroyingThePluginWithTheEditorOpenUnregistersEverything) {
    auto plugin = ClapInstance::create(*probe_);
    ASSERT_NE(plugin, nullptr);
    ASSERT_TRUE(plugin->gui_open(parent().id()));
    ASSERT_TRUE(
        plugin->run_loop().run_until([&] { return child_pixel(5, 5) == TestEditor::kColour; }, kOutcomeDeadlineMs));
    // A host that destroys the plug-in without gui.destroy: the editor closes with it.
    plugin->forget_gui();
    plugin.reset();
    sync_display(parent());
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
    EXPECT_TRUE(plugin->run_loop().run_until([&] { return editor_painted(parent()); }, 3000))
        << "one child window, painted";
    plugin->gui_close();
    ASSERT_TRUE(plugin->gui_open(parent().id(), 1.0, &error)) << error;
    plugin->gui_close();
}

}  // namespace
}  // namespace quorle::test
