// The header's oscilloscope: the latest 1024-sample window of the output capture, one vertical
// bar per pixel column, joined into one band. No state, no input; every draw takes a fresh
// snapshot, so the trace follows the audio whenever the editor redraws, and its damage report
// is keyed by the bars a snapshot gives, so a trace that did not move is not repainted.
//
// GUI thread. The snapshot reads the capture without a lock while the audio thread writes it;
// a torn window is accepted. Drawing allocates nothing (the samples live on the stack).
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "kestrune/src/osc_buffer/osc_buffer.hpp"
#include "pallidor/src/displays/display_palette.hpp"
#include "pallidor/src/widgets/control_damage.hpp"
#include "toolkit/core/widget.hpp"

namespace quorle::pallidor::displays {

using kestrune::osc_buffer::kOscWindow;

struct ScopeDisplay {
    toolkit::Length width = toolkit::Length::fixed(112);
    toolkit::Length height = toolkit::Length::fixed(32);
    kestrune::osc_buffer::OscBufferHandle capture;
    toolkit::Color trace = ACCENT;
};

inline constexpr float kScopeInsetPx = 8.0f;
inline constexpr float kScopeFullScale = 0.45f;  // of the plot height, each side of the centre
inline constexpr float kScopeMinBarPx = 1.5f;

// The plot inside the bounds: left edge, width, height and centre line.
struct ScopePlot {
    float left, width, height, centre_y;
};
ScopePlot scope_plot(const toolkit::Rect& bounds);

// Calls bar(i, top, height) for each of the floor(width) columns of the plot, in order.
template <class Bar>
void for_each_scope_bar(const std::array<float, kOscWindow>& samples, const ScopePlot& plot, Bar&& bar) {
    const std::size_t n = std::max<std::size_t>(1, static_cast<std::size_t>(std::floor(plot.width)));
    const float amp = kScopeFullScale * plot.height;
    float prev_top = 0, prev_bottom = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t lo = kOscWindow * i / n;
        const std::size_t hi = std::min<std::size_t>(kOscWindow * (i + 1) / n, kOscWindow);
        float mn = 0, mx = 0;
        bool any = false;
        for (std::size_t k = lo; k < hi; ++k) {
            const float s = samples[k];
            if (std::isnan(s)) continue;
            const float c = std::clamp(s, -1.0f, 1.0f);
            mn = any ? std::min(mn, c) : c;
            mx = any ? std::max(mx, c) : c;
            any = true;
        }
        if (!any) mn = mx = 0;
        const float y_top = plot.centre_y - mx * amp;
        const float y_bottom = plot.centre_y - mn * amp;
        const float top = i == 0 ? y_top : std::min(y_top, prev_bottom);
        const float bottom = i == 0 ? y_bottom : std::max(y_bottom, prev_top);
        bar(i, top, std::max(bottom - top, kScopeMinBarPx));
        prev_top = y_top;
        prev_bottom = y_bottom;
    }
}

void scope_display_draw(const ScopeDisplay& scope, toolkit::Renderer& r, const toolkit::Rect& bounds);
// A key of the picture a draw would give now (the capture's current window, the trace colour).
std::uint64_t scope_look_key(const ScopeDisplay& scope, const toolkit::Rect& bounds);

template <class M>
class ScopeWidget final : public toolkit::Widget<M> {
public:
    explicit ScopeWidget(ScopeDisplay scope) : scope_(std::move(scope)) {}
    toolkit::Sizing size() const override { return {scope_.width, scope_.height}; }
    toolkit::Node layout(toolkit::Tree&, const toolkit::Limits& limits) override {
        return toolkit::Node(limits.resolve(scope_.width, scope_.height, {}));
    }
    void draw(const toolkit::Tree&, toolkit::Renderer& r, const toolkit::InheritedStyle&, const toolkit::Layout& layout,
              toolkit::Cursor, const toolkit::Rect&) const override {
        scope_display_draw(scope_, r, layout.bounds());
    }
    void damage(const toolkit::Tree&, toolkit::Damage& d, const toolkit::InheritedStyle&, const toolkit::Layout& layout,
                toolkit::Cursor, const toolkit::Rect& viewport) const override {
        toolkit::Hasher key;
        key.add(scope_look_key(scope_, layout.bounds()));
        widgets::report_control(d, layout.bounds(), viewport, key);
    }

private:
    ScopeDisplay scope_;
};

template <class M>
toolkit::Element<M> scope_element(ScopeDisplay scope) {
    return toolkit::Element<M>(std::make_unique<ScopeWidget<M>>(std::move(scope)));
}

}  // namespace quorle::pallidor::displays
