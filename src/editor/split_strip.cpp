/*
 * Works out which keys belong to which zone from the unmodulated Split and Lower Split values. The
 * pedals end just below the split, the lower zone fills the gap up to the lower split, and the
 * upper zone takes what is left.
 */
#include "src/editor/split_strip.hpp"

#include <algorithm>

#include "pallidor/src/gestures/param_reading.hpp"
#include "src/editor/theme.hpp"

namespace quorle::editor {

namespace pw = quorle::pallidor::widgets;

namespace {
constexpr toolkit::Color kLowerZone = theme::CYAN;
}

pw::ZoneBar split_strip(params::QuorleParams& params) {
    const int s = pallidor::gestures::unmodulated_plain(params.split);
    const int l = pallidor::gestures::unmodulated_plain(params.lsplit);

    // The clamp keeps at least one pedal key on the strip: a split of 60 gives 48, and a split of
    // 20 gives 24.
    const int pedal_top = std::clamp(std::min(s - 1, int(kPedalTopNote)), int(kStripLowNote), int(kStripHighNote));
    pw::Zone pedals = pw::key_zone(kStripLowNote, static_cast<std::uint8_t>(pedal_top), "Pedals");
    pedals.colour = theme::ACCENT;
    pedals.channel = pw::ZoneChannel{"", &params.pedal_ch};

    const int a = pedal_top + 1;
    // With a at 48, an lsplit of 60 makes the lower zone 48 to 59, while 36 gives b = 35, below a,
    // and no lower zone.
    const int b = std::min(l - 1, int(kStripHighNote));
    pw::ZoneBar bar = pw::with_zone(pw::zone_bar_new(kStripLowNote, kStripHighNote), std::move(pedals));
    int upper_start = a;
    const bool has_lower = b >= a;
    if (has_lower) {
        pw::Zone lower = pw::key_zone(static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b), "Lower");
        lower.colour = kLowerZone;
        lower.channel = pw::ZoneChannel{"", &params.lower_ch};
        bar = pw::with_zone(std::move(bar), std::move(lower));
        upper_start = b + 1;
    }
    // An lsplit of 97 or more puts upper_start at 97, past the strip, so no upper zone is added.
    if (upper_start <= kStripHighNote) {
        pw::Zone upper = pw::key_zone(static_cast<std::uint8_t>(upper_start), kStripHighNote, "Upper");
        upper.subtitle = "main channel";
        if (!has_lower) upper.channel = pw::ZoneChannel{"\u00b7 lower on", &params.lower_ch};
        bar = pw::with_zone(std::move(bar), std::move(upper));
    }
    bar = pw::with_handle(std::move(bar), params.split, std::nullopt);
    return pw::with_handle(std::move(bar), params.lsplit, kLowerSplitOff);
}

toolkit::Element<Message> split_strip_element(params::QuorleParams& params) {
    return pw::zone_bar_element(split_strip(params)).map(to_param_message);
}

}  // namespace quorle::editor
