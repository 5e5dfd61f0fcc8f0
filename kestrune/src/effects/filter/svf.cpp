// Out-of-line part of the state-variable filter: the prewarped gain. Audio thread; no allocation.
#include "kestrune/src/effects/filter/svf.hpp"

namespace kestrune::effects::filter {

namespace {
constexpr float kPi = 3.1415927f;
}

void svf_update_gain(SvfFilter& f, float fc, float rate) noexcept {
    f.cached_cutoff = fc;
    f.cached_rate = rate;
    f.g = std::tan(kPi * fc / rate);
    f.cached_k = std::numeric_limits<float>::quiet_NaN();
}

}  // namespace kestrune::effects::filter
