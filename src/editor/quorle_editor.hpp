// The editor object the host bridge drives: opens the editor program in a child window of the
// host's window and glues the windowing layer (events, frame timer, clipboard, cursor) to the
// toolkit's runtime. One window at a time; every opening builds a new program state, every
// close drops it. Host's GUI thread only; nothing here starts a thread.
#pragma once

#include <memory>

#include "bridge/core/editor.hpp"
#include "pallidor/src/gestures/open_edit.hpp"
#include "src/editor/editor_program.hpp"
#include "toolkit/runtime/runtime.hpp"
#include "windowing/window.hpp"

namespace quorle::editor {

inline constexpr bridge::core::EditorSize kMinEditorSize{900, 580};

// The platform and the dropped-edit sink are public bases: a widget state finds the sink from
// the platform it was given (a dynamic_cast, which needs both to be public).
class QuorleEditor final : public bridge::core::Editor,
                           private windowing::WindowHandler,
                           public toolkit::Platform,
                           public pallidor::gestures::DroppedEditSink,
                           private ClipboardFacility,
                           private bridge::core::GuiContext {
public:
    QuorleEditor(EditorInit init, bridge::core::GuiContext& gui);
    ~QuorleEditor() override;

    // ---- bridge::core::Editor ----
    bridge::core::EditorSize size() const override;
    bridge::core::EditorSize min_size() const override { return kMinEditorSize; }
    bool can_resize() const override { return true; }
    bridge::core::EditorSize adjust_size(bridge::core::EditorSize proposed) const override;
    bool set_size(bridge::core::EditorSize size) override;
    bool set_scale(double scale) override;
    bool open(std::uintptr_t parent_window) override;
    void close() override;
    bool is_open() const override { return window_ != nullptr; }
    void set_visible(bool visible) override;
    void on_timer() override;
    int fd() const override { return window_ ? window_->fd() : -1; }
    void on_fd() override;

    // The running program's state; none while closed (for tests and diagnostics).
    const QuorleGui* program() const { return runtime_ ? &runtime_->state() : nullptr; }

private:
    // ---- windowing::WindowHandler ----
    void on_event(windowing::Window& window, const windowing::Event& event) override;
    void on_frame(windowing::Window& window) override;
    void on_draw(windowing::Window& window, cairo_t* cr, int width, int height, double scale) override;
    std::vector<windowing::PixelRect> on_draw_changes(windowing::Window& window, cairo_t* cr, int width, int height,
                                                      double scale) override;

    // ---- toolkit::Platform ----
    void set_cursor(toolkit::mouse::Interaction shape) override;
    toolkit::ClipboardText read_clipboard() override;
    std::string write_clipboard(const std::string& text) override;
    void capture_pointer(bool captured) override;
    void request_redraw() override;
    std::optional<toolkit::ScreenPoint> cursor_screen_position() override;
    void hide_cursor() override;
    void show_cursor() override;
    void warp_cursor(toolkit::ScreenPoint to) override;

    // ---- DroppedEditSink: the End of an edit whose widget state was dropped mid-drag ----
    void end_dropped_edit(bridge::params::ParamRef param) override;

    // ---- ClipboardFacility ----
    toolkit::ClipboardText get_text() override { return read_clipboard(); }
    std::string set_text(const std::string& text) override { return write_clipboard(text); }

    // ---- bridge::core::GuiContext: forwards, then raises the refresh flag ----
    void begin_set_parameter(bridge::params::ParamRef param) override;
    void set_parameter_normalized(bridge::params::ParamRef param, float normalized) override;
    void end_set_parameter(bridge::params::ParamRef param) override;

    EditorInit init_;
    bridge::core::GuiContext& gui_;
    double scale_ = 1.0;
    std::unique_ptr<windowing::Window> window_;
    std::unique_ptr<toolkit::Runtime<EditorApp>> runtime_;
    bool cursor_hidden_ = false;
};

// The editor hook's work: the window state's scale back to 1.0, and a new editor object.
std::unique_ptr<bridge::core::Editor> create_editor(EditorInit init, bridge::core::GuiContext& gui);

}  // namespace quorle::editor
