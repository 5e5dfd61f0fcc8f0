// A small editor for window tests: implements the bridge's editor seam on the windowing layer,
// fills its window with one colour (another after a left press) and records every event, frame and draw. Tests reach the
// last one made through `TestEditor::last()` (GUI thread only, like everything here).
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "bridge/core/editor.hpp"
#include "windowing/window.hpp"

namespace quorle::test {

namespace win = quorle::windowing;

class TestEditor final : public bridge::core::Editor, public win::WindowHandler {
public:
    static constexpr bridge::core::EditorSize kDefaultSize{900, 580};

    explicit TestEditor(bridge::core::EditorSize size = kDefaultSize, bridge::core::EditorSize min = kDefaultSize);
    ~TestEditor() override;

    // ---- bridge::core::Editor ----
    bridge::core::EditorSize size() const override { return size_; }
    bridge::core::EditorSize min_size() const override { return min_; }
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

    // ---- windowing::WindowHandler ----
    void on_event(win::Window& window, const win::Event& event) override;
    void on_frame(win::Window& window) override;
    void on_draw(win::Window& window, cairo_t* cr, int width, int height, double scale) override;
    // With `reported` set: repaints the whole back buffer but reports only those rectangles,
    // so a test sees which parts reach the screen. Else the default (a whole repaint).
    std::vector<win::PixelRect> on_draw_changes(win::Window& window, cairo_t* cr, int width, int height,
                                                double scale) override;

    // ---- for tests ----
    win::Window* window() const { return window_.get(); }
    const std::vector<win::Event>& events() const { return events_; }
    void clear_events() { events_.clear(); }
    int frames() const { return frames_; }
    int draws() const { return draws_; }
    int partial_draws() const { return partial_draws_; }
    std::optional<std::vector<win::PixelRect>> reported;
    double scale() const { return scale_; }
    int opens() const { return opens_; }
    // Runs inside on_event after recording, so a test can react (capture, clipboard, ...).
    std::function<void(win::Window&, const win::Event&)> on_event_hook;
    // The fill colour, 0xRRGGBB.
    std::uint32_t colour = kColour;
    std::uint32_t pressed_colour = kPressedColour;
    static constexpr std::uint32_t kColour = 0x3366cc;
    static constexpr std::uint32_t kPressedColour = 0xcc3333;

    // The most recently constructed editor still alive; null when none.
    static TestEditor* last();

private:
    bridge::core::EditorSize size_;
    bridge::core::EditorSize min_;
    double scale_ = 1.0;
    std::unique_ptr<win::Window> window_;
    std::vector<win::Event> events_;
    int frames_ = 0;
    int draws_ = 0;
    int partial_draws_ = 0;
    int opens_ = 0;
};

}  // namespace quorle::test
