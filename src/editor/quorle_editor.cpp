#include "src/editor/quorle_editor.hpp"

#include <algorithm>
#include <cmath>

#include "src/editor/theme.hpp"

namespace quorle::editor {

namespace win = quorle::windowing;
namespace tk = quorle::toolkit;

namespace {

constexpr float kBootTextSize = 16.0f;

tk::keyboard::Modifiers modifiers_of(const win::Modifiers& m) {
    tk::keyboard::Modifiers out;
    if (m.shift) out.bits |= tk::keyboard::Modifiers::kShift;
    if (m.control) out.bits |= tk::keyboard::Modifiers::kCtrl;
    if (m.alt) out.bits |= tk::keyboard::Modifiers::kAlt;
    if (m.logo) out.bits |= tk::keyboard::Modifiers::kLogo;
    return out;
}

tk::mouse::Button button_of(win::MouseButton b) {
    switch (b) {
        case win::MouseButton::Left: return tk::mouse::Button::Left;
        case win::MouseButton::Right: return tk::mouse::Button::Right;
        case win::MouseButton::Middle: return tk::mouse::Button::Middle;
    }
    return tk::mouse::Button::Other;
}

std::optional<tk::keyboard::Named> named_of(win::NamedKey k) {
    using N = tk::keyboard::Named;
    switch (k) {
        case win::NamedKey::Unnamed: return std::nullopt;
        case win::NamedKey::Enter: return N::Enter;
        case win::NamedKey::Tab: return N::Tab;
        case win::NamedKey::Backspace: return N::Backspace;
        case win::NamedKey::Escape: return N::Escape;
        case win::NamedKey::Delete: return N::Delete;
        case win::NamedKey::Insert: return N::Insert;
        case win::NamedKey::Home: return N::Home;
        case win::NamedKey::End: return N::End;
        case win::NamedKey::PageUp: return N::PageUp;
        case win::NamedKey::PageDown: return N::PageDown;
        case win::NamedKey::ArrowLeft: return N::ArrowLeft;
        case win::NamedKey::ArrowRight: return N::ArrowRight;
        case win::NamedKey::ArrowUp: return N::ArrowUp;
        case win::NamedKey::ArrowDown: return N::ArrowDown;
        case win::NamedKey::Space: return N::Space;
        case win::NamedKey::Shift: return N::Shift;
        case win::NamedKey::Control: return N::Control;
        case win::NamedKey::Alt: return N::Alt;
        case win::NamedKey::Logo: return N::Super;
        default: break;
    }
    const int f = static_cast<int>(k) - static_cast<int>(win::NamedKey::F1);
    if (f >= 0 && f < 12) return static_cast<N>(static_cast<int>(N::F1) + f);
    return std::nullopt;
}

tk::keyboard::Key key_of(win::NamedKey k, const std::string& character) {
    if (auto n = named_of(k)) return {*n};
    return {character};
}

win::CursorIcon icon_of(tk::mouse::Interaction shape) {
    using I = tk::mouse::Interaction;
    switch (shape) {
        case I::Pointer: return win::CursorIcon::Pointer;
        case I::Grab: return win::CursorIcon::Grab;
        case I::Grabbing: return win::CursorIcon::Grabbing;
        case I::Crosshair: return win::CursorIcon::Crosshair;
        case I::Text: return win::CursorIcon::Text;
        case I::ResizingHorizontally: return win::CursorIcon::ResizeHorizontal;
        case I::ResizingVertically: return win::CursorIcon::ResizeVertical;
        case I::None:
        case I::Hidden: break;
    }
    return win::CursorIcon::Default;
}

std::uint32_t whole(double v) { return static_cast<std::uint32_t>(std::clamp(std::llround(v), 0LL, 4294967295LL)); }

}  // namespace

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
    if (window_) window_->set_size({s.width, s.height});
    return true;
}

bool QuorleEditor::set_scale(double scale) {
    if (!std::isfinite(scale) || scale <= 0) return false;
    scale_ = scale;
    if (init_.window_state) {
        init_.window_state->update([&](bridge::core::EditorWindowRecord& w) { w.scale = static_cast<float>(scale); });
    }
    if (window_) window_->set_scale(scale);
    return true;
}

bool QuorleEditor::open(std::uintptr_t parent_window) {
    if (window_) return false;
    win::WindowOptions options;
    const auto s = size();
    options.size = {s.width, s.height};
    options.scale = scale_;
    window_ = win::Window::open_child(parent_window, options, *this);
    if (!window_) return false;
    EditorContext context;
    context.gui = this;
    context.clipboard = this;
    const tk::Size physical{float(s.width * scale_), float(s.height * scale_)};
    runtime_ = std::make_unique<tk::Runtime<EditorApp>>(static_cast<tk::Platform&>(*this), init_, context, physical, float(scale_));
    runtime_->set_background(theme::BACKGROUND);
    // Boot settings: Geist at 16 wherever a view sets no font or size of its own.
    runtime_->set_text_defaults({tk::Font::geist(), kBootTextSize});
    return true;
}

void QuorleEditor::close() {
    // The program's widget states drop while the window still exists (they may show a
    // hidden cursor or release the pointer).
    runtime_.reset();
    if (window_ && cursor_hidden_) window_->show_cursor();
    cursor_hidden_ = false;
    window_.reset();
}

void QuorleEditor::set_visible(bool visible) {
    if (window_) window_->set_visible(visible);
}

void QuorleEditor::on_timer() {
    if (window_) window_->on_timer();
}

void QuorleEditor::on_fd() {
    if (window_) window_->on_fd();
}

void QuorleEditor::on_event(win::Window&, const win::Event& event) {
    if (!runtime_) return;
    // The toolkit takes physical pixels.
    const float k = float(scale_);
    auto at = [k](const win::Point& p) { return tk::Point{float(p.x) * k, float(p.y) * k}; };
    if (const auto* m = std::get_if<win::CursorMoved>(&event)) {
        runtime_->handle(tk::mouse::CursorMoved{at(m->position)});
    } else if (std::holds_alternative<win::CursorEntered>(event)) {
        runtime_->handle(tk::mouse::CursorEntered{});
    } else if (std::holds_alternative<win::CursorLeft>(event)) {
        runtime_->handle(tk::mouse::CursorLeft{});
    } else if (const auto* p = std::get_if<win::ButtonPressed>(&event)) {
        runtime_->handle(tk::mouse::CursorMoved{at(p->position)});
        runtime_->handle(tk::mouse::ButtonPressed{button_of(p->button)});
    } else if (const auto* r = std::get_if<win::ButtonReleased>(&event)) {
        if (!r->capture_lost) runtime_->handle(tk::mouse::CursorMoved{at(r->position)});
        runtime_->handle(tk::mouse::ButtonReleased{button_of(r->button), r->capture_lost});
    } else if (const auto* w = std::get_if<win::WheelScrolled>(&event)) {
        tk::mouse::ScrollDelta d;
        d.unit = w->unit == win::ScrollUnit::Lines ? tk::mouse::ScrollDelta::Unit::Lines
                                                   : tk::mouse::ScrollDelta::Unit::Pixels;
        const float unit_scale = d.unit == tk::mouse::ScrollDelta::Unit::Pixels ? k : 1.0f;
        d.x = float(w->dx) * unit_scale;
        d.y = float(w->dy) * unit_scale;
        runtime_->handle(tk::mouse::WheelScrolled{d});
    } else if (const auto* kp = std::get_if<win::KeyPressed>(&event)) {
        runtime_->handle(tk::keyboard::KeyPressed{key_of(kp->key, kp->character), modifiers_of(kp->modifiers), kp->text});
    } else if (const auto* kr = std::get_if<win::KeyReleased>(&event)) {
        runtime_->handle(tk::keyboard::KeyReleased{key_of(kr->key, kr->character), modifiers_of(kr->modifiers)});
    } else if (const auto* mc = std::get_if<win::ModifiersChanged>(&event)) {
        runtime_->handle(tk::keyboard::ModifiersChanged{modifiers_of(mc->modifiers)});
    } else if (const auto* rs = std::get_if<win::Resized>(&event)) {
        runtime_->handle(tk::window::Resized{{float(rs->size.width) * k, float(rs->size.height) * k}, k});
    } else if (const auto* td = std::get_if<win::TextDropped>(&event)) {
        runtime_->send(PasteText{td->text});
    }
    // Focus changes and exposes need nothing: the window repaints from its back buffer.
}

void QuorleEditor::on_frame(win::Window&) {
    if (!runtime_) return;
    // A refresh tick (the view rebuilt) when the audio side or a parameter change raised the
    // view flag, and on every frame while a deadline of the program runs (so a status line
    // expires in an idle host). Live data alone (the scope, the rotors) and a display that
    // moves on its own ask only for a frame: the displays read what they show as they draw.
    const bool raised = init_.notify && kestrune::channels::take_gui_notify(*init_.notify);
    const bool live = init_.notify && kestrune::channels::take_gui_live(*init_.notify);
    if (raised || has_pending_deadline(runtime_->state())) runtime_->tick();
    else if (live || runtime_->animating()) runtime_->redraw();
}

void QuorleEditor::on_draw(win::Window&, cairo_t* cr, int width, int height, double scale) {
    if (runtime_) runtime_->draw(cr, width, height, float(scale));
}

std::vector<win::PixelRect> QuorleEditor::on_draw_changes(win::Window&, cairo_t* cr, int width, int height,
                                                          double scale) {
    std::vector<win::PixelRect> out;
    if (!runtime_) return out;
    for (const tk::PixelRect& r : runtime_->draw_changes(cr, width, height, float(scale)))
        out.push_back({r.x, r.y, r.width, r.height});
    return out;
}

void QuorleEditor::set_cursor(tk::mouse::Interaction shape) {
    if (!window_) return;
    if (shape == tk::mouse::Interaction::Hidden) {
        window_->hide_cursor();
        cursor_hidden_ = true;
        return;
    }
    if (cursor_hidden_) {
        window_->show_cursor();
        cursor_hidden_ = false;
    }
    window_->set_cursor(icon_of(shape));
}

tk::ClipboardText QuorleEditor::read_clipboard() {
    if (!window_) return {std::nullopt, "the editor window is closed"};
    win::ClipboardResult r = window_->read_clipboard();
    return {std::move(r.text), std::move(r.error)};
}

std::string QuorleEditor::write_clipboard(const std::string& text) {
    if (!window_) return "the editor window is closed";
    win::ClipboardResult r = window_->write_clipboard(text);
    return r.ok() ? std::string() : (r.error.empty() ? std::string("refused") : r.error);
}

void QuorleEditor::capture_pointer(bool captured) {
    if (!window_) return;
    if (captured) window_->capture_pointer();
    else window_->release_pointer();
}

void QuorleEditor::request_redraw() {
    if (window_) window_->request_redraw();
}

std::optional<tk::ScreenPoint> QuorleEditor::cursor_screen_position() {
    if (!window_) return std::nullopt;
    const auto p = window_->cursor_screen_position();
    if (!p) return std::nullopt;
    return tk::ScreenPoint{p->x, p->y};
}

void QuorleEditor::hide_cursor() {
    if (!window_) return;
    window_->hide_cursor();
    cursor_hidden_ = true;
}

void QuorleEditor::show_cursor() {
    if (!window_) return;
    window_->show_cursor();
    cursor_hidden_ = false;
}

void QuorleEditor::warp_cursor(tk::ScreenPoint to) {
    if (window_) window_->warp_cursor({to.x, to.y});
}

void QuorleEditor::end_dropped_edit(bridge::params::ParamRef param) { end_set_parameter(param); }

void QuorleEditor::begin_set_parameter(bridge::params::ParamRef param) {
    gui_.begin_set_parameter(param);
    if (init_.notify) kestrune::channels::notify_gui(*init_.notify);
}

void QuorleEditor::set_parameter_normalized(bridge::params::ParamRef param, float normalized) {
    gui_.set_parameter_normalized(param, normalized);
    if (init_.notify) kestrune::channels::notify_gui(*init_.notify);
}

void QuorleEditor::end_set_parameter(bridge::params::ParamRef param) {
    gui_.end_set_parameter(param);
    if (init_.notify) kestrune::channels::notify_gui(*init_.notify);
}

std::unique_ptr<bridge::core::Editor> create_editor(EditorInit init, bridge::core::GuiContext& gui) {
    if (init.window_state) init.window_state->update([](bridge::core::EditorWindowRecord& w) { w.scale = 1.0f; });
    return std::make_unique<QuorleEditor>(std::move(init), gui);
}

}  // namespace quorle::editor
