// process_effect: one kind on one sample, chosen at run time. Audio thread; no allocation.
#include "kestrune/src/effects/chain/effect_tick.hpp"

namespace kestrune::effects::chain {

StereoSample process_effect(FxChain& c, FxKind kind, StereoSample in, const FxFrame& f) noexcept {
    StereoSample out = in;
    for_fx_kind(kind, [&](auto k) { out = effect_tick<k.value>(c, in, f); });
    return out;
}

}  // namespace kestrune::effects::chain
