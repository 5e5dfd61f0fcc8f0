// Tempo sync: a SyncDivision choice and the host tempo give an LFO rate in Hz.
// Pure; safe on any thread (the chorus, the flanger and the editor's panels use it).
#pragma once

#include <cstdint>

namespace kestrune::effects::smoothing {

struct TempoSyncRate {
    bool synced = false;   // false for choice 0 ("Hz", the free rate) and unknown choices
    float rate_hz = 0.0f;  // meaningful only when synced
};

inline constexpr float kDefaultTempoBpm = 120.0f;
inline constexpr float kMinTempoBpm = 1.0f;
inline constexpr float kMaxTempoBpm = 999.0f;

// bpm = 120 for a non-finite tempo, else the tempo held to 1..999; the rate is (bpm / 60) / beats
// of the choice (120 BPM and "1/4" give 2 Hz).
TempoSyncRate tempo_sync_rate(std::uint8_t choice, float tempo_bpm) noexcept;

}  // namespace kestrune::effects::smoothing
