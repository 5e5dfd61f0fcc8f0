/*
 * Joins a native child window to a toolkit client in both directions. Window events go through
 * Events, which converts them to toolkit events in physical pixels and passes frame and draw calls
 * on to the client. Requests from the runtime for the cursor, clipboard, pointer capture, redraws
 * and keys go the other way, through ChildWindow to the window. The helpers at the top translate
 * keys, buttons and cursor shapes between the two sets of enums.
 */
#include "toolkit/runtime/child_window.hpp"

#include "windowing/window.hpp"

namespace quorle::toolkit {

namespace win = quorle::windowing;
namespace tk = quorle::toolkit;

namespace {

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
        case win::MouseButton::Left:
            return tk::mouse::Button::Left;
        case win::MouseButton::Right:
            return tk::mouse::Button::Right;
        case win::MouseButton::Middle:
            return tk::mouse::Button::Middle;
    }
    // A button value outside the three named ones still reaches the client, as Other.
    return tk::mouse::Button::Other;
}

// Returns nullopt for a key without a toolkit name, which key_of takes as the sign to use the
// typed character instead.
std::optional<tk::keyboard::Named> named_of(win::NamedKey k) {
    using N = tk::keyboard::Named;
    switch (k) {
        case win::NamedKey::Unnamed:
            return std::nullopt;
        case win::NamedKey::Enter:
            return N::Enter;
        case win::NamedKey::Tab:
            return N::Tab;
        case win::NamedKey::Backspace:
            return N::Backspace;
        case win::NamedKey::Escape:
            return N::Escape;
        case win::NamedKey::Delete:
            return N::Delete;
        case win::NamedKey::Insert:
            return N::Insert;
        case win::NamedKey::Home:
            return N::Home;
        case win::NamedKey::End:
            return N::End;
        case win::NamedKey::PageUp:
            return N::PageUp;
        case win::NamedKey::PageDown:
            return N::PageDown;
        case win::NamedKey::ArrowLeft:
            return N::ArrowLeft;
        case win::NamedKey::ArrowRight:
            return N::ArrowRight;
        case win::NamedKey::ArrowUp:
            return N::ArrowUp;
        case win::NamedKey::ArrowDown:
            return N::ArrowDown;
        case win::NamedKey::Space:
            return N::Space;
        case win::NamedKey::Shift:
            return N::Shift;
        case win::NamedKey::Control:
            return N::Control;
        case win::NamedKey::Alt:
            return N::Alt;
        case win::NamedKey::Logo:
            return N::Super;
        default:
            break;
    }
    // F1 to F12 are mapped by their distance from F1, so both enums must keep them consecutive and
    // in order: F5 is 4 past F1 on either side. Anything outside 0 to 11 has no name.
    const int f = static_cast<int>(k) - static_cast<int>(win::NamedKey::F1);
    if (f >= 0 && f < 12) return static_cast<N>(static_cast<int>(N::F1) + f);
    return std::nullopt;
}

// The window's name of a toolkit key (every toolkit key has one).
win::NamedKey window_key_of(tk::keyboard::Named n) {
    // Inverts named_of by searching it, so the two directions cannot disagree and a new key is
    // added in one place. It relies on the window's named keys lying between Unnamed and F12.
    for (int k = int(win::NamedKey::Unnamed) + 1; k <= int(win::NamedKey::F12); ++k) {
        if (named_of(win::NamedKey(k)) == n) return win::NamedKey(k);
    }
    return win::NamedKey::Unnamed;
}

tk::keyboard::Key key_of(win::NamedKey k, const std::string& character) {
    // A name wins over the character: a key that has both is reported by name only.
    if (auto n = named_of(k)) return {*n};
    return {character};
}

win::CursorIcon icon_of(tk::mouse::Interaction shape) {
    using I = tk::mouse::Interaction;
    switch (shape) {
        case I::Pointer:
            return win::CursorIcon::Pointer;
        case I::Grab:
            return win::CursorIcon::Grab;
        case I::Grabbing:
            return win::CursorIcon::Grabbing;
        case I::Crosshair:
            return win::CursorIcon::Crosshair;
        case I::Text:
            return win::CursorIcon::Text;
        case I::ResizingHorizontally:
            return win::CursorIcon::ResizeHorizontal;
        case I::ResizingVertically:
            return win::CursorIcon::ResizeVertical;
        case I::None:
        // Hidden has no icon of its own; set_cursor handles it before calling here.
        case I::Hidden:
            break;
    }
    return win::CursorIcon::Default;
}

}  // namespace

// Receives the window's callbacks and holds the client by reference, so the client must outlive
// it. Besides translating, it tracks the pointer position the client last heard, to decide when a
// button event needs a move before it.
class ChildWindow::Events final : public win::WindowHandler {
public:
    explicit Events(WindowClient& client) : client_(client) {}

    void on_event(win::Window& window, const win::Event& event) override {
        // The toolkit takes physical pixels.
        const float k = float(window.scale());
        // Window positions are logical: at scale 1.5, (100, 40) becomes (150, 60).
        auto at = [k](const win::Point& p) { return tk::Point{float(p.x) * k, float(p.y) * k}; };
        if (const auto* m = std::get_if<win::CursorMoved>(&event)) {
            moved_to(at(m->position));
        } else if (std::holds_alternative<win::CursorEntered>(event)) {
            client_.on_event(tk::mouse::CursorEntered{});
        } else if (std::holds_alternative<win::CursorLeft>(event)) {
            // Forgetting the position makes the next button press send a move first, even at the
            // same spot.
            pointer_.reset();
            client_.on_event(tk::mouse::CursorLeft{});
        } else if (const auto* p = std::get_if<win::ButtonPressed>(&event)) {
            // The toolkit's buttons carry no position: a button where the pointer was not yet
            // reported moves it there first. A button where it already is sends no move, which
            // a drag would take for motion.
            if (pointer_ != at(p->position)) moved_to(at(p->position));
            client_.on_event(tk::mouse::ButtonPressed{button_of(p->button)});
        } else if (const auto* r = std::get_if<win::ButtonReleased>(&event)) {
            // A release caused by lost capture is passed on with its flag but without a move; its
            // position is not used.
            if (!r->capture_lost && pointer_ != at(r->position)) moved_to(at(r->position));
            client_.on_event(tk::mouse::ButtonReleased{button_of(r->button), r->capture_lost});
        } else if (const auto* w = std::get_if<win::WheelScrolled>(&event)) {
            tk::mouse::ScrollDelta d;
            d.unit = w->unit == win::ScrollUnit::Lines ? tk::mouse::ScrollDelta::Unit::Lines
                                                       : tk::mouse::ScrollDelta::Unit::Pixels;
            // Pixel distances are scaled like positions, while line counts are not: at scale 2, 10
            // pixels become 20 but 3 lines stay 3.
            const float unit_scale = d.unit == tk::mouse::ScrollDelta::Unit::Pixels ? k : 1.0f;
            d.x = float(w->dx) * unit_scale;
            d.y = float(w->dy) * unit_scale;
            client_.on_event(tk::mouse::WheelScrolled{d});
        } else if (const auto* kp = std::get_if<win::KeyPressed>(&event)) {
            client_.on_event(
                tk::keyboard::KeyPressed{key_of(kp->key, kp->character), modifiers_of(kp->modifiers), kp->text});
        } else if (const auto* kr = std::get_if<win::KeyReleased>(&event)) {
            client_.on_event(tk::keyboard::KeyReleased{key_of(kr->key, kr->character), modifiers_of(kr->modifiers)});
        } else if (const auto* mc = std::get_if<win::ModifiersChanged>(&event)) {
            client_.on_event(tk::keyboard::ModifiersChanged{modifiers_of(mc->modifiers)});
        } else if (const auto* rs = std::get_if<win::Resized>(&event)) {
            // The size goes out in physical pixels together with the scale: 900 x 580 at 1.5 is
            // sent as 1350 x 870 with 1.5.
            client_.on_event(tk::window::Resized{{float(rs->size.width) * k, float(rs->size.height) * k}, k});
        } else if (const auto* td = std::get_if<win::TextDropped>(&event)) {
            client_.on_text_dropped(td->text);
        }
        // Focus changes and exposes need nothing: the window repaints from its back buffer.
    }

    void on_frame(win::Window&) override { client_.on_frame(); }

    void on_draw(win::Window&, cairo_t* cr, int width, int height, double scale) override {
        client_.on_draw(cr, width, height, float(scale));
    }

    std::vector<win::PixelRect> on_draw_changes(win::Window&, cairo_t* cr, int width, int height,
                                                double scale) override {
        // The two layers have separate PixelRect types, so the rectangles are copied field by
        // field. An empty list stays empty, which says that nothing changed.
        std::vector<win::PixelRect> out;
        for (const tk::PixelRect& r : client_.on_draw_changes(cr, width, height, float(scale)))
            out.push_back({r.x, r.y, r.width, r.height});
        return out;
    }

private:
    // Every CursorMoved goes out through here, which keeps pointer_ equal to what the client was
    // last told.
    void moved_to(tk::Point p) {
        pointer_ = p;
        client_.on_event(tk::mouse::CursorMoved{p});
    }

    WindowClient& client_;
    // Where the client last heard the pointer is (physical pixels); none before the first
    // move and after the pointer left.
    std::optional<tk::Point> pointer_;
};

ChildWindow::ChildWindow(WindowClient& client) : events_(std::make_unique<Events>(client)) {}

std::unique_ptr<ChildWindow> ChildWindow::open(std::uintptr_t parent, WindowSize size, double scale,
                                               WindowClient& client, std::string* error) {
    // The constructor is private, so make_unique cannot reach it. It creates the Events object,
    // which must exist before the window is given it as handler.
    std::unique_ptr<ChildWindow> w(new ChildWindow(client));
    win::WindowOptions options;
    options.size = {size.width, size.height};
    options.scale = scale;
    w->window_ = win::Window::open_child(parent, options, *w->events_, error);
    // Returning here destroys the half-built object, which is why the destructor checks window_
    // before using it.
    if (!w->window_) return nullptr;
    return w;
}

ChildWindow::~ChildWindow() {
    // The cursor is restored while there is still a window to ask. The window then closes before
    // events_ is destroyed, because closing it can still deliver releases to that handler.
    if (window_ && cursor_hidden_) window_->show_cursor();
    window_.reset();
}

// These forwards use window_ unchecked: open() hands out a ChildWindow only once its window
// exists.
int ChildWindow::fd() const { return window_->fd(); }
void ChildWindow::on_fd() { window_->on_fd(); }
void ChildWindow::on_timer() { window_->on_timer(); }
void ChildWindow::set_size(WindowSize size) { window_->set_size({size.width, size.height}); }
void ChildWindow::set_scale(double scale) { window_->set_scale(scale); }
double ChildWindow::scale() const { return window_->scale(); }
void ChildWindow::set_visible(bool visible) { window_->set_visible(visible); }

void ChildWindow::set_cursor(mouse::Interaction shape) {
    if (shape == mouse::Interaction::Hidden) {
        hide_cursor();
        return;
    }
    // Any visible shape ends an earlier hide, so a caller can go from Hidden to Pointer without
    // calling show_cursor itself.
    show_cursor();
    window_->set_cursor(icon_of(shape));
}

ClipboardText ChildWindow::read_clipboard() {
    win::ClipboardResult r = window_->read_clipboard();
    return {std::move(r.text), std::move(r.error)};
}

std::string ChildWindow::write_clipboard(const std::string& text) {
    win::ClipboardResult r = window_->write_clipboard(text);
    // An empty string means success, so a failure that came without a reason is given one;
    // otherwise the caller would take it for success.
    return r.ok() ? std::string() : (r.error.empty() ? std::string("refused") : r.error);
}

void ChildWindow::capture_pointer(bool captured) {
    if (captured)
        window_->capture_pointer();
    else
        window_->release_pointer();
}

void ChildWindow::request_redraw() { window_->request_redraw(); }

std::optional<ScreenPoint> ChildWindow::cursor_screen_position() {
    const auto p = window_->cursor_screen_position();
    if (!p) return std::nullopt;
    return ScreenPoint{p->x, p->y};
}

void ChildWindow::hide_cursor() {
    window_->hide_cursor();
    cursor_hidden_ = true;
}

void ChildWindow::show_cursor() {
    // set_cursor comes through here for every visible shape, so the window is asked to show the
    // cursor only after a hide.
    if (!cursor_hidden_) return;
    window_->show_cursor();
    cursor_hidden_ = false;
}

void ChildWindow::warp_cursor(ScreenPoint to) { window_->warp_cursor({to.x, to.y}); }

void ChildWindow::use_keys(const KeyUse& keys) {
    // Built from scratch on each call, so a key the app no longer uses is absent from the set
    // handed to the window.
    win::KeyUse use;
    use.typing = keys.typing;
    // Walks the toolkit's named keys by value, which needs them numbered from 0 with F12 last; a
    // key placed after F12 would be skipped. Each key in use is translated to the window's name
    // for it and adds its bit to the mask.
    for (int n = 0; n <= int(tk::keyboard::Named::F12); ++n) {
        const auto named = tk::keyboard::Named(n);
        if (keys.uses(named)) use.named |= win::KeyUse::bit(window_key_of(named));
    }
    window_->set_key_use(use);
}

}  // namespace quorle::toolkit
