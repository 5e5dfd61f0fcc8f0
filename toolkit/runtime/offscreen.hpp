#pragma once
// Renders any view into an image with no window and no app: lays it out in the given logical
// size and draws it at the given scale. Image::write_png saves it.
#include "toolkit/core/overlay_group.hpp"
#include "toolkit/runtime/image.hpp"

namespace quorle::toolkit {

// With a tree and layout the caller keeps, so that widget states (an open menu) show.
template <class M>
Image render_offscreen(Element<M>& view, Tree& tree, const Node& node, Size logical, float scale = 1.f,
                       Color background = kBlack, Cursor cursor = Cursor::unavailable()) {
    Image image(int(std::lround(logical.width * scale)), int(std::lround(logical.height * scale)));
    cairo_t* cr = cairo_create(image.surface());
    cairo_set_source_rgba(cr, background.r, background.g, background.b, background.a);
    cairo_paint(cr);
    cairo_scale(cr, scale, scale);
    {
        Renderer r(cr);
        const Layout layout(node);
        view->draw(tree, r, InheritedStyle{}, layout, cursor, {0, 0, logical.width, logical.height});
        if (auto overlay = view->overlay(tree, layout, {})) {
            const Node on = overlay->layout(logical);
            overlay->draw(r, InheritedStyle{}, Layout(on), cursor);
        }
        r.finish();
    }
    cairo_destroy(cr);
    return image;
}

template <class M>
Image render_offscreen(Element<M>& view, Size logical, float scale = 1.f, Color background = kBlack,
                       Cursor cursor = Cursor::unavailable()) {
    Tree tree = make_tree(view.widget());
    const Node node = view->layout(tree, Limits{{}, logical});
    return render_offscreen(view, tree, node, logical, scale, background, cursor);
}

}  // namespace quorle::toolkit
