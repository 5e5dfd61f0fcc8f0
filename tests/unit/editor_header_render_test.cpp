// Offscreen renders of the editor's header: what matters at known points (panel and tab
// colours, the scope's trace, text present), not pixel-for-pixel goldens.
#include <gtest/gtest.h>

#include "src/editor/header_bar.hpp"
#include "src/editor/theme.hpp"
#include "src/editor/ui_scale.hpp"
#include "tests/unit/editor_support.hpp"
#include "toolkit/toolkit.hpp"

namespace quorle::editor {
namespace {

using testing::ProgramFixture;
namespace tk = quorle::toolkit;

// Header geometry at 900 x 580 (UI scale 1): the body is inset 3 px, the header row 9 px more.
constexpr tk::Rect kTitle{12, 0, 110, 44};
constexpr tk::Rect kPresetPanel{134, 6, 360, 32};
constexpr tk::Rect kOrganTab{636, 10, 62, 24};
constexpr tk::Rect kFxTab{700, 10, 62, 24};
constexpr tk::Rect kScope{776, 6, 112, 32};

float luminance(tk::Color c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; }

bool near(tk::Color a, tk::Color b, float tol = 2.5f / 255) {
    return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
}

// Pixels in a rectangle brighter than a level (text drawn over the dark surfaces).
int bright_pixels(const tk::Image& img, tk::Rect r, float level = 0.5f, float scale = 1) {
    int n = 0;
    for (int y = int(r.y * scale); y < int((r.y + r.height) * scale); ++y)
        for (int x = int(r.x * scale); x < int((r.x + r.width) * scale); ++x)
            if (luminance(img.pixel(x, y)) > level) ++n;
    return n;
}

class EditorHeaderRenderTest : public ::testing::Test {
protected:
    tk::Image render(const QuorleGui& s, float scale = 1) {
        auto view = EditorApp::view(s);
        return tk::render_offscreen(view, {900, 580}, scale);
    }
    ProgramFixture f;
};

TEST_F(EditorHeaderRenderTest, TitleTabsPanelAndScopeSitWhereTheLayoutPutsThem) {
    QuorleGui s = f.make();
    const tk::Image img = render(s);
    img.write_png(::testing::TempDir() + "editor_header_organ.png");
    EXPECT_GT(bright_pixels(img, kTitle), 40) << "the title is drawn";
    // The selected tab is a raised face (#262A30 at its top), the other one shows the header.
    const tk::Color organ = img.pixel(int(kOrganTab.x) + 10, int(kOrganTab.y) + 2);
    const tk::Color fx = img.pixel(int(kFxTab.x) + 10, int(kFxTab.y) + 2);
    EXPECT_GT(luminance(organ), luminance(fx) + 0.03f);
    EXPECT_TRUE(near(fx, theme::INSET, 6.f / 255)) << fx.r * 255 << " " << fx.g * 255 << " " << fx.b * 255;
    EXPECT_GT(bright_pixels(img, kOrganTab), 10) << "the tab labels are drawn";
    EXPECT_GT(bright_pixels(img, kFxTab, 0.3f), 5);
    // The preset panel: the dark panel fill, its name and the two icons.
    EXPECT_TRUE(near(img.pixel(300, 30), theme::FIELD));
    EXPECT_GT(bright_pixels(img, {kPresetPanel.x + 30, kPresetPanel.y, 80, 32}), 10) << "the preset name";
    EXPECT_GT(bright_pixels(img, {436, 10, 26, 24}, 0.3f), 5) << "the copy glyph";
    EXPECT_GT(bright_pixels(img, {464, 10, 26, 24}, 0.3f), 5) << "the paste glyph";
    // The scope: the display fill, and with silence a 1.5 px band of the accent at the centre.
    EXPECT_TRUE(near(img.pixel(int(kScope.x) + 4, int(kScope.bottom()) - 5), theme::FIELD));
    const tk::Color trace = img.pixel(int(kScope.x) + 40, int(kScope.y) + 16);
    EXPECT_TRUE(near(trace, theme::ACCENT, 8.f / 255)) << trace.r << " " << trace.g << " " << trace.b;
    EXPECT_TRUE(near(img.pixel(int(kScope.x) + 40, int(kScope.y) + 12), theme::FIELD, 6.f / 255));
    // Under the header, the editor background.
    EXPECT_TRUE(near(img.pixel(1, 300), theme::BACKGROUND));
}

TEST_F(EditorHeaderRenderTest, TheFxPageHighlightsItsTabAndTheStatusReplacesTheCategory) {
    QuorleGui s = f.make();
    const tk::Image before = render(s);
    EditorApp::update(s, SetPage{kFxPage});
    EditorApp::update(s, CopyPreset{});
    const tk::Image after = render(s, 2);
    after.write_png(::testing::TempDir() + "editor_header_fx.png");
    const tk::Color organ = after.pixel(int(kOrganTab.x + 10) * 2, int(kOrganTab.y + 2) * 2);
    const tk::Color fx = after.pixel(int(kFxTab.x + 10) * 2, int(kFxTab.y + 2) * 2);
    EXPECT_GT(luminance(fx), luminance(organ) + 0.03f);
    // "Copied" in the preset bar where "Init" (the category, in mono) stood before.
    const tk::Rect status{195, 10, 60, 24};
    EXPECT_GT(bright_pixels(after, status, 0.6f, 2), 4 * bright_pixels(before, status, 0.6f) + 20);
}

TEST_F(EditorHeaderRenderTest, TheScopeFollowsTheCapture) {
    QuorleGui s = f.make();
    for (int i = 0; i < 2048; ++i) kestrune::osc_buffer::osc_buffer_push(*f.osc, i % 64 < 32 ? 0.9f : -0.9f);
    const tk::Image img = render(s);
    // A square wave at full height fills the band well above and below the centre line.
    int accent_rows = 0;
    for (int y = int(kScope.y) + 8; y < int(kScope.bottom()) - 8; ++y)
        if (near(img.pixel(int(kScope.x) + 50, y), theme::ACCENT, 10.f / 255)) ++accent_rows;
    EXPECT_GE(accent_rows, 12);
}

TEST_F(EditorHeaderRenderTest, AWindowOnePointFiveTimesTheDesignScalesTheSpacing) {
    QuorleGui s = f.make();
    s.window = {1350, 870};
    auto view = EditorApp::view(s);
    const tk::Image img = tk::render_offscreen(view, {1350, 870});
    // The header row's side padding is scaled(12) - 3 = 15: the title starts further right.
    EXPECT_EQ(bright_pixels(img, {3, 0, 14, 44}), 0);
    EXPECT_GT(bright_pixels(img, {18, 0, 100, 44}), 40);
    EXPECT_EQ(ui_scale_cell(), 1.0f) << "the view put the scale back";
}

}  // namespace
}  // namespace quorle::editor
