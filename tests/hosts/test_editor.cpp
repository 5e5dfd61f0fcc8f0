/*
 * Implements an editor that passes the host's calls to a child window and records what that window
 * reports back. The size and scale are kept here, so they can be set before open() and are handed
 * to the window when it is created. Events, frames and draws then arrive through the handler
 * methods, which count them and fill the window with the current colour.
 */
#include "hosts/test_editor.hpp"

#include <algorithm>

namespace quorle::test {

namespace {
TestEditor* g_last = nullptr;
}

TestEditor* TestEditor::last() { return g_last; }

TestEditor::TestEditor(bridge::core::EditorSize size, bridge::core::EditorSize min) : size_(size), min_(min) {
    g_last = this;
}

TestEditor::~TestEditor() {
    close();
    // Cleared only while it still points here, so destroying an older editor leaves a newer one
    // reachable.
    if (g_last == this) g_last = nullptr;
}

bridge::core::EditorSize TestEditor::adjust_size(bridge::core::EditorSize proposed) const {
    return {std::max(proposed.width, min_.width), std::max(proposed.height, min_.height)};
}

bool TestEditor::set_size(bridge::core::EditorSize size) {
    // Refuses a size below the minimum; adjust_size() is what raises one to fit.
    if (size.width < min_.width || size.height < min_.height) return false;
    size_ = size;
    if (window_) window_->set_size({size.width, size.height});
    return true;
}

bool TestEditor::set_scale(double scale) {
    // Written as a negated range so that NaN is refused too.
    if (!(scale >= 1.0 && scale <= 4.0)) return false;
    scale_ = scale;
    if (window_) window_->set_scale(scale);
    return true;
}

bool TestEditor::open(std::uintptr_t parent_window) {
    if (window_) return false;
    win::WindowOptions options;
    options.size = {size_.width, size_.height};
    options.scale = scale_;
    window_ = win::Window::open_child(parent_window, options, *this);
    if (window_) ++opens_;
    return window_ != nullptr;
}

void TestEditor::close() { window_.reset(); }

void TestEditor::set_visible(bool visible) {
    if (window_) window_->set_visible(visible);
}

void TestEditor::on_timer() {
    if (window_) window_->on_timer();
}

void TestEditor::on_fd() {
    if (window_) window_->on_fd();
}

void TestEditor::on_event(win::Window& window, const win::Event& event) {
    // Taken as the window reports it, without a check against min_.
    if (const auto* r = std::get_if<win::Resized>(&event)) size_ = {r->size.width, r->size.height};
    events_.push_back(event);
    // Visible from outside the process: a left press repaints in the pressed colour.
    if (const auto* b = std::get_if<win::ButtonPressed>(&event); b && b->button == win::MouseButton::Left) {
        colour = pressed_colour;
        window.request_redraw();
    }
    // Runs last, so the hook already sees the event in events() and the pressed colour set.
    if (on_event_hook) on_event_hook(window, event);
}

void TestEditor::on_frame(win::Window&) { ++frames_; }

std::vector<win::PixelRect> TestEditor::on_draw_changes(win::Window& window, cairo_t* cr, int width, int height,
                                                        double scale) {
    // Without `reported`, the call is not counted as a partial draw.
    if (!reported) return WindowHandler::on_draw_changes(window, cr, width, height, scale);
    ++partial_draws_;
    // Each byte becomes a fraction of 255: 0x3366cc gives 0.2, 0.4 and 0.8.
    cairo_set_source_rgb(cr, ((colour >> 16) & 0xff) / 255.0, ((colour >> 8) & 0xff) / 255.0, (colour & 0xff) / 255.0);
    cairo_paint(cr);
    return *reported;
}

void TestEditor::on_draw(win::Window&, cairo_t* cr, int, int, double) {
    ++draws_;
    cairo_set_source_rgb(cr, ((colour >> 16) & 0xff) / 255.0, ((colour >> 8) & 0xff) / 255.0, (colour & 0xff) / 255.0);
    cairo_paint(cr);
}

}  // namespace quorle::test
