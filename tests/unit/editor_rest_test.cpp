// The editor at rest: on each page and each effect panel, at both scales, a refresh tick with
// nothing changed repaints no pixel and asks for no further frame; audio on the scope, a turning
// rotor and a held key repaint only where they are drawn (the scope and the rotors without a
// view rebuilt); the Chorus and Flanger displays keep
// the window drawing while their effect is on and stand still while it is off.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "kestrune/src/params/fx_settings.hpp"
#include "src/editor/start_page.hpp"
#include "src/editor/theme.hpp"
#include "tests/unit/editor_control_boxes.hpp"
#include "tests/unit/editor_support.hpp"
#include "tests/unit/test_environment.hpp"
#include "tests/unit/toolkit_support.hpp"
#include "toolkit/toolkit.hpp"

namespace quorle::editor {
namespace {

namespace tk = quorle::toolkit;
using kestrune::params::FxKind;
using testing::ProgramFixture;

// The program in a runtime over shared handles the test moves, on the page SYNTH_PAGE names.
struct Editor {
    ProgramFixture fixture;
    EditorInit init = fixture.init();
    kestrune::osc_buffer::DataChannelHandle rotary = kestrune::osc_buffer::data_channel_new(3);
    tk::testing::FakePlatform platform;
    std::optional<tk::Runtime<EditorApp>> runtime;
    tk::Image image;
    float scale;
    unsigned t = 0;

    Editor(float s, Page page, bool animated_on)
        : image(int(std::lround(900 * s)), int(std::lround(580 * s))), scale(s) {
        fixture.params->fx.chorus.on.set_plain(animated_on);
        fixture.params->fx.flanger.on.set_plain(animated_on);
        init.rotary_display = rotary;
        test::set_env(kStartPageVariable, page == kFxPage ? "1" : nullptr);
        runtime.emplace(platform, init, fixture.context(), tk::Size{900 * s, 580 * s}, s);
        test::set_env(kStartPageVariable, nullptr);
        runtime->set_background(theme::BACKGROUND);
    }
    // A partial frame; the repainted area in physical pixels.
    int frame() {
        cairo_t* cr = cairo_create(image.surface());
        int area = 0;
        for (const tk::PixelRect& r : runtime->draw_changes(cr, image.width(), image.height(), scale))
            area += r.width * r.height;
        cairo_destroy(cr);
        return area;
    }
    void click(tk::Point at) {
        runtime->handle(tk::mouse::CursorMoved{{at.x * scale, at.y * scale}});
        runtime->handle(tk::mouse::ButtonPressed{});
        runtime->handle(tk::mouse::ButtonReleased{});
        runtime->handle(tk::mouse::CursorLeft{});
    }
    // On the FX page: shows the panel of `kind` by a click on its rack row (the row after the
    // toggle of "Holds notes", in rack order). False when no row shows it.
    bool show_panel(FxKind kind) {
        const auto boxes = testing::control_boxes(runtime->state(), {900, 580});
        for (std::size_t row = 1; row <= 8; ++row) {
            const tk::Rect toggle = testing::nth(boxes, "toggle", row);
            click({toggle.right() + 30, toggle.y + toggle.height / 2});
            if (runtime->state().fx_rack.selected == std::uint8_t(kind)) return true;
        }
        return false;
    }
    void feed(int samples) {
        for (int i = 0; i < samples; ++i, ++t)
            kestrune::osc_buffer::osc_buffer_push(*fixture.osc, 0.7f * std::sin(0.043f * float(t)));
    }
    // Frames until one repaints nothing (a display settles its caches on its first frames).
    void settle() {
        for (int i = 0; i < 4 && frame() > 0; ++i) runtime->tick();
    }
};

const FxKind kPanels[] = {FxKind::Filter, FxKind::Distortion, FxKind::Chorus, FxKind::Flanger,
                          FxKind::Delay,  FxKind::Reverb,     FxKind::EQ,     FxKind::Rotary};

class EditorRest : public ::testing::TestWithParam<float> {};

TEST_P(EditorRest, AnUnchangedFrameRepaintsNothingOnEveryPageAndPanel) {
    const float s = GetParam();
    auto expect_rest = [](Editor& e, const std::string& what) {
        e.settle();
        for (int tick = 0; tick < 3; ++tick) {
            e.runtime->tick();
            EXPECT_EQ(e.frame(), 0) << what << ": an unchanged tick " << tick << " repainted pixels";
            EXPECT_FALSE(e.runtime->animating()) << what;
        }
    };
    {
        Editor organ(s, kOrganPage, false);
        expect_rest(organ, "the Organ page");
    }
    for (const FxKind kind : kPanels) {
        Editor e(s, kFxPage, false);
        ASSERT_TRUE(e.show_panel(kind)) << int(kind);
        expect_rest(e, "the FX panel of kind " + std::to_string(int(kind)));
    }
}

TEST_P(EditorRest, WhatMovesRepaintsOnlyWhereItIsDrawn) {
    const float s = GetParam();
    struct Mover {
        const char* what;
        std::function<void(Editor&)> act;
        // Read by its display as it draws: a frame without a refresh tick (no view rebuilt)
        // shows it.
        bool live;
    };
    const Mover movers[] = {
        {"sound on the scope", [](Editor& e) { e.feed(1500); }, true},
        {"the rotor turned", [](Editor& e) { e.rotary->write(0, 0.3f), e.rotary->write(1, 0.6f); }, true},
        {"the horn turned again", [](Editor& e) { e.rotary->write(0, 0.35f); }, true},
        {"a key held", [](Editor& e) { e.init.note_queue->held.set(60); }, false},
    };
    for (const bool fx_rotary : {false, true}) {
        Editor e(s, fx_rotary ? kFxPage : kOrganPage, false);
        if (fx_rotary) {
            ASSERT_TRUE(e.show_panel(FxKind::Rotary));
        }
        e.settle();
        const int page_area = e.image.width() * e.image.height();
        for (const Mover& m : movers) {
            const std::string what = std::string(m.what) + (fx_rotary ? " (Rotary panel)" : " (Organ page)");
            m.act(e);
            if (m.live)
                e.runtime->redraw();
            else
                e.runtime->tick();
            const int area = e.frame();
            EXPECT_GT(area, 0) << what;
            // The rotary view, the largest of them, is under a fifth of the Organ page and about
            // a quarter of the page on the Rotary panel.
            EXPECT_LT(area, page_area / (fx_rotary ? 3 : 5)) << what << ": repainted far more than what moved";
            e.runtime->tick();
            EXPECT_EQ(e.frame(), 0) << what << ": the frame after it";
        }
    }
}

TEST_P(EditorRest, AnimatedDisplaysRunOnlyWhileTheirEffectIsOn) {
    const float s = GetParam();
    for (const FxKind kind : {FxKind::Chorus, FxKind::Flanger}) {
        for (const bool on : {true, false}) {
            Editor e(s, kFxPage, on);
            ASSERT_TRUE(e.show_panel(kind));
            e.runtime->tick();
            e.frame();
            e.frame();
            const std::string what = std::string(kind == FxKind::Chorus ? "chorus" : "flanger") + (on ? " on" : " off");
            EXPECT_EQ(e.runtime->animating(), on) << what;
            // A redraw without a tick: a display whose effect runs moves on, one that is off stays.
            e.runtime->redraw();
            EXPECT_EQ(e.frame() > 0, on) << what;
        }
    }
}

// A refresh tick rebuilds the view only when something it is built from changed: a tick whose
// inputs are all as they were asks for no frame at all (no view, no layout), and every real
// change still reaches the screen.
TEST_P(EditorRest, ATickWithUnchangedInputsRebuildsNothing) {
    const float s = GetParam();
    struct Change {
        const char* what;
        std::function<void(Editor&)> act;
        bool rebuilt;    // the tick rebuilds the view and asks for a frame
        bool repainted;  // the next frame repaints pixels
    };
    const Change changes[] = {
        {"nothing", [](Editor&) {}, false, false},
        {"a parameter set to the value it has",
         [](Editor& e) { e.fixture.params->click.set_plain(e.fixture.params->click.value()); }, false, false},
        // The rotors are read as the frame draws: no rebuild, yet a frame drawn shows them.
        {"the rotors turned", [](Editor& e) { e.rotary->write(0, 0.4f), e.rotary->write(1, 0.7f); }, false, true},
        {"a drawbar moved by the host", [](Editor& e) { e.fixture.params->upper_drawbars[0].pos.set_plain(3); }, true,
         true},
        {"the key click turned by the host", [](Editor& e) { e.fixture.params->click.set_plain(0.9f); }, true, true},
        {"percussion switched by the host",
         [](Editor& e) { e.fixture.params->perc_on.set_plain(!e.fixture.params->perc_on.value()); }, true, true},
        {"host modulation on the gain", [](Editor& e) { e.fixture.params->gain.set_modulation_offset(0.3f); }, true,
         true},
        {"a key held", [](Editor& e) { e.init.note_queue->held.set(64); }, true, true},
        {"the rotary speed shown", [](Editor& e) { e.rotary->write(2, 2.0f); }, true, true},
        {"the same key still held", [](Editor&) {}, false, false},
    };
    Editor e(s, kOrganPage, false);
    e.settle();
    for (const Change& c : changes) {
        const int before = e.platform.redraws;
        c.act(e);
        e.runtime->tick();
        EXPECT_EQ(e.platform.redraws > before, c.rebuilt) << c.what << ": a frame was asked for";
        EXPECT_EQ(e.runtime->needs_redraw(), c.rebuilt) << c.what;
        EXPECT_EQ(e.frame() > 0, c.repainted) << c.what << ": pixels repainted";
    }
}

// A message from the editor itself always rebuilds, even when no parameter changes with it.
TEST(EditorViewKey, AMessageRebuildsWhileATickAloneDoesNot) {
    Editor e(1.0f, kOrganPage, false);
    e.settle();
    const auto key = EditorApp::view_key(e.runtime->state());
    ASSERT_TRUE(key.has_value()) << "no deadline runs: the view has a key";
    e.runtime->tick();
    EXPECT_EQ(EditorApp::view_key(e.runtime->state()), key) << "a tick alone";
    e.runtime->send(SetPage{kFxPage});
    EXPECT_NE(EditorApp::view_key(e.runtime->state()), key) << "the page switched";
    EXPECT_TRUE(e.frame() > 0) << "the FX page drawn";
}

// A turning rotor asks for frames only where the rotors are drawn: the Organ page and the
// Rotary panel, not the other effects' panels.
TEST(EditorRotorFrames, OnlyTheOrganPageAndTheRotaryPanelShowTheRotors) {
    {
        Editor e(1.0f, kOrganPage, false);
        EXPECT_TRUE(shows_rotors(e.runtime->state())) << "the Organ page";
    }
    for (const FxKind kind : kPanels) {
        Editor e(1.0f, kFxPage, false);
        ASSERT_TRUE(e.show_panel(kind)) << int(kind);
        EXPECT_EQ(shows_rotors(e.runtime->state()), kind == FxKind::Rotary) << "panel " << int(kind);
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, EditorRest, ::testing::Values(1.0f, 1.75f));

}  // namespace
}  // namespace quorle::editor
