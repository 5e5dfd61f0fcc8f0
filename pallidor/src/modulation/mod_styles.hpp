// The two container styles of the modulation views: the source chip and the overlay's tip.
// The editor's theme offers them under the same names.
#pragma once

#include "toolkit/widgets/container.hpp"

namespace quorle::pallidor::modulation {

// flag set: raised face turned down with a 1 px border in `colour`; clear: the face upright,
// no border, a drop shadow. Radius 4, text in the theme's colour.
toolkit::ContainerStyle mod_chip_style(bool flag, toolkit::Color colour, toolkit::ContainerStatus status);
// Black at alpha 0.25, radius 3.
toolkit::ContainerStyle mod_overlay_container_style(toolkit::ContainerStatus status);

}  // namespace quorle::pallidor::modulation
