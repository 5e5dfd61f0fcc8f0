#include "pallidor/src/displays/scope_display.hpp"

#include "pallidor/src/displays/display_palette.hpp"
#include "pallidor/src/displays/draw_primitives.hpp"

namespace quorle::pallidor::displays {

ScopePlot scope_plot(const toolkit::Rect& b) {
    const float w = std::max(b.width - 2 * kScopeInsetPx, 1.0f);
    const float h = std::max(b.height - 2 * kScopeInsetPx, 1.0f);
    return {b.x + kScopeInsetPx, w, h, b.y + kScopeInsetPx + h / 2};
}

namespace {
// Bars are keyed to this fraction of a logical pixel: finer moves are not visible at any scale
// the editor runs at.
constexpr float kScopeKeySteps = 64.0f;
}  // namespace

std::uint64_t scope_look_key(const ScopeDisplay& scope, const toolkit::Rect& bounds) {
    std::array<float, kOscWindow> samples{};
    if (scope.capture) samples = kestrune::osc_buffer::osc_buffer_snapshot(*scope.capture);
    toolkit::Hasher key;
    widgets::hash_colour(key, scope.trace);
    for_each_scope_bar(samples, scope_plot(bounds), [&](std::size_t, float top, float height) {
        key.all(int(std::lround(top * kScopeKeySteps)), int(std::lround(height * kScopeKeySteps)));
    });
    return key.value();
}

void scope_display_draw(const ScopeDisplay& scope, toolkit::Renderer& r, const toolkit::Rect& bounds) {
    panel_backdrop(r, bounds);
    const ScopePlot plot = scope_plot(bounds);
    fill_rect(r, {plot.left, plot.centre_y - 0.5f, plot.width, 1}, GRID);
    std::array<float, kOscWindow> samples{};
    if (scope.capture) samples = kestrune::osc_buffer::osc_buffer_snapshot(*scope.capture);
    for_each_scope_bar(samples, plot, [&](std::size_t i, float top, float height) {
        fill_rect(r, {plot.left + static_cast<float>(i), top, 1, height}, scope.trace);
    });
}

}  // namespace quorle::pallidor::displays
