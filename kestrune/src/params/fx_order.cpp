#include "kestrune/src/params/fx_order.hpp"

#include "kestrune/src/effects/chain/fx_order.hpp"

namespace kestrune::params {

std::array<FxKind, kFxSlotCount> read_fx_order(const FxParams& fx) noexcept {
    std::array<std::int32_t, kFxSlotCount> values{};
    for (std::size_t k = 0; k < kFxSlotCount; ++k) values[k] = fx.slots[k].kind.value();
    return effects::chain::sanitize_fx_order(values);
}

std::vector<ParamEdit> fx_order_edits(FxParams& fx, std::span<const FxKind> order) {
    std::vector<ParamEdit> out;
    out.reserve(kFxSlotCount);
    for (std::size_t k = 0; k < kFxSlotCount; ++k) {
        const std::int32_t value = k < order.size() ? static_cast<std::int32_t>(order[k]) + 1 : 0;
        out.push_back(int_edit(fx.slots[k].kind, value));
    }
    return out;
}

}  // namespace kestrune::params
