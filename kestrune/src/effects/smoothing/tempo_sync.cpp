#include "kestrune/src/effects/smoothing/tempo_sync.hpp"

#include <algorithm>
#include <cmath>

#include "kestrune/src/params/fx_enums.hpp"

namespace kestrune::effects::smoothing {

TempoSyncRate tempo_sync_rate(std::uint8_t choice, float tempo_bpm) noexcept {
    const float bpm =
        std::isfinite(tempo_bpm) ? std::min(kMaxTempoBpm, std::max(kMinTempoBpm, tempo_bpm)) : kDefaultTempoBpm;
    const auto& beats = kestrune::params::kSyncDivisionBeats;
    if (choice == 0 || choice >= beats.size()) return TempoSyncRate{false, bpm};
    return TempoSyncRate{true, (bpm / 60.0f) / beats[choice]};
}

}  // namespace kestrune::effects::smoothing
