// The on-screen keyboard and the split strip of Quorle's editor, through the real binary in the
// in-repo CLAP and VST3 hosts under a private Xvfb: pressing a key sounds its note and releasing
// it (or closing the window while it is held) ends it; dragging the Split handle moves "Split".
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "hosts/clap_editor_fixture.hpp"
#include "hosts/vst3_gui_host.hpp"

namespace quorle::test {
namespace {

using namespace quorle::clap;

// Geometry at 900 x 580 (window coordinates): the body is inset 3 px at the sides and the
// bottom; the keyboard (24..96, 43 white keys) is the bottom 48 px, the strip the 24 above it
// with a gap of 3.
constexpr float kKeysLeft = 3, kKeysWidth = 894, kWhiteKey = kKeysWidth / 43;
constexpr int kKeysLowerY = 569;  // below the black keys
constexpr int kStripY = 513;
constexpr int kTimeoutMs = 4000;
constexpr std::uint32_t kBackground = 0x08090A;

// The middle of white key `n` (its index among the white keys from C1).
int white_key_x(int white_index) { return int(kKeysLeft + (float(white_index) + 0.5f) * kWhiteKey); }
// Split value 48 (C3) sits on the boundary 14 white keys from the left; 43 (G2) lies between
// F#2 and G2, 11 white keys and a quarter of a black key on.
constexpr int kSplit48X = int(kKeysLeft + 14 * kWhiteKey);
constexpr int kSplit43X = int(kKeysLeft + 11 * kWhiteKey + 0.15f * kWhiteKey);

float peak_of(const std::vector<float>& v) {
    float p = 0;
    for (float s : v) p = std::max(p, std::abs(s));
    return p;
}

class ClapKeyboardTest : public ClapEditorTest {
protected:
    void SetUp() override {
        ClapEditorTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        split_id_ = param_id("Split");
        ASSERT_TRUE(split_id_);
    }
    bool sounding() { return pump_until([&] { return peak_ > 0.02f; }); }
    bool silent() { return pump_until([&] { return peak_ < 2e-3f; }); }
    std::optional<int> split() {
        const auto v = plugin_->param_value(*split_id_);
        // CLAP carries Split as steps above its lowest note, C2 (36).
        return v ? std::optional<int>(36 + int(std::lround(*v))) : std::nullopt;
    }

    std::optional<abi::clap_id> split_id_;
};

TEST_F(ClapKeyboardTest, PressingAKeySoundsItsNoteAndReleasingItEndsIt) {
    ASSERT_TRUE(silent());
    ASSERT_TRUE(move_pointer(white_key_x(21), kKeysLowerY));  // C4
    ASSERT_TRUE(xdotool("mousedown 1"));
    EXPECT_TRUE(sounding()) << "the pressed key plays";
    ASSERT_TRUE(xdotool("mouseup 1"));
    EXPECT_TRUE(silent()) << "the released key stops";

    // A glissando: each key ends as the next begins, and the last ends with the release.
    ASSERT_TRUE(xdotool("mousedown 1"));
    EXPECT_TRUE(sounding());
    ASSERT_TRUE(xdotool("mousemove --sync " + screen(white_key_x(23), kKeysLowerY)));
    ASSERT_TRUE(xdotool("mousemove --sync " + screen(white_key_x(25), kKeysLowerY)));
    pump_for(150);
    ASSERT_TRUE(xdotool("mouseup 1"));
    EXPECT_TRUE(silent()) << "no key of the glissando stays on";
}

TEST_F(ClapKeyboardTest, ClosingTheWindowWithAKeyDownEndsTheNote) {
    ASSERT_TRUE(move_pointer(white_key_x(28), kKeysLowerY));  // C5
    ASSERT_TRUE(xdotool("mousedown 1"));
    ASSERT_TRUE(sounding());
    plugin_->gui_close();
    EXPECT_TRUE(silent()) << "the note ends with the window";
    ASSERT_TRUE(xdotool("mouseup 1"));
}

TEST_F(ClapKeyboardTest, DraggingTheSplitHandleMovesSplit) {
    ASSERT_EQ(split(), 48);
    ASSERT_TRUE(move_pointer(kSplit48X, kStripY));
    ASSERT_TRUE(xdotool("mousedown 1"));
    pump_for(100);
    ASSERT_TRUE(xdotool("mousemove --sync " + screen(kSplit43X, kStripY)));
    EXPECT_TRUE(pump_until([&] { return split() == 43; })) << "split " << split().value_or(-1);
    ASSERT_TRUE(xdotool("mouseup 1"));
    pump_for(100);
    EXPECT_EQ(split(), 43);
}

class Vst3KeyboardTest : public XvfbTest {
protected:
    void SetUp() override {
        XvfbTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (!xdotool_installed()) GTEST_SKIP() << "the keyboard tests press keys with xdotool";
    }
    bool painted() {
        const auto kids = parent().children();
        return kids.size() == 1 && parent().pixel(kids[0], 1, 300) == kBackground;
    }
};

TEST_F(Vst3KeyboardTest, AKeyPlaysAndTheSplitHandleMovesSplit) {
    std::string error;
    auto module = Vst3Module::load(QUORLE_VST3_BUNDLE_PATH, &error);
    ASSERT_NE(module, nullptr) << error;
    auto plugin = module->create();
    ASSERT_NE(plugin, nullptr);
    ASSERT_TRUE(plugin->setup(48000, 512));
    ASSERT_TRUE(plugin->activate(true));
    ASSERT_TRUE(plugin->set_processing(true));
    std::optional<Steinberg::Vst::ParamID> split_id;
    for (const auto& p : plugin->parameters()) {
        std::string title;
        for (const auto c : p.title) {
            if (!c) break;
            title += char(c);
        }
        if (title == "Split") split_id = p.id;
    }
    ASSERT_TRUE(split_id);
    Vst3EditorHost editor(*plugin);
    ASSERT_TRUE(editor.open(parent().id(), std::nullopt, &error)) << error;
    float peak = 0;
    auto pump = [&] {
        Vst3Block block(256);
        plugin->process(block);
        peak = peak_of(block.outputs[0]);
        editor.run_loop().run_for(5);
    };
    ASSERT_TRUE(XvfbTest::pump_until(pump, [&] { return painted(); }, kTimeoutMs));

    ASSERT_TRUE(move_pointer(white_key_x(21), kKeysLowerY));
    ASSERT_TRUE(xdotool("mousedown 1"));
    EXPECT_TRUE(XvfbTest::pump_until(pump, [&] { return peak > 0.02f; }, kTimeoutMs)) << "the key plays";
    ASSERT_TRUE(xdotool("mouseup 1"));
    EXPECT_TRUE(XvfbTest::pump_until(pump, [&] { return peak < 2e-3f; }, kTimeoutMs)) << "and stops";

    const auto split = [&] {
        return int(std::lround(36 + 13 * plugin->controller()->getParamNormalized(*split_id)));
    };
    ASSERT_EQ(split(), 48);
    plugin->handler().clear();
    ASSERT_TRUE(move_pointer(kSplit48X, kStripY));
    ASSERT_TRUE(xdotool("mousedown 1"));
    XvfbTest::pump_until(pump, [] { return false; }, 100);
    ASSERT_TRUE(xdotool("mousemove --sync " + screen(kSplit43X, kStripY)));
    EXPECT_TRUE(XvfbTest::pump_until(pump, [&] { return split() == 43; }, kTimeoutMs)) << split();
    ASSERT_TRUE(xdotool("mouseup 1"));
    XvfbTest::pump_until(pump, [] { return false; }, 100);
    EXPECT_EQ(split(), 43);
    // One edit: Begin, the Sets of the drag, End.
    std::vector<Vst3ComponentHandler::Kind> kinds;
    for (const auto& call : plugin->handler().calls())
        if (call.id == *split_id) kinds.push_back(call.kind);
    ASSERT_GE(kinds.size(), 3u);
    EXPECT_EQ(kinds.front(), Vst3ComponentHandler::Kind::Begin);
    EXPECT_EQ(kinds.back(), Vst3ComponentHandler::Kind::End);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), Vst3ComponentHandler::Kind::Begin), 1);
    editor.close();
    plugin->set_processing(false);
    plugin->activate(false);
}

}  // namespace
}  // namespace quorle::test
