// Host changes reach Quorle's open editor while no audio runs: a parameter set through a CLAP
// flush or VST3's setParamNormalized, and a restored state, raise the refresh flag, so the
// preset bar's "*" (the sound differs from the preset) follows at the next frames. Nothing
// is processed here, so no audio block raises the flag instead.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "bridge/core/param_map.hpp"
#include "hosts/clap_host.hpp"
#include "hosts/vst3_gui_host.hpp"
// Last: on Linux it brings Xlib, whose None and Bool macros would clash with the parameter kinds.
#include "hosts/gui_test_fixture.hpp"
#include "quorle_test_paths.hpp"

namespace quorle::test {
namespace {

using bridge::core::param_hash;

// The preset bar's main button at 900 x 580 (window coordinates), and the "*" colour.
constexpr int kBarLeft = 170, kBarRight = 398, kBarTop = 13, kBarBottom = 31;
constexpr std::uint32_t kAccent = 0xFF8A3D;
constexpr int kTimeoutMs = kOutcomeDeadlineMs;

bool near_rgb(std::uint32_t a, std::uint32_t b, int tol) {
    for (int shift : {0, 8, 16})
        if (std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)) > tol) return false;
    return true;
}

class EditorHostRefreshTest : public PlatformGuiTest {
protected:
    // Accent pixels in the preset bar: the modified mark; -1 while the editor has no window.
    int mark_pixels() {
        const auto kids = parent().children();
        if (kids.size() != 1) return -1;
        return parent().count_pixels(kids[0], kBarLeft, kBarTop, kBarRight - kBarLeft, kBarBottom - kBarTop,
                                     [](std::uint32_t p) { return near_rgb(p, kAccent, 40); });
    }
    // Runs the editor's loop until its first frames, which take the refresh flag that the
    // plug-in was created with, are drawn and hold still, and checks that no mark shows.
    void settle(TestRunLoop& loop) {
        ASSERT_TRUE(loop.run_until([&] { return editor_painted(parent()); }, kTimeoutMs)) << "the editor paints";
        const auto mark =
            read_when_still([&](const std::function<bool()>& done) { return loop.run_until(done, kTimeoutMs); },
                            [&] { return mark_pixels(); });
        ASSERT_EQ(mark, 0) << "Init as loaded: no mark";
    }
};

// The Upper 16' drawbar is 8 in Init; 0 makes the sound differ from the preset.
constexpr const char* kDrawbar = "pos_1";

TEST_F(EditorHostRefreshTest, ClapFlushAndStateRestoreShowWithoutAudio) {
    std::string error;
    auto library = ClapLibrary::open(QUORLE_CLAP_PATH, &error);
    ASSERT_NE(library, nullptr) << error;
    auto plugin = ClapInstance::create(*library);
    ASSERT_NE(plugin, nullptr);
    const auto init_state = plugin->save_state();
    ASSERT_TRUE(init_state);
    ASSERT_TRUE(plugin->gui_open(parent().id(), 1.0, &error)) << error;
    settle(plugin->run_loop());

    plugin->flush(ClapEvents().param_value(0, param_hash(kDrawbar), 0.0));
    EXPECT_TRUE(plugin->run_loop().run_until([&] { return mark_pixels() > 0; }, kTimeoutMs)) << "a flushed value shows";

    ASSERT_TRUE(plugin->load_state(*init_state));
    EXPECT_TRUE(plugin->run_loop().run_until([&] { return mark_pixels() == 0; }, kTimeoutMs))
        << "a restored state shows";
    plugin->gui_close();
}

TEST_F(EditorHostRefreshTest, Vst3SetParamNormalizedAndSetStateShowWithoutAudio) {
    std::string error;
    auto module = Vst3Module::load(QUORLE_VST3_BUNDLE_PATH, &error);
    ASSERT_NE(module, nullptr) << error;
    auto plugin = module->create();
    ASSERT_NE(plugin, nullptr);
    const auto init_state = plugin->get_state();
    ASSERT_TRUE(init_state);
    Vst3EditorHost editor(*plugin);
    ASSERT_TRUE(editor.open(parent().id(), std::nullopt, &error)) << error;
    settle(editor.run_loop());

    ASSERT_EQ(plugin->controller()->setParamNormalized(param_hash(kDrawbar), 0.0), Steinberg::kResultOk);
    EXPECT_TRUE(editor.run_loop().run_until([&] { return mark_pixels() > 0; }, kTimeoutMs))
        << "a value set by the host shows";

    ASSERT_EQ(plugin->set_state(*init_state), Steinberg::kResultOk);
    EXPECT_TRUE(editor.run_loop().run_until([&] { return mark_pixels() == 0; }, kTimeoutMs))
        << "a restored state shows";
    editor.close();
}

}  // namespace
}  // namespace quorle::test
