// The preset bar and browser of Quorle's own editor, through the real binary in the in-repo CLAP
// host on this platform's windows (X11 under a private Xvfb, Win32 under Wine): a click on the
// preset name opens the browser, a typed search narrows the list, the arrow keys audition presets
// (the host's Preset parameter follows), Escape goes back to the preset the browser opened on,
// Enter keeps the auditioned one; the status line after a copy shows and expires; the "*" follows a
// changed parameter.
//
// Audio blocks run while the loop is pumped: they raise the refresh flag, which brings the
// editor the ticks that expire the status line and recompute the modified mark.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "hosts/clap_editor_fixture.hpp"

namespace quorle::test {
namespace {

// Geometry at 900 x 580 (window coordinates).
constexpr int kPresetNameX = 230, kHeaderCentreY = 22;
constexpr int kCopyX = 449;
// The main button of the preset bar, between the two arrows.
constexpr int kBarLeft = 170, kBarRight = 398, kBarTop = 13, kBarBottom = 31;
constexpr int kBackArrowX = 151, kForwardArrowX = 417;
// Inside the preset browser's "Type" card, in its title strip right of the "Clear" button.
constexpr int kTypeStripX = 150, kTypeStripY = 52;
constexpr std::uint32_t kCardHead = 0x111316;
// Inside the Organ page's "Perc" tab (its lower half, ivory whether on or off).
constexpr int kPercTabX = 37, kPercTabY = 325;
constexpr std::uint32_t kAccent = 0xFF8A3D;

// How long a test watches for something that must not happen (ms).
constexpr int kNoChangeWindowMs = 300;

constexpr std::uint8_t kInit = 0, kBrightLead = 9, kFuzzLead = 31, kVibratoFlute = 54;

bool near_rgb(std::uint32_t a, std::uint32_t b, int tol) {
    for (int shift : {0, 8, 16})
        if (std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)) > tol) return false;
    return true;
}

float luminance(std::uint32_t rgb) {
    return 0.2126f * ((rgb >> 16) & 0xff) + 0.7152f * ((rgb >> 8) & 0xff) + 0.0722f * (rgb & 0xff);
}

class EditorBrowserTest : public ClapEditorTest {
protected:
    void SetUp() override {
        ClapEditorTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        preset_id_ = param_id("Preset");
        ASSERT_TRUE(preset_id_) << "the plug-in lists a Preset parameter";
    }

    std::optional<int> preset() {
        const auto v = plugin_->param_value(*preset_id_);
        return v ? std::optional<int>(static_cast<int>(std::lround(*v))) : std::nullopt;
    }
    bool preset_is(int n) { return preset() == n; }
    // The Organ page's cards have title strips of the same colour where the browser's "Type"
    // strip is; its ivory "Perc" tab tells the page apart.
    bool browser_open() {
        const auto p = child_pixel(kTypeStripX, kTypeStripY);
        const auto tab = child_pixel(kPercTabX, kPercTabY);
        return p && near_rgb(*p, kCardHead, 2) && tab && luminance(*tab) < 120;
    }
    // Pixels of the main button with `pred` (one read of the whole area).
    template <class P>
    int bar_pixels(P pred) {
        const auto kids = parent().children();
        if (kids.size() != 1) return -1;
        return parent().count_pixels(kids[0], kBarLeft, kBarTop, kBarRight - kBarLeft, kBarBottom - kBarTop, pred);
    }
    int bright_bar_pixels() {
        return bar_pixels([](std::uint32_t p) { return luminance(p) > 170; });
    }
    int accent_bar_pixels() {
        return bar_pixels([](std::uint32_t p) { return near_rgb(p, kAccent, 40); });
    }
    // `mousemove --sync` waits for a motion, which a move onto the pointer's own position
    // never makes: the pointer leaves the spot first.
    void click(int x, int y) {
        ASSERT_TRUE(
            xdotool("mousemove --sync " + screen(x + 40, y + 300) + " mousemove --sync " + screen(x, y) + " click 1"));
    }
    // A digest of the window below the preset bar (one read of the whole area).
    std::uint64_t body_picture() {
        const auto kids = parent().children();
        if (kids.size() != 1) return 0;
        std::uint64_t h = 1469598103934665603ull;  // FNV-1a
        parent().count_pixels(kids[0], 0, kBarBottom + 8, 900, 580 - kBarBottom - 8, [&](std::uint32_t p) {
            h = (h ^ p) * 1099511628211ull;
            return false;
        });
        return h;
    }
    void key(const std::string& name) { ASSERT_TRUE(xdotool("key " + name)); }
    void open_browser() {
        click(kPresetNameX, kHeaderCentreY);
        ASSERT_TRUE(pump_until([&] { return browser_open(); })) << "the click on the preset name opens the browser";
    }

    std::optional<abi::clap_id> preset_id_;
};

TEST_F(EditorBrowserTest, ArrowsAuditionTheSearchedPresetsEscapeGoesBackEnterKeeps) {
    ASSERT_TRUE(preset_is(kInit));
    open_browser();

    // The search field has the focus as the browser opens.
    const std::uint64_t unsearched = body_picture();
    ASSERT_TRUE(xdotool("type --delay 20 lead"));
    // The typed search shows (xdotool returns once the server has the keys; the editor takes
    // them all on its next turn).
    ASSERT_TRUE(pump_until([&] { return body_picture() != unsearched; })) << "the search shows";
    EXPECT_TRUE(preset_is(kInit)) << "typing loads nothing";

    // Init is not among the matches: the first step lands on the first of them, and the steps
    // wrap inside the matches (Bright Lead, Fuzz Lead, Resonant Lead, Ping-Pong Lead,
    // Vibrato Flute).
    key("Down");
    EXPECT_TRUE(pump_until([&] { return preset_is(kBrightLead); })) << "now " << preset().value_or(-1);
    key("Down");
    EXPECT_TRUE(pump_until([&] { return preset_is(kFuzzLead); })) << "now " << preset().value_or(-1);
    key("Up");
    key("Up");
    EXPECT_TRUE(pump_until([&] { return preset_is(kVibratoFlute); })) << "now " << preset().value_or(-1);
    EXPECT_TRUE(browser_open());

    key("Escape");
    EXPECT_TRUE(pump_until([&] { return preset_is(kInit) && !browser_open(); }))
        << "Escape goes back to Init and closes; now " << preset().value_or(-1);

    // The search survives closing; Enter keeps the auditioned preset.
    open_browser();
    key("Down");
    EXPECT_TRUE(pump_until([&] { return preset_is(kBrightLead); })) << "now " << preset().value_or(-1);
    key("Down");
    EXPECT_TRUE(pump_until([&] { return preset_is(kFuzzLead); })) << "now " << preset().value_or(-1);
    key("Return");
    EXPECT_TRUE(pump_until([&] { return !browser_open(); })) << "Enter closes the browser";
    // Nothing is to change from here on, so there is no outcome to wait for: the preset is
    // watched for a while.
    pump_for(kNoChangeWindowMs);
    EXPECT_TRUE(preset_is(kFuzzLead)) << "Enter keeps it; now " << preset().value_or(-1);

    // With the browser closed the keys do nothing (watched for a while, as above).
    key("Down");
    pump_for(kNoChangeWindowMs);
    EXPECT_TRUE(preset_is(kFuzzLead));
    EXPECT_FALSE(browser_open());
}

TEST_F(EditorBrowserTest, TheBarsArrowsStepAndTheStatusLineShowsAndExpires) {
    // The bar's forward arrow steps through the category order with the browser closed.
    click(kForwardArrowX, kHeaderCentreY);
    EXPECT_TRUE(pump_until([&] { return preset_is(21); })) << "Organ Bass follows Init; now " << preset().value_or(-1);
    click(kBackArrowX, kHeaderCentreY);
    EXPECT_TRUE(pump_until([&] { return preset_is(kInit); })) << "now " << preset().value_or(-1);

    const auto resting_now =
        read_when_still([&](auto done) { return pump_until(done); }, [&] { return bright_bar_pixels(); });
    ASSERT_TRUE(resting_now) << "the bar comes to rest";
    const int resting = *resting_now;
    ASSERT_GT(resting, 0) << "the preset name shows";
    click(kCopyX, kHeaderCentreY);
    // "Copied" in the text colour stands where the dim category name stood.
    EXPECT_TRUE(pump_until([&] { return bright_bar_pixels() > resting + 10; }, 1400)) << "the status shows";
    EXPECT_TRUE(pump_until([&] { return bright_bar_pixels() == resting; }, kEditorTimeoutMs))
        << "the status expires after 1.5 s and the category comes back";
}

TEST_F(EditorBrowserTest, TheModifiedMarkFollowsTheParameters) {
    EXPECT_EQ(read_when_still([&](auto done) { return pump_until(done); }, [&] { return accent_bar_pixels(); }), 0)
        << "Init as loaded: no mark";
    std::optional<ClapParamInfo> drawbar;
    for (const ClapParamInfo& p : plugin_->params())
        if (p.name == "Upper 16'") drawbar = p;
    ASSERT_TRUE(drawbar) << "an upper drawbar";
    const double was = plugin_->param_value(drawbar->id).value_or(0);
    const double changed = was > 4 ? 0 : 8;

    ClapEvents set;
    set.param_value(0, drawbar->id, changed);
    plugin_->process(256, set);
    EXPECT_TRUE(pump_until([&] { return accent_bar_pixels() > 0; })) << "the '*' shows";

    ClapEvents back;
    back.param_value(0, drawbar->id, was);
    plugin_->process(256, back);
    EXPECT_TRUE(pump_until([&] { return accent_bar_pixels() == 0; })) << "the '*' goes with the change";
}

}  // namespace
}  // namespace quorle::test
