// The editor program's update with no window: pages, copy and paste through a scripted
// clipboard with their status texts and durations, gesture forwarding, and the refresh ticks
// that expire the status line.
#include <gtest/gtest.h>

#include <cstdlib>

#include "kestrune/src/presets/preset_text.hpp"
#include "src/editor/gesture_forwarding.hpp"
#include "src/editor/start_page.hpp"
#include "src/presets/preset_clipboard.hpp"
#include "src/presets/preset_loading.hpp"
#include "tests/unit/editor_support.hpp"
#include "tests/unit/test_environment.hpp"
#include "toolkit/toolkit.hpp"

namespace quorle::editor {
namespace {

namespace sh = quorle::pallidor::shell;
using testing::ProgramFixture;
using namespace std::chrono_literals;

class EditorProgramTest : public ::testing::Test {
protected:
    // The environment belongs to the whole process: a value inherited from the shell or left by
    // another test would change the page that make() opens on. It is therefore cleared on both
    // sides of each test.
    void SetUp() override { test::set_env(kStartPageVariable, nullptr); }
    void TearDown() override { test::set_env(kStartPageVariable, nullptr); }

    void send(QuorleGui& s, Message m) { EditorApp::update(s, std::move(m)); }
    // Stands in for the window's refresh. It moves no time, so a test of expiry advances f.clock
    // first and ticks afterwards.
    void tick(QuorleGui& s) { send(s, to_shell_message(sh::shell_msg::Tick{})); }

    ProgramFixture f;
};

TEST_F(EditorProgramTest, SetPageShowsThePageAndDropsHoverBookkeeping) {
    QuorleGui s = f.make();
    EXPECT_EQ(s.page, kOrganPage);
    s.mod_drag.hint_slot = 1;
    s.mod_drag.hovered_target = 3;
    // Both deadlines lie in the future and the clock isn't moved, so if the flash goes and the
    // notice stays, the page switch did it and not expiry.
    s.mod_drag.flash = pallidor::modulation::Flash{2, f.clock.now + 3s};
    s.mod_drag.notice = pallidor::modulation::Notice{"kept", f.clock.now + 4s};
    s.mod_drag.selected = 6;
    send(s, SetPage{kFxPage});
    EXPECT_EQ(s.page, kFxPage);
    EXPECT_FALSE(s.mod_drag.hint_slot);
    // 255 is the value for no hovered target; unlike the neighbouring fields this one is no
    // optional.
    EXPECT_EQ(s.mod_drag.hovered_target, 255);
    EXPECT_FALSE(s.mod_drag.flash);
    ASSERT_TRUE(s.mod_drag.notice);
    EXPECT_EQ(s.mod_drag.notice->text, "kept");
    EXPECT_EQ(s.mod_drag.selected, 6) << "the selection survives a page switch";
    send(s, SetPage{kOrganPage});
    EXPECT_EQ(s.page, kOrganPage);
}

TEST_F(EditorProgramTest, CopyWritesThePresetTextAndShowsCopiedForOneAndAHalfSeconds) {
    // Full travel of the first upper drawbar, normalized 1.0, must appear in the text as "upper1 =
    // 8": index 0 is written as number 1 and the position on the drawbar's own scale.
    f.params->upper_drawbars[0].pos.set_normalized(1.0f);
    QuorleGui s = f.make();
    send(s, CopyPreset{});
    ASSERT_TRUE(f.clipboard.text);
    // rfind with start position 0 can match only at the very beginning, so this checks that the
    // text starts with the header line.
    EXPECT_EQ(f.clipboard.text->rfind("quorle-preset v1\n", 0), 0u);
    EXPECT_NE(f.clipboard.text->find("upper1 = 8\n"), std::string::npos);
    EXPECT_EQ(s.shell.status.text, "Copied");
    EXPECT_FALSE(s.shell.status.is_error);
    ASSERT_TRUE(s.shell.status.deadline);
    EXPECT_EQ(*s.shell.status.deadline, f.clock.now + 1500ms);
    EXPECT_FALSE(s.mod_drag.notice);
    EXPECT_TRUE(f.gui.calls.empty()) << "copying changes no parameter";
}

TEST_F(EditorProgramTest, CopyFailureShowsAnErrorAndTheFullMessageAsANotice) {
    f.clipboard.write_error = "no selection owner";
    QuorleGui s = f.make();
    send(s, CopyPreset{});
    EXPECT_EQ(s.shell.status.text, "Copy failed");
    EXPECT_TRUE(s.shell.status.is_error);
    EXPECT_EQ(*s.shell.status.deadline, f.clock.now + 1500ms);
    ASSERT_TRUE(s.mod_drag.notice);
    // The status line keeps the short text, while the notice adds the failed step and the
    // clipboard's own reason, and stays 4 s instead of 1.5 s.
    EXPECT_EQ(s.mod_drag.notice->text, "Copy failed: clipboard write failed: no selection owner");
    EXPECT_EQ(s.mod_drag.notice->deadline, f.clock.now + 4s);
    EXPECT_TRUE(s.mod_drag.notice->emphasised);
}

TEST_F(EditorProgramTest, PasteLoadsTheSoundThroughGesturesWithoutThePresetParameter) {
    params::QuorleParams other;
    other.upper_drawbars[2].pos.set_normalized(0.5f);
    other.perc_on.set_normalized(1.0f);
    // The writer hands the finished text to this callback, whose return value is an optional
    // error; nullopt reports success. The text goes straight into the scripted clipboard, so the
    // test doesn't depend on CopyPreset.
    presets::write_preset_text(other, [&](std::string t) -> std::optional<std::string> {
        f.clipboard.text = std::move(t);
        return std::nullopt;
    });
    QuorleGui s = f.make();
    send(s, PastePreset{});
    EXPECT_EQ(s.shell.status.text, "Pasted");
    EXPECT_FALSE(s.shell.status.is_error);
    EXPECT_EQ(*s.shell.status.deadline, f.clock.now + 1500ms);
    // One complete begin, set, end per edit; the Preset parameter is not among them.
    ASSERT_EQ(f.gui.calls.size(), 3 * presets::kPastedPresetEditCount);
    // The size asserted above is a multiple of three, which keeps i + 1 and i + 2 in range.
    for (std::size_t i = 0; i < f.gui.calls.size(); i += 3) {
        EXPECT_EQ(f.gui.calls[i].kind, 'b');
        EXPECT_EQ(f.gui.calls[i + 1].kind, 's');
        EXPECT_EQ(f.gui.calls[i + 2].kind, 'e');
        EXPECT_NE(f.gui.calls[i].param, &f.params->preset);
    }
    // Compared with the source's value rather than 0.5, since value() need not be on the
    // normalized scale.
    EXPECT_EQ(f.params->upper_drawbars[2].pos.value(), other.upper_drawbars[2].pos.value());
    EXPECT_TRUE(f.params->perc_on.value());
}

TEST_F(EditorProgramTest, PasteFailuresChangeNothingAndSayWhy) {
    struct Case {
        std::optional<std::string> clipboard;
        std::string notice;
    };
    // With nullopt the read itself fails and its reason is passed on; "hello" is read without
    // trouble but refused as not being a sound.
    const Case cases[] = {
        {std::nullopt, "Paste failed: clipboard read failed: no owner"},
        {std::string(""), "Paste failed: the clipboard is empty"},
        {std::string("hello\n"), "Paste failed: the clipboard doesn't hold a Quorle sound"},
    };
    for (const auto& c : cases) {
        f.clipboard.text = c.clipboard;
        // The recorder is shared by all cases, so it is emptied for each, and a new QuorleGui
        // keeps the previous case's notice from satisfying the checks.
        f.gui.calls.clear();
        QuorleGui s = f.make();
        send(s, PastePreset{});
        EXPECT_EQ(s.shell.status.text, "Paste failed");
        EXPECT_TRUE(s.shell.status.is_error);
        ASSERT_TRUE(s.mod_drag.notice);
        EXPECT_EQ(s.mod_drag.notice->text, c.notice);
        EXPECT_EQ(s.mod_drag.notice->deadline, f.clock.now + 4s);
        EXPECT_TRUE(f.gui.calls.empty());
    }
}

TEST_F(EditorProgramTest, DroppedTextIsPastedLikeTheClipboardsWithoutReadingIt) {
    params::QuorleParams other;
    other.upper_drawbars[2].pos.set_normalized(0.5f);
    std::string sound;
    presets::write_preset_text(other, [&](std::string t) -> std::optional<std::string> {
        sound = std::move(t);
        return std::nullopt;
    });
    struct Case {
        std::string text;
        std::string notice;  // empty: pasted
    };
    const Case cases[] = {
        {sound, ""},
        {"", "Paste failed: the clipboard is empty"},
        {"hello\n", "Paste failed: the clipboard doesn't hold a Quorle sound"},
        {sound.substr(0, sound.size() / 2), ""},  // truncated: refused whole
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        // This isn't a sound, so a PasteText that read the clipboard instead of its own text would
        // fail the first case.
        f.clipboard.text = std::string("clipboard must stay unread");
        f.gui.calls.clear();
        QuorleGui s = f.make();
        send(s, PasteText{c.text});
        // The text decides which outcome is expected, not the notice: the truncated case also has
        // an empty one, yet must fail.
        if (c.text == sound) {
            EXPECT_EQ(s.shell.status.text, "Pasted");
            EXPECT_FALSE(s.shell.status.is_error);
            EXPECT_EQ(f.gui.calls.size(), 3 * presets::kPastedPresetEditCount);
            EXPECT_EQ(f.params->upper_drawbars[2].pos.value(), other.upper_drawbars[2].pos.value());
            continue;
        }
        EXPECT_EQ(s.shell.status.text, "Paste failed");
        EXPECT_TRUE(s.shell.status.is_error);
        // The first case has already changed the shared parameters, so a refused paste is
        // recognised by the absence of host calls, not by parameter values.
        EXPECT_TRUE(f.gui.calls.empty());
        ASSERT_TRUE(s.mod_drag.notice);
        // For the truncated sound only the prefix is checked; the exact reason is left open.
        if (!c.notice.empty())
            EXPECT_EQ(s.mod_drag.notice->text, c.notice);
        else
            EXPECT_EQ(s.mod_drag.notice->text.rfind("Paste failed: ", 0), 0u);
    }
}

TEST_F(EditorProgramTest, ParamGesturesReachTheHostInOrder) {
    QuorleGui s = f.make();
    const bridge::params::ParamRef ref{bridge::params::ParamKind::Bool, &f.params->perc_on};
    // Set forwards a bare set, leaving begin and end to messages of their own. SetOnce below is a
    // complete gesture and yields three calls from one message.
    send(s, Param{{GestureKind::Set, 1.0f, ref}});
    ASSERT_EQ(f.gui.calls.size(), 1u);
    EXPECT_EQ(f.gui.calls[0].kind, 's');
    f.gui.calls.clear();
    send(s, Param{{GestureKind::SetOnce, 0.0f, ref}});
    ASSERT_EQ(f.gui.calls.size(), 3u);
    EXPECT_EQ(f.gui.calls[0].kind, 'b');
    EXPECT_EQ(f.gui.calls[1].kind, 's');
    EXPECT_EQ(f.gui.calls[1].value, 0.0f);
    EXPECT_EQ(f.gui.calls[2].kind, 'e');
    for (const auto& c : f.gui.calls) EXPECT_EQ(c.param, &f.params->perc_on);
}

// The copy's deadline is 1500 ms away. The tick at 1499 ms must keep the line and the one at
// exactly 1500 ms must clear it, so the deadline itself counts as expired.
TEST_F(EditorProgramTest, TheStatusLineExpiresAtTheFirstTickAtOrAfterItsDeadline) {
    QuorleGui s = f.make();
    EXPECT_FALSE(has_pending_deadline(s));
    send(s, CopyPreset{});
    EXPECT_TRUE(has_pending_deadline(s)) << "the window keeps ticking while the line shows";
    f.clock.advance(1499ms);
    tick(s);
    EXPECT_TRUE(s.shell.status.deadline);
    f.clock.advance(1ms);
    tick(s);
    EXPECT_FALSE(s.shell.status.deadline);
    EXPECT_FALSE(has_pending_deadline(s));
}

TEST_F(EditorProgramTest, TicksFollowTheModifiedMark) {
    QuorleGui s = f.make();
    // This first tick shows that an untouched sound isn't marked; the drawbar is then changed
    // without any message, so the next tick has to find the difference itself.
    tick(s);
    EXPECT_FALSE(s.preset_modified);
    f.params->upper_drawbars[4].pos.set_normalized(1.0f);
    tick(s);
    EXPECT_TRUE(s.preset_modified);
}

// Two openings from one fixture give different pages, so the variable can't be cached after the
// first read. Text that doesn't parse falls back to the Organ page.
TEST_F(EditorProgramTest, TheStartPageComesFromTheEnvironmentOnEveryOpening) {
    test::set_env(kStartPageVariable, "1");
    EXPECT_EQ(f.make().page, kFxPage);
    test::set_env(kStartPageVariable, "junk");
    EXPECT_EQ(f.make().page, kOrganPage);
}

TEST(EditorStartPage, ParsesUnsignedDecimalsOnly) {
    // 18446744073709551615 is 2^64 - 1, the largest 64-bit unsigned value; one more must be
    // refused rather than wrap to 0. A leading plus and leading zeros are accepted, spaces and a
    // minus are not. Whether such a page exists plays no part in parsing.
    const std::pair<const char*, std::optional<Page>> cases[] = {
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"-1", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"abc", std::nullopt},
        {"18446744073709551616", std::nullopt},
        {"0", 0},
        {"1", 1},
        {"01", 1},
        {"+2", 2},
        {"18446744073709551615", 18446744073709551615ull},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(parse_page(text), expected) << '"' << text << '"';
}

TEST_F(EditorProgramTest, SubscriptionTurnsTheRefreshEventIntoATickAndResizesIntoTheWindowState) {
    QuorleGui s = f.make();
    auto sub = EditorApp::subscription(s);
    std::vector<Message> out;
    sub.collect(toolkit::window::Refresh{}, toolkit::Status::Ignored, out);
    ASSERT_EQ(out.size(), 1u);
    ASSERT_TRUE(std::holds_alternative<Shell>(out[0]));
    EXPECT_TRUE(std::holds_alternative<sh::shell_msg::Tick>(std::get<Shell>(out[0]).message));
    // collect appends to the vector, so it is emptied before the next event is judged.
    out.clear();
    // Pointer moves anywhere, (0, 0) included, are not refreshes.
    sub.collect(toolkit::mouse::CursorMoved{{0, 0}}, toolkit::Status::Ignored, out);
    EXPECT_TRUE(out.empty()) << "no drag runs: nothing follows the pointer";
    // The window state takes the logical size and the window's own scale, in one store.
    sub.collect(toolkit::window::Resized{{1200, 800}, 1.5f}, toolkit::Status::Ignored, out);
    ASSERT_EQ(out.size(), 1u);
    // Collecting only produces the message; the size reaches the window state when update handles
    // it.
    send(s, std::move(out[0]));
    const auto w = f.window_state->load();
    EXPECT_EQ(w.width, 1200);
    EXPECT_EQ(w.height, 800);
    EXPECT_EQ(w.window_scale, 1.5f);
    // The window's own scale is kept apart from this one, which a resize must leave alone.
    EXPECT_EQ(w.scale, 1.0f);
    EXPECT_EQ(s.window.width, 1200);
}

// Through the toolkit's runtime, as the window drives it: a click on the copy button writes
// the clipboard; a click on the FX tab switches the page.
TEST_F(EditorProgramTest, ClicksInTheHeaderReachTheProgram) {
    // This platform's clipboard does nothing, so the text found in f.clipboard below must have
    // come through the fixture's context.
    struct NullPlatform final : toolkit::Platform {
        void set_cursor(toolkit::mouse::Interaction) override {}
        toolkit::ClipboardText read_clipboard() override { return {}; }
        std::string write_clipboard(const std::string&) override { return {}; }
        void capture_pointer(bool) override {}
        void request_redraw() override {}
    } platform;
    toolkit::Runtime<EditorApp> runtime(platform, f.init(), f.context(), {900, 580});
    // The button events carry no position; the press lands where the last CursorMoved put the
    // pointer, so the move has to come first.
    auto click = [&](float x, float y) {
        runtime.handle(toolkit::mouse::CursorMoved{{x, y}});
        runtime.handle(toolkit::mouse::ButtonPressed{});
        runtime.handle(toolkit::mouse::ButtonReleased{});
    };
    // The coordinates hold for the 900 by 580 layout given to the runtime and need changing if the
    // header's layout does. The copy click follows on the FX page, so it also shows that the
    // button works there.
    click(731, 22);
    EXPECT_EQ(runtime.state().page, kFxPage);
    click(449, 22);
    ASSERT_TRUE(f.clipboard.text);
    EXPECT_EQ(f.clipboard.text->rfind("quorle-preset v1", 0), 0u);
    EXPECT_EQ(runtime.state().shell.status.text, "Copied");
}

}  // namespace
}  // namespace quorle::editor
