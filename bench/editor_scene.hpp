// The editor program in the toolkit's runtime at 900 x 580 logical pixels, drawn offscreen into
// an image the size of the window, with a host that takes every gesture and a window that does
// nothing: the scene the editor's frame benchmarks measure. It opens on the Organ page, with the
// preset browser open if asked, or on the FX page with one effect's panel shown.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>

#include "src/editor/editor_program.hpp"
#include "src/quorle_plugin.hpp"
#include "toolkit/runtime/runtime.hpp"

namespace quorle::bench {

namespace tk = quorle::toolkit;

struct NullPlatform final : tk::Platform {
    void set_cursor(tk::mouse::Interaction) override {}
    tk::ClipboardText read_clipboard() override { return {std::nullopt, "none"}; }
    std::string write_clipboard(const std::string&) override { return "none"; }
    void capture_pointer(bool) override {}
    void request_redraw() override {}
};

struct NullGui final : bridge::core::GuiContext {
    void begin_set_parameter(bridge::params::ParamRef) override {}
    void set_parameter_normalized(bridge::params::ParamRef p, float v) override {
        if (p.param) p.param->set_normalized(v);
    }
    void end_set_parameter(bridge::params::ParamRef) override {}
};

// The editor program, opened on the FX page with an effect's panel shown when one is named.
struct ScenePageApp {
    using State = editor::QuorleGui;
    using Message = editor::Message;
    using Context = editor::EditorContext;
    struct Init {
        editor::EditorInit editor;
        std::optional<std::uint8_t> fx_effect;  // an FxKind
    };
    static State create(Init init, Context context) {
        State s = editor::EditorApp::create(std::move(init.editor), std::move(context));
        if (init.fx_effect) {
            s.page = editor::kFxPage;
            s.fx_rack.selected = *init.fx_effect;
        }
        return s;
    }
    static tk::Task<Message> update(State& s, Message m) { return editor::EditorApp::update(s, std::move(m)); }
    static tk::Element<Message> view(const State& s) { return editor::EditorApp::view(s); }
    static tk::Subscription<Message> subscription(const State& s) { return editor::EditorApp::subscription(s); }
};

// The preset name in the header (logical pixels): a click there opens the browser.
inline constexpr tk::Point kPresetName{230, 22};
inline constexpr int kSamplesPerFrame = 750;  // about 15.6 ms of audio at 48 kHz

class EditorScene {
public:
    EditorScene(float scale, bool browser_open, std::optional<std::uint8_t> fx_effect = std::nullopt)
        : scale_(scale), image_(int(std::lround(900 * scale)), int(std::lround(580 * scale))) {
        ScenePageApp::Init init;
        init.editor.params = params_;
        init.editor.note_queue = std::make_shared<kestrune::channels::NoteQueue>();
        init.editor.osc_buffer = osc_;
        init.editor.rotary_display = rotary_;
        init.editor.notify = std::make_shared<kestrune::channels::GuiNotify>();
        init.editor.window_state = bridge::core::window_state_new(900, 580);
        init.fx_effect = fx_effect;
        editor::EditorContext context;
        context.gui = &gui_;
        runtime_ = std::make_unique<tk::Runtime<ScenePageApp>>(
            platform_, std::move(init), context, tk::Size{float(image_.width()), float(image_.height())}, scale);
        if (browser_open) {
            const tk::Point at{kPresetName.x * scale, kPresetName.y * scale};
            runtime_->handle(tk::mouse::CursorMoved{at});
            runtime_->handle(tk::mouse::ButtonPressed{});
            runtime_->handle(tk::mouse::ButtonReleased{});
            runtime_->handle(tk::mouse::CursorLeft{});
        }
        cr_ = cairo_create(image_.surface());
        full_frame();
    }
    ~EditorScene() { cairo_destroy(cr_); }
    EditorScene(const EditorScene&) = delete;
    EditorScene& operator=(const EditorScene&) = delete;

    void feed_audio() {
        for (int i = 0; i < kSamplesPerFrame; ++i, ++t_)
            kestrune::osc_buffer::osc_buffer_push(
                *osc_, 0.6f * std::sin(0.031f * float(t_)) * (0.75f + 0.25f * std::sin(0.0007f * float(t_))));
    }
    // The rotors a frame's worth further round (turns), as a turning Rotary publishes them.
    void turn_rotors() {
        phase_ += 0.011f;
        rotary_->write(0, phase_ - std::floor(phase_));
        rotary_->write(1, 0.8f * phase_ - std::floor(0.8f * phase_));
    }
    // The frame the window draws when only live data moved (the scope, the rotors): no refresh
    // tick, only what changed repainted. Returns the repainted area in physical pixels.
    std::int64_t live_frame() {
        runtime_->redraw();
        std::int64_t area = 0;
        for (const tk::PixelRect& r : runtime_->draw_changes(cr_, image_.width(), image_.height(), scale_))
            area += std::int64_t(r.width) * r.height;
        return area;
    }
    // A refresh tick and a full repaint.
    void full_frame() {
        runtime_->tick();
        runtime_->draw(cr_, image_.width(), image_.height(), scale_);
    }
    // A refresh tick and the frame the window draws: only what changed is repainted. Returns
    // the repainted area in physical pixels.
    std::int64_t window_frame() {
        runtime_->tick();
        std::int64_t area = 0;
        for (const tk::PixelRect& r : runtime_->draw_changes(cr_, image_.width(), image_.height(), scale_))
            area += std::int64_t(r.width) * r.height;
        return area;
    }
    std::int64_t window_area() const { return std::int64_t(image_.width()) * image_.height(); }
    bool browser_open() const { return runtime_->state().shell.browser.open; }
    const editor::QuorleGui& program() const { return runtime_->state(); }
    params::QuorleParams& params() { return *params_; }

private:
    float scale_;
    std::shared_ptr<params::QuorleParams> params_ = std::make_shared<params::QuorleParams>();
    NullPlatform platform_;
    NullGui gui_;
    kestrune::osc_buffer::OscBufferHandle osc_ = std::make_shared<kestrune::osc_buffer::OscBuffer>();
    kestrune::osc_buffer::DataChannelHandle rotary_ = kestrune::osc_buffer::data_channel_new(3);
    float phase_ = 0;
    tk::Image image_;
    cairo_t* cr_ = nullptr;
    std::unique_ptr<tk::Runtime<ScenePageApp>> runtime_;
    unsigned t_ = 0;
};

}  // namespace quorle::bench
