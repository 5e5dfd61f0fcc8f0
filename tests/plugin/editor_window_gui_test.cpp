// Quorle's own editor through the real binary under a private Xvfb, in the in-repo CLAP and
// VST3 test hosts: it opens at 900 x 580 in the parent, xdotool clicks reach the FX tab and the
// copy button (another X client then reads the preset text), it closes and reopens, SYNTH_PAGE
// picks the start page, and the header's scope moves while notes play.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <poll.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <future>

#include "hosts/clap_host.hpp"
#include "hosts/vst3_gui_host.hpp"
#include "hosts/xvfb_fixture.hpp"

namespace quorle::test {
namespace {

using Clock = std::chrono::steady_clock;
using namespace quorle::clap;

// Header geometry at 900 x 580 (window coordinates).
constexpr int kOrganTabX = 646, kFxTabX = 710, kTabTopY = 12;
constexpr int kFxTabCentreX = 731, kCopyX = 449, kHeaderCentreY = 22;
constexpr int kScopePlotLeft = 784, kScopePlotRight = 880, kScopeTop = 14, kScopeBottom = 30,
              kScopeCentre = 22;
constexpr std::uint32_t kBackground = 0x08090A;
constexpr std::uint32_t kAccent = 0xFF8A3D;

float luminance(std::uint32_t rgb) {
    return 0.2126f * ((rgb >> 16) & 0xff) + 0.7152f * ((rgb >> 8) & 0xff) + 0.0722f * (rgb & 0xff);
}

bool near_rgb(std::uint32_t a, std::uint32_t b, int tol) {
    for (int shift : {0, 8, 16})
        if (std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)) > tol) return false;
    return true;
}


class EditorWindowTest : public XvfbTest {
protected:
    void TearDown() override {
        unsetenv("SYNTH_PAGE");
        XvfbTest::TearDown();
    }
    std::optional<std::uint32_t> child_pixel(int x, int y) {
        const auto kids = parent().children();
        if (kids.size() != 1) return std::nullopt;
        return parent().pixel(kids[0], x, y);
    }
    bool painted() { return child_pixel(1, 300) == kBackground; }
    // Whether the FX tab shows the raised face and the Organ tab does not.
    bool fx_tab_selected() {
        const auto organ = child_pixel(kOrganTabX, kTabTopY), fx = child_pixel(kFxTabX, kTabTopY);
        return organ && fx && luminance(*fx) > luminance(*organ) + 8;
    }
    bool organ_tab_selected() {
        const auto organ = child_pixel(kOrganTabX, kTabTopY), fx = child_pixel(kFxTabX, kTabTopY);
        return organ && fx && luminance(*organ) > luminance(*fx) + 8;
    }
    bool geometry_is_900_by_580() {
        const auto kids = parent().children();
        if (kids.size() != 1) return false;
        const auto g = parent().geometry(kids[0]);
        return g && g->width == 900 && g->height == 580;
    }
    // Accent pixels off the centre line, in every fourth column of the scope's plot.
    int scope_trace_off_centre() {
        int n = 0;
        for (int x = kScopePlotLeft; x < kScopePlotRight; x += 4)
            for (int y = kScopeTop; y <= kScopeBottom; ++y)
                if (std::abs(y - kScopeCentre) > 2)
                    if (const auto p = child_pixel(x, y); p && near_rgb(*p, kAccent, 60)) ++n;
        return n;
    }
    // Clicks the FX tab and the copy button, then reads the clipboard from another client while
    // `pump` keeps the editor running.
    void click_fx_and_copy(TestRunLoop& loop) {
        ASSERT_TRUE(xdotool("mousemove --sync " + screen(kFxTabCentreX, kHeaderCentreY) + " click 1"));
        EXPECT_TRUE(loop.run_until([&] { return fx_tab_selected(); }, 2000)) << "the FX tab took the click";
        ASSERT_TRUE(xdotool("mousemove --sync " + screen(kCopyX, kHeaderCentreY) + " click 1"));
        loop.run_for(100);
        auto read = std::async(std::launch::async, [] { return read_clipboard_as_other_client(3000); });
        while (read.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) loop.run_for(10);
        const auto text = read.get();
        ASSERT_TRUE(text) << "another client reads the clipboard";
        EXPECT_EQ(text->rfind("quorle-preset v1", 0), 0u) << *text;
    }
};

TEST_F(EditorWindowTest, ClapHostOpensTheEditorAndItsHeaderWorks) {
    std::string error;
    auto library = ClapLibrary::open(QUORLE_CLAP_PATH, &error);
    ASSERT_NE(library, nullptr) << error;
    auto plugin = ClapInstance::create(*library);
    ASSERT_NE(plugin, nullptr);
    ASSERT_TRUE(plugin->has_gui());
    ASSERT_TRUE(plugin->gui_open(parent().id(), 1.0, &error)) << error;
    EXPECT_EQ(plugin->gui_size(), std::make_pair(900u, 580u));
    ASSERT_TRUE(plugin->run_loop().run_until([&] { return painted(); }, 3000));
    EXPECT_TRUE(geometry_is_900_by_580());
    EXPECT_TRUE(organ_tab_selected());
    click_fx_and_copy(plugin->run_loop());

    // Closing and reopening: a new program, back on the start page.
    plugin->gui_close();
    XSync(parent().display(), False);
    EXPECT_TRUE(parent().children().empty());
    ASSERT_TRUE(plugin->gui_open(parent().id(), 1.0, &error)) << error;
    ASSERT_TRUE(plugin->run_loop().run_until([&] { return painted(); }, 3000));
    EXPECT_TRUE(organ_tab_selected());
    plugin->gui_close();
}

// The window state keeps logical pixels, so at a host scale too a resized window reopens at the
// size it had (1500 x 1050 physical at 1.5, not 1.5 times that); a new instance starts again.
TEST_F(EditorWindowTest, TheSizeSurvivesCloseAndReopenButNotANewInstance) {
    const struct {
        double scale;
        std::uint32_t width, height;  // physical pixels
    } cases[] = {{1.0, 1000, 700}, {1.5, 1500, 1050}};
    std::string error;
    auto library = ClapLibrary::open(QUORLE_CLAP_PATH, &error);
    ASSERT_NE(library, nullptr) << error;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        auto plugin = ClapInstance::create(*library);
        ASSERT_NE(plugin, nullptr);
        ASSERT_TRUE(plugin->gui_open(parent().id(), c.scale, &error)) << error;
        ASSERT_TRUE(plugin->gui_set_size(c.width, c.height));
        const int right = static_cast<int>(c.width) - 1, bottom = static_cast<int>(c.height) - 1;
        EXPECT_TRUE(plugin->run_loop().run_until(
            [&] {
                const auto kids = parent().children();
                const auto g = kids.size() == 1 ? parent().geometry(kids[0]) : std::nullopt;
                // The far corner is read where the parent window shows it.
                const bool seen = right >= 1100 || bottom >= 800 || child_pixel(right, bottom) == kBackground;
                return g && g->width == c.width && g->height == c.height && seen;
            },
            3000))
            << "the editor fills the new size";
        plugin->run_loop().run_for(100);  // the window's resize report reaches the editor
        plugin->gui_close();
        ASSERT_TRUE(plugin->gui_open(parent().id(), c.scale, &error)) << error;
        EXPECT_EQ(plugin->gui_size(), std::make_pair(c.width, c.height));
        plugin->gui_close();

        auto fresh = ClapInstance::create(*library);
        ASSERT_NE(fresh, nullptr);
        ASSERT_TRUE(fresh->gui_open(parent().id(), c.scale, &error)) << error;
        const auto physical = [&](double logical) { return static_cast<std::uint32_t>(std::lround(logical * c.scale)); };
        EXPECT_EQ(fresh->gui_size(), std::make_pair(physical(900), physical(580)));
        fresh->gui_close();
    }
}

TEST_F(EditorWindowTest, SynthPageOneOpensTheFxPage) {
    setenv("SYNTH_PAGE", "1", 1);
    std::string error;
    auto library = ClapLibrary::open(QUORLE_CLAP_PATH, &error);
    ASSERT_NE(library, nullptr) << error;
    auto plugin = ClapInstance::create(*library);
    ASSERT_NE(plugin, nullptr);
    ASSERT_TRUE(plugin->gui_open(parent().id(), 1.0, &error)) << error;
    ASSERT_TRUE(plugin->run_loop().run_until([&] { return painted(); }, 3000));
    EXPECT_TRUE(fx_tab_selected());
    plugin->gui_close();
}

TEST_F(EditorWindowTest, TheScopeMovesWhileNotesPlay) {
    std::string error;
    auto library = ClapLibrary::open(QUORLE_CLAP_PATH, &error);
    ASSERT_NE(library, nullptr) << error;
    auto plugin = ClapInstance::create(*library);
    ASSERT_NE(plugin, nullptr);
    ASSERT_TRUE(plugin->activate(48000.0, 1, 512));
    ASSERT_TRUE(plugin->start_processing());
    ASSERT_TRUE(plugin->gui_open(parent().id(), 1.0, &error)) << error;
    ASSERT_TRUE(plugin->run_loop().run_until([&] { return painted(); }, 3000));
    for (int i = 0; i < 8; ++i) plugin->process(512);
    plugin->run_loop().run_for(100);
    EXPECT_EQ(scope_trace_off_centre(), 0) << "silence draws a flat band";

    ClapEvents chord;
    chord.note_on(0, 48, 1.0).note_on(0, 55, 1.0).note_on(0, 60, 1.0).note_on(0, 64, 1.0);
    plugin->process(512, chord);
    // The audio side raises the refresh flag after every block; the editor redraws the scope.
    float peak = 0;
    const bool moved = plugin->run_loop().run_until(
        [&] {
            const auto block = plugin->process(512);
            for (float v : block.out[0]) peak = std::max(peak, std::abs(v));
            return scope_trace_off_centre() > 4;
        },
        3000);
    EXPECT_GT(peak, 0.05f) << "the chord sounds";
    EXPECT_TRUE(moved) << "the scope shows the notes";
    plugin->gui_close();
    plugin->stop_processing();
}

TEST_F(EditorWindowTest, Vst3HostOpensTheEditorAndItsHeaderWorks) {
    std::string error;
    auto module = Vst3Module::load(QUORLE_VST3_BUNDLE_PATH, &error);
    ASSERT_NE(module, nullptr) << error;
    auto plugin = module->create();
    ASSERT_NE(plugin, nullptr);
    Vst3EditorHost editor(*plugin);
    ASSERT_TRUE(editor.open(parent().id(), std::nullopt, &error)) << error;
    const auto rect = editor.size();
    ASSERT_TRUE(rect);
    EXPECT_EQ(rect->getWidth(), 900);
    EXPECT_EQ(rect->getHeight(), 580);
    ASSERT_TRUE(editor.run_loop().run_until([&] { return painted(); }, 3000));
    EXPECT_TRUE(geometry_is_900_by_580());
    click_fx_and_copy(editor.run_loop());
    editor.close();
    XSync(parent().display(), False);
    EXPECT_TRUE(parent().children().empty());
    ASSERT_TRUE(editor.open(parent().id(), std::nullopt, &error)) << error;
    ASSERT_TRUE(editor.run_loop().run_until([&] { return painted(); }, 3000));
    EXPECT_TRUE(organ_tab_selected());
    editor.close();
}

}  // namespace
}  // namespace quorle::test
