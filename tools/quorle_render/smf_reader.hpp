// Reads a Standard MIDI File (format 0 or 1) into channel messages stamped in seconds, with
// the file's tempo map applied. Untrusted input: every length is checked against the data.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorle::tools {

struct TimedMidi {
    double seconds = 0.0;
    std::array<std::uint8_t, 3> bytes{};
};

struct SmfResult {
    std::vector<TimedMidi> events;  // sorted by time
    std::string error;              // empty on success
};

SmfResult read_smf(const std::vector<std::uint8_t>& data);

}  // namespace quorle::tools
