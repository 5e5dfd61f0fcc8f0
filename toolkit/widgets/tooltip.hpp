#pragma once
// Shows a tip in the overlay layer while the pointer is over the content, beside it and kept
// inside the window. The tip never takes input.
#include "toolkit/widgets/container.hpp"

namespace quorle::toolkit {

enum class TooltipPosition { Top, Bottom, Left, Right };

template <class M> class Tooltip final : public Widget<M> {
public:
    using StyleFn = std::function<ContainerStyle(ContainerStatus)>;
    struct TipState {
        bool hovered = false;
    };

    template <IntoElement<M> C, IntoElement<M> T>
    Tooltip(C&& content, T&& tip, TooltipPosition pos) : parts_{} , position_(pos) {
        parts_.emplace_back(std::forward<C>(content));
        parts_.emplace_back(std::forward<T>(tip));
    }
    Tooltip&& gap(float g) && { gap_ = g; return std::move(*this); }
    Tooltip&& padding(float p) && { padding_ = p; return std::move(*this); }
    Tooltip&& style(StyleFn f) && { style_ = std::move(f); return std::move(*this); }

    Sizing size() const override { return parts_[0]->size(); }
    Sizing size_hint() const override { return parts_[0]->size_hint(); }
    Node layout(Tree& tree, const Limits& l) override {
        Node content = parts_[0]->layout(tree.children[0], l);
        const Size s = content.size();
        std::vector<Node> kids;
        kids.push_back(std::move(content));
        return Node(s, std::move(kids));
    }
    void draw(const Tree& tree, Renderer& r, const InheritedStyle& s, const Layout& layout, Cursor c,
              const Rect& v) const override {
        parts_[0]->draw(tree.children[0], r, s, layout.child(0), c, v);
    }
    void damage(const Tree& tree, Damage& d, const InheritedStyle& s, const Layout& layout, Cursor c,
                const Rect& v) const override {
        d.child(0, parts_[0].widget(), tree.children[0], s, layout.child(0), c, v);
    }
    Tag tag() const override { return Tag::of<TipState>(); }
    State state() const override { return State::make<TipState>(); }
    std::vector<Tree> children() const override { return children_trees<M>(parts_); }
    void diff(Tree& tree) const override { diff_children<M>(tree, parts_); }
    void operate(Tree& tree, const Layout& layout, Operation& op) override {
        parts_[0]->operate(tree.children[0], layout.child(0), op);
    }
    void update(Tree& tree, const Event& e, const Layout& layout, Cursor cursor, Shell<M>& shell,
                const Rect& viewport) override {
        parts_[0]->update(tree.children[0], e, layout.child(0), cursor, shell, viewport);
        auto& st = tree.state_as<TipState>();
        const bool over = cursor.is_over(layout.bounds()) && cursor.is_over(viewport);
        if (over != st.hovered) {
            st.hovered = over;
            shell.request_redraw();
        }
    }
    mouse::Interaction mouse_interaction(const Tree& tree, const Layout& layout, Cursor c, const Rect& v) const override {
        return parts_[0]->mouse_interaction(tree.children[0], layout.child(0), c, v);
    }
    std::unique_ptr<Overlay<M>> overlay(Tree& tree, const Layout& layout, Vector translation) override {
        if (auto o = parts_[0]->overlay(tree.children[0], layout.child(0), translation)) return o;
        if (!tree.state_as<TipState>().hovered) return nullptr;
        return std::make_unique<TipOverlay>(*this, tree.children[1], layout.bounds().translated(translation));
    }

private:
    class TipOverlay final : public Overlay<M> {
        static constexpr Rect kUnclipped{-1e6f, -1e6f, 2e6f, 2e6f};

    public:
        TipOverlay(Tooltip& owner, Tree& tree, Rect anchor) : owner_(owner), tree_(tree), anchor_(anchor) {}
        Node layout(Size window) override {
            const float p = owner_.padding_, g = owner_.gap_;
            Node tip = owner_.parts_[1]->layout(tree_, Limits{{}, window});
            tip.move_to({p, p});
            const Size s{tip.size().width + 2 * p, tip.size().height + 2 * p};
            Point at;
            switch (owner_.position_) {
                case TooltipPosition::Top: at = {anchor_.center().x - s.width / 2, anchor_.y - g - s.height}; break;
                case TooltipPosition::Bottom: at = {anchor_.center().x - s.width / 2, anchor_.bottom() + g}; break;
                case TooltipPosition::Left: at = {anchor_.x - g - s.width, anchor_.center().y - s.height / 2}; break;
                case TooltipPosition::Right: at = {anchor_.right() + g, anchor_.center().y - s.height / 2}; break;
            }
            // Kept inside the window.
            at.x = std::clamp(at.x, 0.f, std::max(0.f, window.width - s.width));
            at.y = std::clamp(at.y, 0.f, std::max(0.f, window.height - s.height));
            std::vector<Node> kids;
            kids.push_back(std::move(tip));
            Node n(s, std::move(kids));
            n.move_to(at);
            return n;
        }
        void draw(Renderer& r, const InheritedStyle& inherited, const Layout& layout, Cursor c) override {
            InheritedStyle s = inherited;
            if (owner_.style_) {
                const ContainerStyle cs = owner_.style_(ContainerStatus::Active);
                draw_box(r, layout.bounds(), cs.background, cs.border, cs.shadow);
                if (cs.text_color) s.text_color = *cs.text_color;
            }
            owner_.parts_[1]->draw(tree_, r, s, layout.child(0), Cursor::unavailable(), layout.bounds());
        }
        void damage(Damage& d, const InheritedStyle& inherited, const Layout& layout, Cursor) const override {
            InheritedStyle s = inherited;
            if (owner_.style_) {
                const ContainerStyle cs = owner_.style_(ContainerStatus::Active);
                report_box(d, layout.bounds(), cs.background, cs.border, cs.shadow, kUnclipped);
                if (cs.text_color) s.text_color = *cs.text_color;
            }
            // The tip draws into the overlay unclipped (its box's shadow reaches out of it): its
            // pieces are not cut to the viewport it is drawn with.
            d.child(1, owner_.parts_[1].widget(), tree_, s, layout.child(0), Cursor::unavailable(), kUnclipped);
        }
        bool is_over(const Layout&, Point) const override { return false; }

    private:
        Tooltip& owner_;
        Tree& tree_;
        Rect anchor_;
    };

    std::vector<Element<M>> parts_;  // content, tip
    TooltipPosition position_;
    float gap_ = 0, padding_ = 0;
    StyleFn style_;
};

template <class M, IntoElement<M> C, IntoElement<M> T>
Tooltip<M> tooltip(C&& content, T&& tip, TooltipPosition pos) {
    return Tooltip<M>(std::forward<C>(content), std::forward<T>(tip), pos);
}

}  // namespace quorle::toolkit
