// The host keeps its keys while Quorle's editor is open, through the real binary in the in-repo
// CLAP host on this platform's windows (X11 under a private Xvfb, Win32 under Wine): a click on
// a knob leaves the keyboard focus with the host's window, which then gets Space; the search
// field of the preset browser takes the focus and the typed text, while the host's shortcuts
// (Ctrl+S) and Alt combinations still reach the host; closing the browser gives the focus back.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

// The editor's own headers first: the platform's macros (Bool, None, Status, ...), which the
// host headers bring in, would rename names in them.
#include "tests/unit/editor_control_boxes.hpp"
#include "tests/unit/editor_support.hpp"

#include "hosts/clap_editor_fixture.hpp"

namespace quorle::test {
namespace {

namespace tk = quorle::toolkit;

// The preset name in the header at 900 x 580: a click there opens the browser.
constexpr int kHostKeysPresetNameX = 230, kHostKeysHeaderY = 22;
// Inside the preset browser's "Type" card, in its title strip right of the "Clear" button; the
// Organ page has a card's title strip there too, and its ivory "Perc" tab where the browser is
// dark.
constexpr int kHostKeysTypeStripX = 150, kHostKeysTypeStripY = 52;
constexpr std::uint32_t kHostKeysCardHead = 0x111316;
constexpr int kHostKeysPercTabX = 37, kHostKeysPercTabY = 325;

int host_keys_ix(float v) { return static_cast<int>(std::lround(v)); }

class EditorHostKeysTest : public ClapEditorTest {
protected:
    void SetUp() override {
        ClapEditorTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The host's window has the keyboard, as a host's frame has after the player used it.
        parent().take_focus();
        ASSERT_TRUE(pump_until([&] { return parent().has_focus(); }));
        parent().take_keys();
    }
    void TearDown() override {
        if (xdotool_installed()) xdotool("keyup ctrl keyup alt mouseup 1");
        ClapEditorTest::TearDown();
    }

    // Waits until the host's window has received `key` (as take_keys() names it).
    bool host_got(const std::string& key) {
        std::vector<std::string> got;
        return pump_until([&] {
            for (auto& k : parent().take_keys()) got.push_back(k);
            return std::find(got.begin(), got.end(), key) != got.end();
        });
    }
    void click(int x, int y) {
        ASSERT_TRUE(
            xdotool("mousemove --sync " + screen(x + 40, y + 40) + " mousemove --sync " + screen(x, y) + " click 1"));
    }
    bool browser_open() {
        const auto strip = child_pixel(kHostKeysTypeStripX, kHostKeysTypeStripY);
        const auto tab = child_pixel(kHostKeysPercTabX, kHostKeysPercTabY);
        const auto dark = [](std::uint32_t p) { return ((p >> 16) & 0xff) + ((p >> 8) & 0xff) + (p & 0xff) < 3 * 120; };
        return strip && *strip == kHostKeysCardHead && tab && dark(*tab);
    }
    // A digest of the window below the header (one read of the whole area).
    std::uint64_t body_picture() {
        const auto kids = parent().children();
        if (kids.size() != 1) return 0;
        std::uint64_t h = 1469598103934665603ull;  // FNV-1a
        parent().count_pixels(kids[0], 0, 40, 900, 540, [&](std::uint32_t p) {
            h = (h ^ p) * 1099511628211ull;
            return false;
        });
        return h;
    }
};

TEST_F(EditorHostKeysTest, AfterAClickOnAKnobTheHostKeepsTheFocusAndGetsSpace) {
    editor::testing::ProgramFixture f;
    const auto controls = editor::testing::control_boxes(f.make(), {900, 580});
    const tk::Rect knob = editor::testing::nth(controls, "knob", 0);
    ASSERT_GT(knob.width, 0);
    click(host_keys_ix(knob.x + knob.width / 2), host_keys_ix(knob.y + knob.height / 2));
    ASSERT_TRUE(xdotool("key space"));
    EXPECT_TRUE(host_got("space")) << "the host's Space starts its transport";
    EXPECT_TRUE(parent().has_focus());
    // The same after a drag on a drawbar.
    const tk::Rect drawbar = editor::testing::nth(controls, "drawbar", 0);
    const int x = host_keys_ix(drawbar.x + drawbar.width / 2), y = host_keys_ix(drawbar.y + drawbar.height / 3);
    ASSERT_TRUE(xdotool("mousemove --sync " + screen(x, y) + " mousedown 1 mousemove --sync " + screen(x, y + 30) +
                        " mouseup 1 key ctrl+s"));
    EXPECT_TRUE(host_got("ctrl+s")) << "the host's Ctrl+S saves";
    EXPECT_TRUE(parent().has_focus());
}

TEST_F(EditorHostKeysTest, TheSearchFieldTypesWhileTheHostKeepsItsShortcuts) {
    click(kHostKeysPresetNameX, kHostKeysHeaderY);
    ASSERT_TRUE(pump_until([&] { return browser_open(); })) << "the click on the preset name opens the browser";
    // The search field has the focus as the browser opens: the editor took the keyboard.
    const std::uint64_t unsearched = body_picture();
    ASSERT_TRUE(xdotool("type lead"));
    EXPECT_TRUE(pump_until([&] { return body_picture() != unsearched; })) << "the search shows";
    EXPECT_FALSE(parent().has_focus());
    const auto typed = parent().take_keys();
    EXPECT_TRUE(std::none_of(typed.begin(), typed.end(), [](const std::string& k) { return k.size() == 1; }))
        << "the host gets none of the typed letters";

    // Keys the field does not use go on to the host.
    ASSERT_TRUE(xdotool("key ctrl+s"));
    EXPECT_TRUE(host_got("ctrl+s"));
    ASSERT_TRUE(xdotool("key alt+x"));
    EXPECT_TRUE(host_got("alt+x"));
    EXPECT_TRUE(browser_open());

    // Escape closes the browser, and the keyboard goes back to the host.
    ASSERT_TRUE(xdotool("key Escape"));
    ASSERT_TRUE(pump_until([&] { return !browser_open(); })) << "Escape closes the browser";
    EXPECT_TRUE(pump_until([&] { return parent().has_focus(); })) << "the host has the keyboard again";
    ASSERT_TRUE(xdotool("key space"));
    EXPECT_TRUE(host_got("space"));
}

}  // namespace
}  // namespace quorle::test
