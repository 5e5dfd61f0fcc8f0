#include "toolkit/core/color.hpp"

#include <algorithm>
#include <cmath>

namespace quorle::toolkit {

LinearGradient& LinearGradient::add_stop(float offset, Color color) {
    if (count == kMaxStops) return *this;
    float o = std::isfinite(offset) ? std::clamp(offset, 0.f, 1.f) : 0.f;
    // Insert after every stop with an offset not greater, so equal offsets keep their order.
    std::size_t at = count;
    while (at > 0 && stops[at - 1].offset > o) {
        stops[at] = stops[at - 1];
        --at;
    }
    stops[at] = {o, color};
    ++count;
    return *this;
}

}  // namespace quorle::toolkit
