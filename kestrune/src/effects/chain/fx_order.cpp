/*
 * Builds an order from named kinds first and leftovers second, and checks finished orders for
 * repeats.
 */
#include "kestrune/src/effects/chain/fx_order.hpp"

namespace kestrune::effects::chain {

FxOrder sanitize_fx_order(std::span<const std::int32_t> slot_values) noexcept {
    FxOrder out{};
    std::array<bool, kFxKinds> taken{};
    std::size_t n = 0;
    for (const std::int32_t v : slot_values) {
        if (n == kFxKinds) break;
        if (v < 1 || v > static_cast<std::int32_t>(kFxKinds)) continue;
        const auto k = static_cast<std::size_t>(v - 1);
        if (taken[k]) continue;
        taken[k] = true;
        out[n++] = static_cast<FxKind>(k);
    }
    // Values {3, 3, 0, 1} leave kinds 2, 0 above; this appends 1, 3, 4, 5, 6, 7, filling every
    // slot.
    for (std::size_t k = 0; k < kFxKinds; ++k) {
        if (!taken[k]) out[n++] = static_cast<FxKind>(k);
    }
    return out;
}

bool is_fx_permutation(const FxOrder& order) noexcept {
    std::array<bool, kFxKinds> seen{};
    for (const FxKind kind : order) {
        const auto k = fx_index(kind);
        // The range test must precede the seen[k] read. With kFxKinds entries, no repeat means
        // none missing.
        if (k >= kFxKinds || seen[k]) return false;
        seen[k] = true;
    }
    return true;
}

}  // namespace kestrune::effects::chain
