#pragma once
// A box drawn by a callback through a canvas frame (origin at the box's top left), for custom
// drawing that needs no widget of its own.
#include <cstdint>
#include <functional>
#include <optional>

#include "toolkit/canvas/frame.hpp"
#include "toolkit/core/widget.hpp"

namespace quorle::toolkit {

struct Canvas {
    using DrawFn = std::function<void(canvas::Frame&, Cursor)>;
    DrawFn draw;
    Length width = Length::fill(), height = Length::fill();
    // Damage tracking: a hash of everything the drawing depends on (the cursor included, if it
    // is used). Without one the canvas is repainted on every frame.
    std::optional<std::uint64_t> key;

    Canvas&& with_width(Length w) && {
        width = w;
        return std::move(*this);
    }
    template <class M>
    operator Element<M>() &&;
};

template <class M>
class CanvasWidget final : public Widget<M> {
public:
    explicit CanvasWidget(Canvas c) : c_(std::move(c)) {}
    Sizing size() const override { return {c_.width, c_.height}; }
    Node layout(Tree&, const Limits& l) override { return Node(l.resolve(c_.width, c_.height, {})); }
    void draw(const Tree&, Renderer& r, const InheritedStyle&, const Layout& layout, Cursor cursor,
              const Rect& viewport) const override {
        if (!c_.draw) return;
        const Rect b = layout.bounds();
        r.with_layer(viewport.intersection(b), [&] {
            canvas::Frame frame(r, b);
            Cursor local = cursor;
            local.position = cursor.position - Vector{b.x, b.y};
            c_.draw(frame, local);
        });
    }
    void damage(const Tree&, Damage& d, const InheritedStyle&, const Layout& layout, Cursor,
                const Rect& viewport) const override {
        if (!c_.draw) return;
        // Drawing is clipped to the box.
        const Rect area = viewport.intersection(layout.bounds());
        if (c_.key)
            d.drawn(area, *c_.key);
        else
            d.changed(area);
    }

private:
    Canvas c_;
};

template <class M>
Canvas::operator Element<M>() && {
    return Element<M>(std::make_unique<CanvasWidget<M>>(std::move(*this)));
}

}  // namespace quorle::toolkit
