#include "pallidor/src/modulation/mod_styles.hpp"

#include "pallidor/src/displays/display_palette.hpp"
#include "pallidor/src/widgets/fixed_control.hpp"

namespace quorle::pallidor::modulation {

namespace tk = quorle::toolkit;

namespace {

constexpr float kTopToBottom = 3.1415927f;  // the gradient's angle

tk::LinearGradient top_down(tk::Color top, tk::Color bottom) {
    tk::LinearGradient g(kTopToBottom);
    g.add_stop(0.0f, top);
    g.add_stop(1.0f, bottom);
    return g;
}

}  // namespace

tk::ContainerStyle mod_chip_style(bool flag, tk::Color colour, tk::ContainerStatus) {
    tk::ContainerStyle s;
    s.text_color = displays::TEXT;
    if (flag) {
        s.background = top_down(widgets::kFaceBottom, widgets::kFaceTop);
        s.border = {colour, 1, 4};
    } else {
        s.background = top_down(widgets::kFaceTop, widgets::kFaceBottom);
        s.border = {tk::kTransparent, 0, 4};
        s.shadow = {tk::Color{0, 0, 0, 0.45f}, {0, 1}, 2};
    }
    return s;
}

tk::ContainerStyle mod_overlay_container_style(tk::ContainerStatus) {
    tk::ContainerStyle s;
    s.background = tk::Color{0, 0, 0, 0.25f};
    s.border = {tk::kTransparent, 0, 3};
    return s;
}

}  // namespace quorle::pallidor::modulation
