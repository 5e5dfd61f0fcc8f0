// The on-screen keyboard and the split strip of Quorle's editor, through the real binary in the
// in-repo CLAP and VST3 hosts on this platform's windows (X11 under a private Xvfb, Win32 under
// Wine): pressing a key sounds its note and releasing it (or closing the window while it is held)
// ends it; dragging the Split handle moves "Split" in one edit, and closing the window mid-drag
// still ends that edit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "hosts/clap_editor_fixture.hpp"
#include "hosts/vst3_gui_host.hpp"
#include "quorle_test_paths.hpp"

namespace quorle::test {
namespace {

using namespace quorle::clap;

// Geometry at 900 x 580 (window coordinates): the body is inset 3 px at the sides and the
// bottom; the keyboard (24..96, 43 white keys) is the bottom 48 px, the strip the 24 above it
// with a gap of 3.
constexpr float kKeysLeft = 3, kKeysWidth = 894, kWhiteKey = kKeysWidth / 43;
constexpr int kKeysLowerY = 569;  // below the black keys
constexpr int kStripY = 513;
constexpr int kTimeoutMs = kOutcomeDeadlineMs;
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
    // Audio advances one block per turn of the loop, so on a slow machine (a sanitizer build,
    // a busy CI host) a release tail takes longer by the clock: wait generously, since both
    // return as soon as the sound is there or gone.
    static constexpr int kAudioWaitMs = 30000;
    bool sounding() {
        return pump_until([&] { return peak_ > 0.02f; }, kAudioWaitMs);
    }
    bool silent() {
        return pump_until([&] { return peak_ < 2e-3f; }, kAudioWaitMs);
    }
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
    const auto last_key = child_pixel(white_key_x(25), kKeysLowerY);
    ASSERT_TRUE(last_key);
    ASSERT_TRUE(xdotool("mousedown 1"));
    EXPECT_TRUE(sounding());
    ASSERT_TRUE(xdotool("mousemove --sync " + screen(white_key_x(23), kKeysLowerY)));
    ASSERT_TRUE(xdotool("mousemove --sync " + screen(white_key_x(25), kKeysLowerY)));
    // The last key is drawn held once the editor has followed the glissando to it.
    EXPECT_TRUE(pump_until([&] { return child_pixel(white_key_x(25), kKeysLowerY) != last_key; }))
        << "the glissando reaches the last key";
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
    ASSERT_TRUE(xdotool("mousemove --sync " + screen(kSplit43X, kStripY)));
    EXPECT_TRUE(pump_until([&] { return split() == 43; })) << "split " << split().value_or(-1);
    ASSERT_TRUE(xdotool("mouseup 1"));
    EXPECT_TRUE(pump_until([&] { return edit_ended(*split_id_); })) << "the release ends the edit";
    EXPECT_EQ(split(), 43);
}

class Vst3KeyboardTest : public PlatformGuiTest {
protected:
    void SetUp() override {
        PlatformGuiTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (!xdotool_installed()) GTEST_SKIP() << "the keyboard tests press keys with xdotool";
        std::string error;
        module_ = Vst3Module::load(QUORLE_VST3_BUNDLE_PATH, &error);
        ASSERT_NE(module_, nullptr) << error;
        plugin_ = module_->create();
        ASSERT_NE(plugin_, nullptr);
        ASSERT_TRUE(plugin_->setup(48000, 512));
        ASSERT_TRUE(plugin_->activate(true));
        ASSERT_TRUE(plugin_->set_processing(true));
        for (const auto& p : plugin_->parameters()) {
            std::string title;
            for (const auto c : p.title) {
                if (!c) break;
                title += char(c);
            }
            if (title == "Split") split_id_ = p.id;
        }
        ASSERT_TRUE(split_id_);
        editor_ = std::make_unique<Vst3EditorHost>(*plugin_);
        ASSERT_TRUE(editor_->open(parent().id(), std::nullopt, &error)) << error;
        ASSERT_TRUE(pump_until([&] { return painted(); }));
    }
    void TearDown() override {
        if (editor_ && editor_->is_open()) editor_->close();
        editor_.reset();
        if (plugin_) {
            plugin_->set_processing(false);
            plugin_->activate(false);
        }
        plugin_.reset();
        module_.reset();
        PlatformGuiTest::TearDown();
    }
    bool pump_until(const std::function<bool()>& done, int ms = kTimeoutMs) {
        return PlatformGuiTest::pump_until(
            [&] {
                Vst3Block block(256);
                plugin_->process(block);
                peak_ = peak_of(block.outputs[0]);
                if (editor_->is_open()) editor_->run_loop().run_for(5);
            },
            done, ms);
    }
    bool painted() {
        const auto kids = parent().children();
        return kids.size() == 1 && parent().pixel(kids[0], 1, 300) == kBackground;
    }
    int split() { return int(std::lround(36 + 13 * plugin_->controller()->getParamNormalized(*split_id_))); }
    // What the host heard about Split, in order.
    std::vector<Vst3ComponentHandler::Kind> split_calls() {
        std::vector<Vst3ComponentHandler::Kind> kinds;
        for (const auto& call : plugin_->handler().calls())
            if (call.id == *split_id_) kinds.push_back(call.kind);
        return kinds;
    }
    // Presses the Split handle at C3 and drags it to G2.
    void drag_split_to_43() {
        plugin_->handler().clear();
        ASSERT_TRUE(move_pointer(kSplit48X, kStripY));
        ASSERT_TRUE(xdotool("mousedown 1"));
        ASSERT_TRUE(xdotool("mousemove --sync " + screen(kSplit43X, kStripY)));
        EXPECT_TRUE(pump_until([&] { return split() == 43; })) << split();
    }

    std::shared_ptr<Vst3Module> module_;
    std::unique_ptr<Vst3Instance> plugin_;
    std::unique_ptr<Vst3EditorHost> editor_;
    std::optional<Steinberg::Vst::ParamID> split_id_;
    float peak_ = 0;
};

TEST_F(Vst3KeyboardTest, AKeyPlaysAndTheSplitHandleMovesSplit) {
    ASSERT_TRUE(move_pointer(white_key_x(21), kKeysLowerY));
    ASSERT_TRUE(xdotool("mousedown 1"));
    EXPECT_TRUE(pump_until([&] { return peak_ > 0.02f; })) << "the key plays";
    ASSERT_TRUE(xdotool("mouseup 1"));
    EXPECT_TRUE(pump_until([&] { return peak_ < 2e-3f; })) << "and stops";

    ASSERT_EQ(split(), 48);
    drag_split_to_43();
    ASSERT_TRUE(xdotool("mouseup 1"));
    EXPECT_TRUE(pump_until([&] {
        return !split_calls().empty() && split_calls().back() == Vst3ComponentHandler::Kind::End;
    })) << "the release ends the edit";
    EXPECT_EQ(split(), 43);
    // One edit: Begin, the Sets of the drag, End.
    const auto kinds = split_calls();
    ASSERT_GE(kinds.size(), 3u);
    EXPECT_EQ(kinds.front(), Vst3ComponentHandler::Kind::Begin);
    EXPECT_EQ(kinds.back(), Vst3ComponentHandler::Kind::End);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), Vst3ComponentHandler::Kind::Begin), 1);
}

TEST_F(Vst3KeyboardTest, ClosingTheWindowMidDragEndsTheEdit) {
    drag_split_to_43();
    editor_->close();
    const auto kinds = split_calls();
    ASSERT_GE(kinds.size(), 2u);
    EXPECT_EQ(kinds.front(), Vst3ComponentHandler::Kind::Begin);
    EXPECT_EQ(kinds.back(), Vst3ComponentHandler::Kind::End) << "the host is not left inside an edit";
    ASSERT_TRUE(xdotool("mouseup 1"));
}

}  // namespace
}  // namespace quorle::test
