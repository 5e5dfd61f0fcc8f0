/*
 * Edits one line of UTF-8 text that it never changes itself: update() turns an event into a new
 * caret, anchor or message, and the edited text goes out through the input callback. Focus, caret
 * and selection sit in a state node in the widget tree, while the text and settings belong to the
 * widget object. Because the two can get out of step, offsets are clamped to the current text
 * before use. Drawing, hit testing and scrolling share the same text area and measurements, so a
 * click lands on the glyph that is seen. damage() has to hash what draw() paints.
 */
#pragma once
// A one-line text field: focus on click (or by id through a focus task), caret, selection by
// drag, shift+arrows and Ctrl+A, cut/copy/paste through the platform clipboard, on_submit on
// Enter. The value lives in the app: every edit publishes on_input with the new text. Without
// on_input the field is disabled.
#include <functional>
#include <optional>

#include "toolkit/runtime/platform.hpp"
#include "toolkit/text/text_defaults.hpp"
#include "toolkit/text/text_system.hpp"
#include "toolkit/widgets/container.hpp"

namespace quorle::toolkit {

struct TextInputStyle {
    Background background{Color::hex(0x0A0B0D)};
    Border border{Color::hex(0x050506), 1, 4};
    Color icon = Color::hex(0x7E848C);
    Color placeholder = Color::hex(0x7E848C);
    Color value = Color::hex(0xE9EBEE);
    Color selection{1.0f, 0.5411765f, 0.23921569f, 0.35f};
};

enum class TextInputStatus { Active, Hovered, Focused, Disabled };

// Kept in the tree rather than in the widget, so caret and focus outlast a widget that is built
// again with a new value.
struct TextInputState final : Focusable {
    bool focused = false;
    std::size_t caret = 0, anchor = 0;  // byte offsets; the selection runs between them
    bool dragging = false;
    // The previous press, handed to Click::make so that it can tell a single click from a repeated
    // one.
    std::optional<mouse::Click> last_click;

    bool is_focused() const override { return focused; }
    // The state does not hold the text and cannot know its length. The largest size_t does
    // instead: for "hello" clamp_pos turns it into 5. Caret and anchor are equal, so nothing is
    // selected.
    void focus() override {
        focused = true;
        anchor = caret = std::size_t(-1);  // clamped to the end of the value on next use
    }
    // Caret and anchor stay as they are; draw() hides both while the field is unfocused. The drag
    // must end here, or later pointer moves would go on moving the caret.
    void unfocus() override {
        focused = false;
        dragging = false;
    }
};

template <class M>
class TextInput final : public Widget<M> {
public:
    using StyleFn = std::function<TextInputStyle(TextInputStatus)>;

    TextInput(std::string placeholder, std::string value)
        : placeholder_(std::move(placeholder)), value_(std::move(value)) {}

    // The setters work on a temporary and return it by rvalue reference, so they chain straight
    // after text_input(...).
    TextInput&& on_input(std::function<M(std::string)> f) && {
        on_input_ = std::move(f);
        return std::move(*this);
    }
    TextInput&& on_submit(M m) && {
        on_submit_ = std::move(m);
        return std::move(*this);
    }
    TextInput&& id(Id i) && {
        id_ = std::move(i);
        return std::move(*this);
    }
    TextInput&& font(Font f) && {
        font_ = std::move(f);
        return std::move(*this);
    }
    TextInput&& size(float s) && {
        size_ = s;
        return std::move(*this);
    }
    TextInput&& padding(Padding p) && {
        padding_ = p;
        return std::move(*this);
    }
    TextInput&& width(Length w) && {
        width_ = w;
        return std::move(*this);
    }
    TextInput&& style(StyleFn f) && {
        style_ = std::move(f);
        return std::move(*this);
    }

    Sizing size() const override { return {width_, Length::shrink()}; }
    // The height is one text line plus vertical padding, whatever the value. The natural width is
    // eight times the font size plus horizontal padding: size 16 with 5 on each side gives 138.
    Node layout(Tree&, const Limits& l) override {
        const float h = LineHeight{}.to_pixels(size_) + padding_.vertical();
        return Node(l.resolve(width_, Length::shrink(), {padding_.horizontal() + size_ * 8, h}));
    }
    void draw(const Tree& tree, Renderer& r, const InheritedStyle&, const Layout& layout, Cursor cursor,
              const Rect& viewport) const override {
        const auto& st = tree.state_as<TextInputState>();
        const Rect b = layout.bounds();
        const TextInputStyle s = style_(status(st, b, cursor));
        r.fill_quad({b, s.border, {}}, s.background);
        const Rect area = text_area(b);
        auto& ts = TextSystem::instance();
        // Plain variables, not a structured binding: the lambdas below capture them.
        const auto sel = selection(st);
        const std::size_t lo = sel.first, hi = sel.second;
        const float scroll = scroll_for(st, area);
        // The layer cuts text, selection and caret to the text area, which is what hides the part
        // scrolled out to the left. The selection is painted first so that the text lies on top of
        // it.
        r.with_layer(area.intersection(viewport), [&] {
            if (st.focused && hi > lo) {
                const float x0 = ts.offset_of(value_, lo, font_, size_), x1 = ts.offset_of(value_, hi, font_, size_);
                r.fill_quad({{area.x + x0 - scroll, area.y, x1 - x0, area.height}}, s.selection);
            }
            const bool empty = value_.empty();
            TextSpec spec{empty ? std::string_view(placeholder_) : std::string_view(value_),
                          font_,
                          size_,
                          LineHeight{},
                          Alignment::Start,
                          Alignment::Center};
            // The box starts scroll pixels to the left and is made far wider than the area, so
            // that a long value is not fitted to the visible width. The clip is still the area.
            r.fill_text(spec, {area.x - scroll, area.y, area.width + scroll + 1e4f, area.height},
                        empty ? s.placeholder : s.value, area);
            // The caret shows only when nothing is selected; with a selection, the highlight takes
            // its place.
            if (st.focused && hi == lo) {
                const float x = ts.offset_of(value_, clamp_pos(st.caret), font_, size_);
                r.fill_quad({{area.x + x - scroll, area.y + 1, 1, area.height - 2}}, s.value);
            }
        });
    }
    // Whatever changes the picture must go into this hash, or the old pixels can stay on screen.
    // The scroll offset needs no entry of its own, since it follows from caret, value, font, size,
    // padding and bounds.
    void damage(const Tree& tree, Damage& d, const InheritedStyle&, const Layout& layout, Cursor cursor,
                const Rect& viewport) const override {
        const auto& st = tree.state_as<TextInputState>();
        const Rect b = layout.bounds();
        const TextInputStyle s = style_(status(st, b, cursor));
        const Quad q{b, s.border, {}};
        Hasher h;
        h.add(quad_key(q, s.background)).add(std::string_view(value_)).add(std::string_view(placeholder_));
        h.add(std::string_view(font_.family)).add(int(font_.weight)).add(size_);
        h.all(padding_.top, padding_.right, padding_.bottom, padding_.left);
        for (Color c : {s.icon, s.placeholder, s.value, s.selection}) h.all(c.r, c.g, c.b, c.a);
        // Offsets are hashed clamped, so the marker set by focus() and the true end of the text
        // count as the same picture.
        h.add(st.focused).add(std::uint64_t(clamp_pos(st.caret))).add(std::uint64_t(clamp_pos(st.anchor)));
        d.drawn(b.intersection(viewport), h.value());
    }
    Tag tag() const override { return Tag::of<TextInputState>(); }
    State state() const override { return State::make<TextInputState>(); }
    void operate(Tree& tree, const Layout&, Operation& op) override {
        auto& st = tree.state_as<TextInputState>();
        op.focusable(st, id_);
        // Text keys are claimed only while the field could act on them: focused and with an input
        // callback.
        if (st.focused && on_input_) op.uses_keys(KeyUse::text());
    }
    void update(Tree& tree, const Event& e, const Layout& layout, Cursor cursor, Shell<M>& shell,
                const Rect&) override {
        auto& st = tree.state_as<TextInputState>();
        // The app may have supplied a shorter value since the last event, and focus() leaves a
        // marker past the end. The branches below index value_ with these offsets, so they are
        // brought into range first.
        st.caret = clamp_pos(st.caret);
        st.anchor = clamp_pos(st.anchor);
        const Rect b = layout.bounds();
        const Rect area = text_area(b);
        auto& ts = TextSystem::instance();
        // Turns the pointer's x into a distance from the start of the text: with the area at 105,
        // a scroll of 32 and the pointer at 125, it looks up 52.
        auto hit = [&] { return ts.hit(value_, cursor.position.x - area.x + scroll_for(st, area), font_, size_); };

        if (auto* p = std::get_if<mouse::ButtonPressed>(&e); p && p->button == mouse::Button::Left) {
            // A press elsewhere takes focus away but is not captured, so the widget under it can
            // still use it. The redraw is requested before unfocus(), which clears the flag being
            // tested.
            if (!cursor.is_over(b) || !on_input_) {
                if (st.focused) shell.request_redraw();
                st.unfocus();
                return;
            }
            const mouse::Click click =
                mouse::Click::make(cursor.position, p->button, st.last_click ? &*st.last_click : nullptr);
            st.last_click = click;
            st.focused = true;
            // A single click puts both ends at the hit position and starts a drag; a repeated
            // click selects the whole value and starts none.
            if (click.kind == mouse::Click::Kind::Single) {
                st.caret = st.anchor = hit();
                st.dragging = true;
            } else {
                st.anchor = 0;
                st.caret = value_.size();
            }
            shell.capture_event();
            shell.request_redraw();
            return;
        }
        // There is no bounds test, so a drag goes on when the pointer leaves the field. Only the
        // caret moves; the anchor holds the other end.
        if (std::holds_alternative<mouse::CursorMoved>(e) && st.dragging) {
            st.caret = hit();
            shell.request_redraw();
            shell.capture_event();
            return;
        }
        if (std::holds_alternative<mouse::ButtonReleased>(e)) st.dragging = false;

        const auto* key = std::get_if<keyboard::KeyPressed>(&e);
        if (!key || !st.focused || !on_input_) return;
        // From here on the key belongs to this field, even when it changes nothing.
        shell.capture_event();
        shell.request_redraw();
        // Plain variables, not a structured binding: the lambdas below capture them.
        const auto sel = selection(st);
        const std::size_t lo = sel.first, hi = sel.second;
        const bool shift = key->modifiers.shift();
        // Replaces the bytes from..to, which is how typing, pasting and deleting all work. In
        // "hello", replacing 1..3 with "a" publishes "halo" and puts the caret at 2. The caret
        // already refers to the new text while value_ still holds the old one, so a branch should
        // do no more with value_ afterwards.
        auto replace = [&](std::size_t from, std::size_t to, const std::string& with) {
            std::string next = value_.substr(0, from) + with + value_.substr(to);
            st.caret = st.anchor = from + with.size();
            shell.publish(on_input_(std::move(next)));
        };
        // With shift the anchor stays, so the selection grows or shrinks; without it both ends
        // meet at the new position.
        auto move_to = [&](std::size_t pos) {
            st.caret = pos;
            if (!shift) st.anchor = pos;
        };
        // This branch returns for every command combination, so an unknown shortcut does not type
        // its letter.
        if (key->modifiers.command()) {
            Platform* platform = shell.platform();
            if (key->key.is_character("a")) {
                st.anchor = 0;
                st.caret = value_.size();
            } else if ((key->key.is_character("c") || key->key.is_character("x")) && hi > lo) {
                if (platform) platform->write_clipboard(value_.substr(lo, hi - lo));
                if (key->key.is_character("x")) replace(lo, hi, "");
            } else if (key->key.is_character("v") && platform) {
                ClipboardText clip = platform->read_clipboard();
                if (clip.text) {
                    std::string line;
                    // The field has one line, so line breaks are dropped, not turned into spaces:
                    // "a\r\nb" is pasted as "ab".
                    for (char c : *clip.text)
                        if (c != '\n' && c != '\r') line += c;
                    replace(lo, hi, line);
                }
            }
            return;
        }
        if (const auto* named = std::get_if<keyboard::Named>(&key->key.value)) {
            switch (*named) {
                case keyboard::Named::Enter:
                    if (on_submit_) shell.publish(*on_submit_);
                    return;
                case keyboard::Named::Escape:
                    st.unfocus();
                    return;
                case keyboard::Named::Backspace:
                    if (hi > lo)
                        replace(lo, hi, "");
                    else if (lo > 0)
                        replace(prev_boundary(lo), lo, "");
                    return;
                case keyboard::Named::Delete:
                    if (hi > lo)
                        replace(lo, hi, "");
                    else if (lo < value_.size())
                        replace(lo, next_boundary(lo), "");
                    return;
                case keyboard::Named::ArrowLeft:
                    // Without shift, an arrow first collapses a selection to the end it points at:
                    // with 2..5 selected, left goes to 2 and right to 5. Otherwise the caret moves
                    // by one code point.
                    move_to(!shift && hi > lo ? lo : st.caret > 0 ? prev_boundary(st.caret) : 0);
                    return;
                case keyboard::Named::ArrowRight:
                    move_to(!shift && hi > lo          ? hi
                            : st.caret < value_.size() ? next_boundary(st.caret)
                                                       : value_.size());
                    return;
                case keyboard::Named::Home:
                    move_to(0);
                    return;
                case keyboard::Named::End:
                    move_to(value_.size());
                    return;
                case keyboard::Named::Tab:
                    return;
                // Other named keys go on to the text test below, so one that carries text is still
                // typed.
                default:
                    break;
            }
        }
        // Control characters are not inserted. The cast matters where char is signed: the first
        // byte of a non-ASCII character would be negative there and fail the comparison.
        if (!key->text.empty() && static_cast<unsigned char>(key->text[0]) >= 0x20 && key->text[0] != 0x7f)
            replace(lo, hi, key->text);
    }
    mouse::Interaction mouse_interaction(const Tree&, const Layout& layout, Cursor cursor, const Rect&) const override {
        return cursor.is_over(layout.bounds()) && on_input_ ? mouse::Interaction::Text : mouse::Interaction::None;
    }

private:
    // Padding larger than the field gives an empty area, not a negative size.
    Rect text_area(const Rect& b) const {
        return {b.x + padding_.left, b.y + padding_.top, std::max(0.f, b.width - padding_.horizontal()),
                std::max(0.f, b.height - padding_.vertical())};
    }
    std::size_t clamp_pos(std::size_t p) const { return std::min(p, value_.size()); }
    std::pair<std::size_t, std::size_t> selection(const TextInputState& st) const {
        const std::size_t a = clamp_pos(st.anchor), c = clamp_pos(st.caret);
        return {std::min(a, c), std::max(a, c)};
    }
    std::size_t next_boundary(std::size_t i) const {
        next_codepoint(value_, i);
        return i;
    }
    // Steps back over UTF-8 continuation bytes (10xxxxxx) to the first byte of a character: after
    // a two-byte "é", 2 goes past 1 to 0. The argument must be above 0, or the first decrement
    // wraps around; callers test this.
    std::size_t prev_boundary(std::size_t i) const {
        do --i;
        while (i > 0 && (static_cast<unsigned char>(value_[i]) & 0xC0) == 0x80);
        return i;
    }
    // Keeps the caret visible: the text shifts left once the caret passes the right edge.
    float scroll_for(const TextInputState& st, const Rect& area) const {
        const float x = TextSystem::instance().offset_of(value_, clamp_pos(st.caret), font_, size_);
        // With an area 100 wide and the caret at 130 the scroll is 32, which draws the caret at
        // 98. The extra 2 leaves room for its one-pixel width.
        return std::max(0.f, x - area.width + 2);
    }
    // The order sets the priority: disabled wins over a leftover focus, and focus over hover.
    TextInputStatus status(const TextInputState& st, const Rect& b, Cursor c) const {
        if (!on_input_) return TextInputStatus::Disabled;
        if (st.focused) return TextInputStatus::Focused;
        return c.is_over(b) ? TextInputStatus::Hovered : TextInputStatus::Active;
    }

    std::string placeholder_, value_;
    std::function<M(std::string)> on_input_;
    // Publishing passes the stored message without emptying it, so each Enter can send it again.
    std::optional<M> on_submit_;
    std::optional<Id> id_;
    Font font_ = text_defaults().font;
    float size_ = text_defaults().size;
    Padding padding_{5};
    Length width_ = Length::fill();
    StyleFn style_ = [](TextInputStatus) { return TextInputStyle{}; };
};

template <class M>
TextInput<M> text_input(std::string placeholder, std::string value) {
    return TextInput<M>(std::move(placeholder), std::move(value));
}

}  // namespace quorle::toolkit
