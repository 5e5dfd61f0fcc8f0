#include "src/editor/quorle_editor.hpp"

#include <algorithm>
#include <cmath>

#include "pallidor/src/gestures/open_edit.hpp"
#include "src/editor/theme.hpp"
#include "toolkit/runtime/child_window.hpp"
#include "toolkit/runtime/runtime.hpp"

namespace quorle::editor {

namespace tk = quorle::toolkit;

namespace {

constexpr float kBootTextSize = 16.0f;

std::uint32_t whole(double v) { return static_cast<std::uint32_t>(std::clamp(std::llround(v), 0LL, 4294967295LL)); }

// The host's gesture channel, raising the refresh flag after each call so that the editor's
// next frame shows the change.
class NotifyingGestures final : public bridge::core::GuiContext {
public:
    NotifyingGestures(bridge::core::GuiContext& host, kestrune::channels::GuiNotifyHandle notify)
        : host_(host), notify_(std::move(notify)) {}

    void begin_set_parameter(bridge::params::ParamRef param) override {
        host_.begin_set_parameter(param);
        raise();
    }
    void set_parameter_normalized(bridge::params::ParamRef param, float normalized) override {
        host_.set_parameter_normalized(param, normalized);
        raise();
    }
    void end_set_parameter(bridge::params::ParamRef param) override {
        host_.end_set_parameter(param);
        raise();
    }

private:
    void raise() {
        if (notify_) kestrune::channels::notify_gui(*notify_);
    }

    bridge::core::GuiContext& host_;
    kestrune::channels::GuiNotifyHandle notify_;
};

// The End of an edit whose widget state was dropped mid-drag: straight to the gesture channel.
class DroppedEdits final : public pallidor::gestures::DroppedEditSink {
public:
    explicit DroppedEdits(bridge::core::GuiContext& gestures) : gestures_(gestures) {}
    void end_dropped_edit(bridge::params::ParamRef param) override { gestures_.end_set_parameter(param); }

private:
    bridge::core::GuiContext& gestures_;
};

// Copy and paste of the whole sound through the window's clipboard.
class WindowClipboard final : public ClipboardFacility {
public:
    void attach(tk::Platform* window) { window_ = window; }
    tk::ClipboardText get_text() override {
        if (!window_) return {std::nullopt, "the editor window is closed"};
        return window_->read_clipboard();
    }
    std::string set_text(const std::string& text) override {
        if (!window_) return "the editor window is closed";
        return window_->write_clipboard(text);
    }

private:
    tk::Platform* window_ = nullptr;
};

}  // namespace

struct QuorleEditor::Session final : tk::WindowClient {
    Session(const EditorInit& init, bridge::core::GuiContext& host)
        : notify(init.notify), gestures(host, init.notify) {}

    // ---- tk::WindowClient ----
    void on_event(const tk::Event& event) override {
        if (runtime) runtime->handle(event);
    }
    void on_text_dropped(std::string text) override {
        if (runtime) runtime->send(PasteText{std::move(text)});
    }
    void on_frame() override {
        if (!runtime) return;
        // A refresh tick (the view rebuilt) when the audio side or a parameter change raised the
        // view flag, and on every frame while a deadline of the program runs (so a status line
        // expires in an idle host). Live data alone (the scope, the rotors while a rotary view is
        // shown) and a display that moves on its own ask only for a frame: the displays read what
        // they show as they draw.
        const bool raised = notify && kestrune::channels::take_gui_notify(*notify);
        const bool scope = notify && kestrune::channels::take_gui_live(*notify);
        const bool rotors = notify && kestrune::channels::take_gui_rotor(*notify) && shows_rotors(runtime->state());
        if (raised || has_pending_deadline(runtime->state()))
            runtime->tick();
        else if (scope || rotors || runtime->animating())
            runtime->redraw();
    }
    void on_draw(cairo_t* cr, int width, int height, float scale) override {
        if (runtime) runtime->draw(cr, width, height, scale);
    }
    std::vector<tk::PixelRect> on_draw_changes(cairo_t* cr, int width, int height, float scale) override {
        if (!runtime) return {};
        return runtime->draw_changes(cr, width, height, scale);
    }

    kestrune::channels::GuiNotifyHandle notify;
    NotifyingGestures gestures;
    DroppedEdits dropped_edits{gestures};
    WindowClipboard clipboard;
    // The window outlives the program: the program's widget states, dropped first, may still show
    // a hidden cursor or release the pointer.
    std::unique_ptr<tk::ChildWindow> window;
    std::unique_ptr<tk::Runtime<EditorApp>> runtime;
};

QuorleEditor::QuorleEditor(EditorInit init, bridge::core::GuiContext& gui) : init_(std::move(init)), gui_(gui) {
    if (init_.window_state) {
        const float scale = init_.window_state->load().scale;
        scale_ = scale > 0 ? scale : 1.0;
    }
}

QuorleEditor::~QuorleEditor() { close(); }

bridge::core::EditorSize QuorleEditor::size() const {
    if (!init_.window_state) return kMinEditorSize;
    const auto w = init_.window_state->load();
    return {whole(w.width), whole(w.height)};
}

bridge::core::EditorSize QuorleEditor::adjust_size(bridge::core::EditorSize p) const {
    return {std::max(p.width, kMinEditorSize.width), std::max(p.height, kMinEditorSize.height)};
}

bool QuorleEditor::set_size(bridge::core::EditorSize s) {
    if (s.width < kMinEditorSize.width || s.height < kMinEditorSize.height) return false;
    if (init_.window_state) {
        init_.window_state->update([&](bridge::core::EditorWindowRecord& w) {
            w.width = s.width;
            w.height = s.height;
        });
    }
    if (session_) session_->window->set_size({s.width, s.height});
    return true;
}

bool QuorleEditor::set_scale(double scale) {
    if (!std::isfinite(scale) || scale <= 0) return false;
    scale_ = scale;
    if (init_.window_state) {
        init_.window_state->update([&](bridge::core::EditorWindowRecord& w) { w.scale = static_cast<float>(scale); });
    }
    if (session_) session_->window->set_scale(scale);
    return true;
}

bool QuorleEditor::open(std::uintptr_t parent_window) {
    if (session_) return false;
    auto session = std::make_unique<Session>(init_, gui_);
    const auto s = size();
    session->window = tk::ChildWindow::open(parent_window, {s.width, s.height}, scale_, *session);
    if (!session->window) return false;
    tk::ChildWindow& window = *session->window;
    window.services().provide<pallidor::gestures::DroppedEditSink>(&session->dropped_edits);
    session->clipboard.attach(&window);
    EditorContext context;
    context.gui = &session->gestures;
    context.clipboard = &session->clipboard;
    // The window's own scale: it keeps its last one when refused another.
    const double scale = window.scale();
    const tk::Size physical{float(s.width * scale), float(s.height * scale)};
    session->runtime = std::make_unique<tk::Runtime<EditorApp>>(window, init_, context, physical, float(scale));
    session->runtime->set_background(theme::BACKGROUND);
    // Boot settings: Geist at 16 wherever a view sets no font or size of its own.
    session->runtime->set_text_defaults({tk::Font::geist(), kBootTextSize});
    session_ = std::move(session);
    return true;
}

void QuorleEditor::close() {
    if (!session_) return;
    // The program's widget states drop while the window still exists (they may show a hidden
    // cursor, release the pointer or end an edit left open).
    session_->runtime.reset();
    session_->window.reset();
    session_.reset();
}

void QuorleEditor::set_visible(bool visible) {
    if (session_) session_->window->set_visible(visible);
}

void QuorleEditor::on_timer() {
    if (session_) session_->window->on_timer();
}

int QuorleEditor::fd() const { return session_ ? session_->window->fd() : -1; }

void QuorleEditor::on_fd() {
    if (session_) session_->window->on_fd();
}

const QuorleGui* QuorleEditor::program() const {
    return session_ && session_->runtime ? &session_->runtime->state() : nullptr;
}

std::unique_ptr<bridge::core::Editor> create_editor(EditorInit init, bridge::core::GuiContext& gui) {
    if (init.window_state) init.window_state->update([](bridge::core::EditorWindowRecord& w) { w.scale = 1.0f; });
    return std::make_unique<QuorleEditor>(std::move(init), gui);
}

}  // namespace quorle::editor
