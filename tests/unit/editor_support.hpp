// Shared pieces of the editor tests: a recording GUI context, a scripted clipboard, a clock the
// test moves by hand, and an editor program state built from fresh shared handles.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "src/editor/editor_program.hpp"
#include "src/quorle_plugin.hpp"

namespace quorle::editor::testing {

struct GestureCall {
    char kind;  // 'b'egin, 's'et, 'e'nd
    const bridge::params::Param* param;
    float value;
};

struct RecordingGui final : bridge::core::GuiContext {
    std::vector<GestureCall> calls;
    void begin_set_parameter(bridge::params::ParamRef p) override { calls.push_back({'b', p.param, 0}); }
    void set_parameter_normalized(bridge::params::ParamRef p, float v) override {
        calls.push_back({'s', p.param, v});
        if (p.param) p.param->set_normalized(v);
    }
    void end_set_parameter(bridge::params::ParamRef p) override { calls.push_back({'e', p.param, 0}); }
};

struct ScriptedClipboard final : ClipboardFacility {
    std::optional<std::string> text;
    std::string read_error = "no owner";
    std::string write_error;  // set: writes fail with it
    int reads = 0, writes = 0;
    toolkit::ClipboardText get_text() override {
        ++reads;
        if (text) return {text, {}};
        return {std::nullopt, read_error};
    }
    std::string set_text(const std::string& t) override {
        ++writes;
        if (!write_error.empty()) return write_error;
        text = t;
        return {};
    }
};

struct ManualClock {
    Clock::time_point now = Clock::time_point(std::chrono::seconds(1000));
    void advance(Clock::duration d) { now += d; }
};

// A program state over fresh handles, wired to the fakes above.
struct ProgramFixture {
    std::shared_ptr<params::QuorleParams> params = std::make_shared<params::QuorleParams>();
    std::shared_ptr<bridge::core::EditorWindowState> window_state = bridge::core::window_state_new(900, 580);
    kestrune::osc_buffer::OscBufferHandle osc = std::make_shared<kestrune::osc_buffer::OscBuffer>();
    RecordingGui gui;
    ScriptedClipboard clipboard;
    ManualClock clock;

    EditorInit init() {
        EditorInit i;
        i.params = params;
        i.note_queue = std::make_shared<kestrune::channels::NoteQueue>();
        i.osc_buffer = osc;
        i.notify = std::make_shared<kestrune::channels::GuiNotify>();
        i.window_state = window_state;
        return i;
    }
    EditorContext context() {
        EditorContext c;
        c.gui = &gui;
        c.clipboard = &clipboard;
        c.now = [this] { return clock.now; };
        return c;
    }
    QuorleGui make() { return EditorApp::create(init(), context()); }
};

}  // namespace quorle::editor::testing
