/*
 * Shows a field and, while it is open, a menu in the overlay layer, both working on one MenuState
 * kept in the tree. The field's update opens the menu and resets that state; overlay then builds a
 * Menu that refers to the pick list and the state, and the Menu handles hovering, scrolling,
 * choosing and closing. A choice is published through on_select and closes the menu, but selected_
 * stays as it is, so the new value shows once a pick list is built with it. Menu geometry is
 * worked out afresh from the state, so drawing and hit testing agree.
 */
#pragma once
// A field showing the selected option; a press opens a menu of all options in the overlay
// layer. The menu opens below the field, flips above when only that side has room, moves up
// over the field when neither side has room but the window has, and otherwise takes the larger
// side and scrolls, with a bar that shows where the view is (the wheel or a drag on the bar
// scrolls it). A press outside the menu or Escape closes it. A label wider than the field is
// cut with an ellipsis.
#include <functional>
#include <optional>

#include "toolkit/text/text_defaults.hpp"
#include "toolkit/text/text_system.hpp"
#include "toolkit/widgets/container.hpp"
#include "toolkit/widgets/scrollable.hpp"

namespace quorle::toolkit {

// An open menu takes precedence over hovering.
enum class PickListStatus { Active, Hovered, Opened };

struct PickListStyle {
    Background background{Color::hex(0x262A30)};
    Color text = Color::hex(0xE9EBEE);
    Color placeholder = Color::hex(0x7E848C);
    Color handle = Color::hex(0x7E848C);
    Border border{Color{0, 0, 0, 0.45f}, 1, 6};
};

struct PickListMenuStyle {
    Background background{Color::hex(0x15171A)};
    Border border{Color::hex(0x24282D), 1, 8};
    Color text = Color::hex(0x9AA0A8);
    // The two selected_ values are also used for the entry under the pointer.
    Color selected_text = Color::hex(0xE9EBEE);
    Background selected_background{Color::hex(0x24282D)};
    Shadow shadow;
};

template <class M, class T>
class PickList final : public Widget<M> {
public:
    // Shared by the field and its open menu. Opening or closing from the field resets everything
    // but `open`.
    struct MenuState {
        bool open = false;
        // Index into the options, empty when the pointer is on no entry.
        std::optional<std::size_t> hovered;
        // Distance in pixels by which the entries are moved up. It can be out of range after the
        // window or the options change, so Menu reads it through its scroll method, which clamps
        // it.
        float scroll = 0;
        std::optional<float> grab;  // a drag on the menu's bar: pointer y minus the thumb's top
    };

    // on_select and to_string are called without a check, so neither may be empty. T needs no
    // equality operator, because options are compared by their text.
    PickList(std::vector<T> options, std::optional<T> selected, std::function<M(T)> on_select,
             std::function<std::string(const T&)> to_string)
        : options_(std::move(options)),
          selected_(std::move(selected)),
          on_select_(std::move(on_select)),
          to_string_(std::move(to_string)) {}

    PickList&& placeholder(std::string p) && {
        placeholder_ = std::move(p);
        return std::move(*this);
    }
    PickList&& font(Font f) && {
        font_ = std::move(f);
        return std::move(*this);
    }
    PickList&& text_size(float s) && {
        size_ = s;
        return std::move(*this);
    }
    PickList&& padding(Padding p) && {
        padding_ = p;
        return std::move(*this);
    }
    PickList&& width(Length w) && {
        width_ = w;
        return std::move(*this);
    }
    PickList&& style(std::function<PickListStyle(PickListStatus)> f) && {
        style_ = std::move(f);
        return std::move(*this);
    }
    PickList&& menu_style(std::function<PickListMenuStyle()> f) && {
        menu_style_ = std::move(f);
        return std::move(*this);
    }

    Sizing size() const override { return {width_, Length::shrink()}; }
    Node layout(Tree&, const Limits& l) override {
        // The width covers the placeholder and every option, so a shrinking field keeps its width
        // when the selection changes. With a widest label of 80 and 20 of horizontal padding, it
        // asks for 80 + 20 + 14 = 114.
        float widest = TextSystem::instance().shaped(placeholder_, font_, size_)->width;
        for (const auto& o : options_)
            widest = std::max(widest, TextSystem::instance().shaped(to_string_(o), font_, size_)->width);
        return Node(l.resolve(width_, Length::shrink(), {widest + padding_.horizontal() + kHandlePx, item_height()}));
    }
    void draw(const Tree& tree, Renderer& r, const InheritedStyle&, const Layout& layout, Cursor cursor,
              const Rect& viewport) const override {
        const auto& st = tree.state_as<MenuState>();
        const Rect b = layout.bounds();
        const PickListStyle s = current_style(st, b, cursor);
        r.fill_quad({b, s.border, {}}, s.background);
        // The text gets what the padding and the handle leave over. The width stops at zero, so a
        // very narrow field does not yield a negative one.
        const Rect area{b.x + padding_.left, b.y, std::max(0.f, b.width - padding_.horizontal() - kHandlePx), b.height};
        const std::string label = fitted(selected_ ? to_string_(*selected_) : placeholder_, area.width);
        r.fill_text({label, font_, size_, LineHeight{}, Alignment::Start, Alignment::Center}, area,
                    selected_ ? s.text : s.placeholder, area.intersection(viewport));
        // The handle: a small chevron pointing down.
        const float cx = b.right() - padding_.right - kHandlePx / 2, cy = b.center().y;
        cairo_t* cr = r.cairo();
        // Line width and colour are restored afterwards, so later drawing on the same cairo
        // context is not affected. The path is not part of the saved state, but cairo_stroke
        // clears it.
        cairo_save(cr);
        cairo_move_to(cr, cx - 3.5, cy - 1.75);
        cairo_line_to(cr, cx, cy + 1.75);
        cairo_line_to(cr, cx + 3.5, cy - 1.75);
        cairo_set_line_width(cr, 1.25);
        cairo_set_source_rgba(cr, s.handle.r, s.handle.g, s.handle.b, s.handle.a);
        cairo_stroke(cr);
        cairo_restore(cr);
    }
    void damage(const Tree& tree, Damage& d, const InheritedStyle&, const Layout& layout, Cursor cursor,
                const Rect& viewport) const override {
        const auto& st = tree.state_as<MenuState>();
        const Rect b = layout.bounds();
        const PickListStyle s = current_style(st, b, cursor);
        // The hash has to cover everything draw reads, and whatever is added there belongs here
        // too. The full label is enough, since the place where it is cut follows from the font,
        // the padding and the bounds in the quad key. Top and bottom padding matter just through
        // the bounds.
        Hasher h;
        h.add(quad_key({b, s.border, {}}, s.background));
        // Whether something is selected is hashed apart from the text, because an option that
        // reads the same as the placeholder is drawn in another colour.
        h.add(std::string_view(selected_ ? to_string_(*selected_) : placeholder_)).add(selected_.has_value());
        h.add(std::string_view(font_.family)).add(int(font_.weight)).add(size_).add(padding_.left).add(padding_.right);
        for (Color c : {s.text, s.placeholder, s.handle}) h.all(c.r, c.g, c.b, c.a);
        d.drawn(b.intersection(viewport), h.value());
    }
    Tag tag() const override { return Tag::of<MenuState>(); }
    State state() const override { return State::make<MenuState>(); }
    void operate(Tree& tree, const Layout&, Operation& op) override {
        // An open menu closes on Escape.
        if (tree.state_as<MenuState>().open) op.uses_keys(KeyUse{}.add(keyboard::Named::Escape));
    }
    void update(Tree& tree, const Event& e, const Layout& layout, Cursor cursor, Shell<M>& shell,
                const Rect&) override {
        auto& st = tree.state_as<MenuState>();
        // Just the left button toggles the menu; other buttons pass through the field uncaptured.
        if (auto* p = std::get_if<mouse::ButtonPressed>(&e); p && p->button == mouse::Button::Left) {
            if (cursor.is_over(layout.bounds())) {
                st.open = !st.open;
                // The menu starts fresh each time, at the top, with no entry marked and no drag
                // under way.
                st.hovered.reset();
                st.scroll = 0;
                st.grab.reset();
                shell.capture_event();
                shell.request_redraw();
            } else if (st.open) {
                st.open = false;  // a press elsewhere closes the menu and goes on to its target
                shell.request_redraw();
            }
        }
    }
    mouse::Interaction mouse_interaction(const Tree&, const Layout& layout, Cursor cursor, const Rect&) const override {
        return cursor.is_over(layout.bounds()) ? mouse::Interaction::Pointer : mouse::Interaction::None;
    }
    std::unique_ptr<Overlay<M>> overlay(Tree& tree, const Layout& layout, Vector translation) override {
        auto& st = tree.state_as<MenuState>();
        // No overlay exists while the menu is closed, so Menu's methods can take it as open when
        // they are called.
        if (!st.open) return nullptr;
        // The field's bounds are moved by the translation to where the field appears in the
        // window. The menu keeps references to this widget and its state, so both must outlive it.
        return std::make_unique<Menu>(*this, st, layout.bounds().translated(translation));
    }

private:
    // Width kept free at the right of the field for the chevron.
    static constexpr float kHandlePx = 14;
    PickListStyle current_style(const MenuState& st, const Rect& b, Cursor cursor) const {
        return style_(st.open             ? PickListStatus::Opened
                      : cursor.is_over(b) ? PickListStatus::Hovered
                                          : PickListStatus::Active);
    }
    // The field and each menu entry share this height.
    float item_height() const { return LineHeight{}.to_pixels(size_) + padding_.vertical(); }
    // The label as it fits `width`: whole, or cut at a character with an ellipsis after it (the
    // lines come from the text cache, so a label drawn before costs no shaping).
    std::string fitted(std::string label, float width) const {
        TextSystem& text = TextSystem::instance();
        if (text.shaped(label, font_, size_)->width <= width) return label;
        // Each round drops one character and tries again with the ellipsis. Spaces before the cut
        // go too, so "Dark blue" can become "Dark b…" and then "Dark…", without a gap.
        while (!label.empty()) {
            // One whole UTF-8 character: its continuation bytes, then its lead byte.
            while (!label.empty() && (static_cast<unsigned char>(label.back()) & 0xC0) == 0x80) label.pop_back();
            // In a two-byte character such as é (C3 A9), the loop above removes A9 and this
            // removes C3. An ASCII character has no continuation bytes and goes here directly.
            if (!label.empty()) label.pop_back();
            while (!label.empty() && label.back() == ' ') label.pop_back();
            const std::string cut = label + "\u2026";
            if (text.shaped(cut, font_, size_)->width <= width) return cut;
        }
        // Reached when not even the ellipsis fits. It is returned all the same, and draw clips it
        // to the text area.
        return "\u2026";
    }

    class Menu final : public Overlay<M> {
    public:
        Menu(PickList& owner, MenuState& st, Rect field) : owner_(owner), st_(st), field_(field) {}
        Node layout(Size window) override {
            // Take a window 600 high and a field from 500 to 530, which leaves 70 below and 500
            // above. A menu of 40 opens at 530, one of 300 flips to 200, one of 550 moves to 50
            // over the field, and one of 700 gets the 500 above and scrolls. The tests run in that
            // order, so the field is covered just when neither side is enough.
            const float full = full_height();
            const float below = window.height - field_.bottom(), above = field_.y;
            float h = full, y = field_.bottom();
            if (full > below) {
                if (full <= above) {
                    y = field_.y - full;  // flip above
                } else if (full <= window.height) {
                    y = window.height - full;  // every entry in view beats keeping the field visible
                } else if (above > below) {
                    h = above;
                    y = 0;
                } else {
                    // The space below is negative when the field reaches past the window's bottom
                    // edge, and a height must not be.
                    h = std::max(0.f, below);
                }
            }
            Node n({field_.width, h});
            n.move_to({field_.x, y});
            return n;
        }
        void draw(Renderer& r, const InheritedStyle&, const Layout& layout, Cursor c) override {
            const PickListMenuStyle s = owner_.menu_style_();
            const Rect b = layout.bounds();
            r.fill_quad({b, s.border, s.shadow}, s.background);
            // The inset leaves the 1 pixel border free. The 2 taken from the full height below is
            // that same border at top and bottom.
            const Rect inner = b.expanded(-1);
            const std::optional<Rect> thumb = scroll_thumb(inner, full_height() - 2, scroll(b));
            if (thumb) draw_scrollbar(r, scroll_track(inner), *thumb, st_.grab || c.is_over(*thumb));
            // The layer clips the entries, so one that is scrolled halfway out does not paint over
            // the border.
            r.with_layer(inner, [&] {
                for (std::size_t i = 0; i < owner_.options_.size(); ++i) {
                    const Rect item = item_rect(b, i);
                    // Entries scrolled wholly out of the box are passed over, which saves their
                    // text work in a long list.
                    if (item.bottom() < b.y || item.y > b.bottom()) continue;
                    // Matching goes by text, so two options with the same text are both marked as
                    // selected.
                    const bool sel = (owner_.selected_ &&
                                      owner_.to_string_(*owner_.selected_) == owner_.to_string_(owner_.options_[i]));
                    // An empty `hovered` equals no index, not even 0.
                    const bool hot = st_.hovered == i;
                    if (hot || sel) r.fill_quad({item, {kTransparent, 0, 4}, {}}, s.selected_background);
                    r.fill_text({owner_.to_string_(owner_.options_[i]), owner_.font_, owner_.size_, LineHeight{},
                                 Alignment::Start, Alignment::Center},
                                {item.x + owner_.padding_.left, item.y, item.width, item.height},
                                hot || sel ? s.selected_text : s.text, b);
                }
            });
        }
        void update(const Event& e, const Layout& layout, Cursor cursor, Shell<M>& shell) override {
            const Rect b = layout.bounds();
            // The bar goes first: during a drag, pointer moves must scroll the menu and not change
            // the hovered entry.
            if (update_bar(e, b, cursor, shell)) return;
            if (std::holds_alternative<mouse::CursorMoved>(e)) {
                auto idx = index_at(b, cursor);
                if (idx != st_.hovered) {
                    st_.hovered = idx;
                    shell.request_redraw();
                }
            } else if (auto* w = std::get_if<mouse::WheelScrolled>(&e); w && cursor.is_over(b)) {
                const float dy =
                    w->delta.unit == mouse::ScrollDelta::Unit::Lines ? w->delta.y * kScrollLinePx : w->delta.y;
                // A positive delta moves back towards the first entry. With an offset of 50 and a
                // maximum of 120, a delta of 60 stops at 0 and one of -100 stops at 120.
                st_.scroll = std::clamp(st_.scroll - dy, 0.f, max_scroll(b));
                // Captured even at the end of the range, so whatever lies under the menu does not
                // scroll in its place.
                shell.capture_event();
                shell.request_redraw();
            } else if (auto* p = std::get_if<mouse::ButtonPressed>(&e); p && cursor.is_over(b)) {
                if (auto idx = index_at(b, cursor); idx && p->button == mouse::Button::Left) {
                    shell.publish(owner_.on_select_(owner_.options_[*idx]));
                    st_.open = false;
                }
                shell.capture_event();
                shell.request_redraw();
            } else if (std::holds_alternative<mouse::ButtonPressed>(e) && !cursor.is_over(field_)) {
                // A press anywhere else closes the menu and goes on to its target (a layer
                // above the field may take it before the field sees it; the field's own press
                // toggles the menu there).
                st_.open = false;
                shell.request_redraw();
            } else if (auto* k = std::get_if<keyboard::KeyPressed>(&e); k && k->key.is(keyboard::Named::Escape)) {
                st_.open = false;
                // Captured, so that the same key press does not also act on something behind the
                // menu.
                shell.capture_event();
                shell.request_redraw();
            }
        }
        mouse::Interaction mouse_interaction(const Layout& layout, Cursor c) const override {
            return c.is_over(layout.bounds()) ? mouse::Interaction::Pointer : mouse::Interaction::None;
        }

    private:
        // Height of all entries plus 1 pixel of border at top and bottom: 10 entries of 30 need
        // 302.
        float full_height() const { return float(owner_.options_.size()) * owner_.item_height() + 2; }
        // Zero when everything fits. A box of 202 for a full height of 302 can scroll by 100.
        float max_scroll(const Rect& b) const { return std::max(0.f, full_height() - b.height); }
        float scroll(const Rect& b) const { return std::clamp(st_.scroll, 0.f, max_scroll(b)); }
        // The entries leave the bar's width free while the menu scrolls.
        Rect item_rect(const Rect& b, std::size_t i) const {
            const float h = owner_.item_height();
            const float bar = max_scroll(b) > 0 ? kScrollbarWidthPx : 0;
            // With the box at 100, entries of 30 and an offset of 45, entry 2 starts at 100 + 1 +
            // 60 - 45 = 116. Drawing and hit testing both rely on this.
            return {b.x + 1, b.y + 1 + float(i) * h - scroll(b), b.width - 2 - bar, h};
        }
        // A press on the bar grabs the thumb (moving it there first when it lands beside it), the
        // pointer then drags it until the release. Returns whether the bar took the event.
        bool update_bar(const Event& e, const Rect& b, Cursor cursor, Shell<M>& shell) {
            const Rect inner = b.expanded(-1);
            const float content = full_height() - 2;
            const std::optional<Rect> thumb = scroll_thumb(inner, content, scroll(b));
            // Without a thumb there is no bar, and the event goes on to the entries.
            if (!thumb) return false;
            auto drag_to = [&](float thumb_top) {
                st_.scroll = scroll_offset_for_thumb(inner, content, thumb->height, thumb_top);
                shell.request_redraw();
            };
            if (auto* p = std::get_if<mouse::ButtonPressed>(&e);
                p && p->button == mouse::Button::Left && cursor.is_over(scroll_track(inner))) {
                // A press beside the thumb centres it on the pointer, as far as the range of the
                // scroll offset allows.
                if (!cursor.is_over(*thumb)) drag_to(cursor.position.y - thumb->height / 2);
                // The thumb is worked out again because drag_to may have moved it. A press at 47
                // on a thumb that starts at 40 stores 7, and a later move to 57 then puts its top
                // at 50.
                st_.grab = cursor.position.y - scroll_thumb(inner, content, scroll(b))->y;
                shell.capture_event();
                shell.request_redraw();
                return true;
            }
            // With no drag under way, moves and releases belong to the rest of the menu.
            if (!st_.grab) return false;
            // The pointer's place is not tested, so the drag goes on when it slips off the narrow
            // bar.
            if (std::holds_alternative<mouse::CursorMoved>(e)) {
                drag_to(cursor.position.y - *st_.grab);
                shell.capture_event();
                return true;
            }
            if (auto* r = std::get_if<mouse::ButtonReleased>(&e); r && r->button == mouse::Button::Left) {
                st_.grab.reset();
                shell.capture_event();
                shell.request_redraw();
                return true;
            }
            // Other events, such as the wheel, are still handled by update during a drag.
            return false;
        }
        std::optional<std::size_t> index_at(const Rect& b, Cursor c) const {
            // The box is tested first because entries scrolled out of it still have rectangles,
            // and a pointer above or below the menu could otherwise hit one of them.
            if (!c.is_over(b)) return std::nullopt;
            for (std::size_t i = 0; i < owner_.options_.size(); ++i)
                if (c.is_over(item_rect(b, i))) return i;
            return std::nullopt;
        }

        PickList& owner_;
        MenuState& st_;
        // A copy of the field's bounds in window coordinates, used to place the menu and to
        // recognise presses on the field.
        Rect field_;
    };

    std::vector<T> options_;
    std::optional<T> selected_;
    std::function<M(T)> on_select_;
    std::function<std::string(const T&)> to_string_;
    std::string placeholder_;
    // Font and size are read from the defaults when the pick list is built, so a later change of
    // the defaults does not reach it.
    Font font_ = text_defaults().font;
    float size_ = text_defaults().size;
    Padding padding_{5, 10};
    Length width_ = Length::shrink();
    // The default ignores the status, so the field looks the same when hovered or open until a
    // style is set. Both style functions are called unchecked and must not be empty.
    std::function<PickListStyle(PickListStatus)> style_ = [](PickListStatus) { return PickListStyle{}; };
    std::function<PickListMenuStyle()> menu_style_ = [] { return PickListMenuStyle{}; };
};

// A lambda does not let M and T be deduced from the std::function parameters, so callers passing
// one name both types, as in pick_list<Msg, Item>(...).
template <class M, class T>
PickList<M, T> pick_list(std::vector<T> options, std::optional<T> selected, std::function<M(T)> on_select,
                         std::function<std::string(const T&)> to_string) {
    return PickList<M, T>(std::move(options), std::move(selected), std::move(on_select), std::move(to_string));
}

}  // namespace quorle::toolkit
