/*
 * Wraps a content widget and decides on each event whether the pointer is over it; that one flag,
 * kept in the tree, makes overlay() hand out a tip box or nothing. The box measures the tip, adds
 * padding, picks a place from the content's bounds and shifts it to fit the window. It borrows the
 * widget and the tip's tree node, so both must outlive it. Content and tip keep fixed places in
 * the child list, on which building, diffing and the overlay all rely.
 */
#pragma once
// Shows a tip in the overlay layer while the pointer is over the content, beside it and kept
// inside the window. The tip never takes input.
#include "toolkit/widgets/container.hpp"
#include "toolkit/widgets/single_child.hpp"

namespace quorle::toolkit {

// The side of the content the tip is placed on; along the other axis it is centred on the content.
enum class TooltipPosition { Top, Bottom, Left, Right };

// The content is child 0, as in every single-child wrapper; the tip is child 1, laid out and
// drawn only by the overlay.
template <class M>
class Tooltip final : public SingleChild<M> {
    using SingleChild<M>::content_;

public:
    using StyleFn = std::function<ContainerStyle(ContainerStatus)>;
    struct TipState {
        bool hovered = false;
    };

    template <IntoElement<M> C, IntoElement<M> T>
    Tooltip(C&& content, T&& tip, TooltipPosition pos)
        : SingleChild<M>(std::forward<C>(content)), tip_(std::forward<T>(tip)), position_(pos) {}
    Tooltip&& gap(float g) && {
        gap_ = g;
        return std::move(*this);
    }
    Tooltip&& padding(float p) && {
        padding_ = p;
        return std::move(*this);
    }
    Tooltip&& style(StyleFn f) && {
        style_ = std::move(f);
        return std::move(*this);
    }

    Tag tag() const override { return Tag::of<TipState>(); }
    State state() const override { return State::make<TipState>(); }
    // The base class supplies the content's tree first and the tip is appended, which gives the
    // tip the index 1 used in diff() and overlay().
    std::vector<Tree> children() const override {
        std::vector<Tree> trees = SingleChild<M>::children();
        trees.push_back(make_tree(tip_.widget()));
        return trees;
    }
    void diff(Tree& tree) const override {
        if (tree.children.size() != 2) {  // not a node this widget made
            tree.children = children();
            return;
        }
        diff_tree(tree.children[0], content_.widget());
        diff_tree(tree.children[1], tip_.widget());
    }
    void update(Tree& tree, const Event& e, const Layout& layout, Cursor cursor, Shell<M>& shell,
                const Rect& viewport) override {
        // The content sees the event first, and the hover test below runs whether or not it used
        // it.
        SingleChild<M>::update(tree, e, layout, cursor, shell, viewport);
        auto& st = tree.state_as<TipState>();
        // The viewport test leaves out content that lies under the pointer but is scrolled or
        // clipped out of sight. A redraw is requested only when the answer changes, not on each
        // pointer move.
        const bool over = cursor.is_over(layout.bounds()) && cursor.is_over(viewport);
        if (over != st.hovered) {
            st.hovered = over;
            shell.request_redraw();
        }
    }
    std::unique_ptr<Overlay<M>> overlay(Tree& tree, const Layout& layout, Vector translation) override {
        // An overlay opened by the content itself goes first, so the tip stays away while that one
        // is up.
        if (auto o = SingleChild<M>::overlay(tree, layout, translation)) return o;
        if (!tree.state_as<TipState>().hovered) return nullptr;
        return std::make_unique<TipOverlay>(*this, tree.children[1], layout.bounds().translated(translation));
    }

private:
    class TipOverlay final : public Overlay<M> {
        static constexpr Rect kUnclipped{-1e6f, -1e6f, 2e6f, 2e6f};

    public:
        TipOverlay(Tooltip& owner, Tree& tree, Rect anchor) : owner_(owner), tree_(tree), anchor_(anchor) {}
        // The box is the tip plus padding on both sides: a 92 by 12 tip with padding 4 gives 100
        // by 20. For content at (200, 100), 40 wide, and a gap of 6, Top puts it at x = 220 - 50 =
        // 170 and y = 100 - 6 - 20 = 74. The tip's own node is placed relative to the box.
        Node layout(Size window) override {
            const float p = owner_.padding_, g = owner_.gap_;
            Node tip = owner_.tip_->layout(tree_, Limits{{}, window});
            tip.move_to({p, p});
            const Size s{tip.size().width + 2 * p, tip.size().height + 2 * p};
            Point at;
            switch (owner_.position_) {
                case TooltipPosition::Top:
                    at = {anchor_.center().x - s.width / 2, anchor_.y - g - s.height};
                    break;
                case TooltipPosition::Bottom:
                    at = {anchor_.center().x - s.width / 2, anchor_.bottom() + g};
                    break;
                case TooltipPosition::Left:
                    at = {anchor_.x - g - s.width, anchor_.center().y - s.height / 2};
                    break;
                case TooltipPosition::Right:
                    at = {anchor_.right() + g, anchor_.center().y - s.height / 2};
                    break;
            }
            // Kept inside the window.
            at.x = std::clamp(at.x, 0.f, std::max(0.f, window.width - s.width));
            // A box 20 high wanted at 290 in a window 300 high moves to 280. The inner max covers
            // a box larger than the window: std::clamp needs an upper bound no lower than the
            // first, and the box then starts at 0.
            at.y = std::clamp(at.y, 0.f, std::max(0.f, window.height - s.height));
            std::vector<Node> kids;
            kids.push_back(std::move(tip));
            Node n(s, std::move(kids));
            n.move_to(at);
            return n;
        }
        // Only the tip gets the style's text colour, through a copy of the inherited style. The
        // tip is drawn with no cursor, so it cannot look hovered.
        void draw(Renderer& r, const InheritedStyle& inherited, const Layout& layout, Cursor c) override {
            InheritedStyle s = inherited;
            if (owner_.style_) {
                const ContainerStyle cs = owner_.style_(ContainerStatus::Active);
                draw_box(r, layout.bounds(), cs.background, cs.border, cs.shadow);
                if (cs.text_color) s.text_color = *cs.text_color;
            }
            owner_.tip_->draw(tree_, r, s, layout.child(0), Cursor::unavailable(), layout.bounds());
        }
        // Follows draw() step by step: the same box, the same text colour and the same absent
        // cursor. A change to one needs the same change in the other.
        void damage(Damage& d, const InheritedStyle& inherited, const Layout& layout, Cursor) const override {
            InheritedStyle s = inherited;
            if (owner_.style_) {
                const ContainerStyle cs = owner_.style_(ContainerStatus::Active);
                report_box(d, layout.bounds(), cs.background, cs.border, cs.shadow, kUnclipped);
                if (cs.text_color) s.text_color = *cs.text_color;
            }
            // The tip draws into the overlay unclipped (its box's shadow reaches out of it): its
            // pieces are not cut to the viewport it is drawn with.
            d.child(1, owner_.tip_.widget(), tree_, s, layout.child(0), Cursor::unavailable(), kUnclipped);
        }
        // No point counts as a hit, even where fitting the window has pushed the tip under the
        // pointer.
        bool is_over(const Layout&, Point) const override { return false; }

    private:
        Tooltip& owner_;
        Tree& tree_;
        Rect anchor_;
    };

    Element<M> tip_;
    TooltipPosition position_;
    // The gap lies between the content's edge and the box, the padding between the box and the
    // tip.
    float gap_ = 0, padding_ = 0;
    // May be empty: then no box is painted and the tip keeps the inherited text colour.
    StyleFn style_;
};

template <class M, IntoElement<M> C, IntoElement<M> T>
Tooltip<M> tooltip(C&& content, T&& tip, TooltipPosition pos) {
    return Tooltip<M>(std::forward<C>(content), std::forward<T>(tip), pos);
}

}  // namespace quorle::toolkit
