#include "pallidor/src/modulation/mod_targets.hpp"

#include <cmath>
#include <cstdio>

namespace quorle::pallidor::modulation {

namespace {

using kestrune::params::kFirstFloatDestination;

template <class... A>
std::string format(const char* pattern, A... args) {
    char buffer[48];
    const int n = std::snprintf(buffer, sizeof buffer, pattern, args...);
    return n > 0 ? std::string(buffer, std::min<std::size_t>(std::size_t(n), sizeof buffer - 1)) : std::string();
}

}  // namespace

toolkit::Color mod_source_color(std::uint8_t source) {
    return source < kModSourceColors.size() ? kModSourceColors[source] : kModSourceColors[0];
}

std::string_view mod_source_code(std::uint8_t source) {
    return source < kSourceCodes.size() ? kSourceCodes[source] : kSourceCodes[0];
}

std::uint8_t mod_destination_index(FxModTarget target) {
    return target < kFxModTargetCount ? static_cast<std::uint8_t>(target + kFirstFloatDestination) : kNoTarget;
}

FxModTarget enum_position(std::uint8_t destination) {
    return destination >= kFirstFloatDestination && destination < kFirstFloatDestination + kFxModTargetCount
               ? static_cast<FxModTarget>(destination - kFirstFloatDestination)
               : kNoTarget;
}

std::string mod_amount_text(AmountKind kind, float x) {
    switch (kind) {
        case AmountKind::Pitch: {
            const double semitones = 12.0 * double(x);
            if (std::abs(semitones) < 1.0) return format("%+.0f ct", 100.0 * semitones);
            return format("%+.1f st", semitones);
        }
        case AmountKind::Octaves:
            return format("%+.1f oct", 4.0 * double(x));
        case AmountKind::Switch:
            if (x > 0.0f && 0.5 / double(x) <= 1.0) return format("at %.0f%%", 100.0 * 0.5 / double(x));
            return "never";
        case AmountKind::Plain:
            break;
    }
    return format("%+.2f", double(x));
}

}  // namespace quorle::pallidor::modulation
