#include "kestrune/src/params/fx_pad_targets.hpp"

#include <algorithm>

#include "kestrune/src/params/mod_destinations.hpp"

namespace kestrune::params {

namespace {
constexpr std::uint8_t kNone = kNotModDestination;
}

std::vector<FxPadTarget> fx_pad_targets(FxParams& fx, FxKind kind) {
    std::vector<FxPadTarget> out(fx_pad_target_count(kind));
    const auto put = [&out](int pad, std::string_view label, FloatParam& param, std::uint8_t destination) {
        if (pad >= 0 && static_cast<std::size_t>(pad) < out.size())
            out[static_cast<std::size_t>(pad)] = {label, &param, destination};
    };
#define KFX_FLOAT(group, member, host, setting, init, text, frame, pad, label, ...) \
    put(pad, label, fx.group.member, kNone);
#define KFX_MOD_FLOAT(group, member, host, dest, dest_number, dest_id, setting, init, text, frame, pad, label, ...) \
    put(pad, label, fx.group.member, float_destination(ModDestination::dest));
#define KFX_FREE_FLOAT(group, member, host, init, pad, label, ...) put(pad, label, fx.group.member, kNone);
#define KFX_PAD_TARGETS(Kind, group, Type, TABLE) \
    if (kind == FxKind::Kind) {                   \
        TABLE                                     \
    }
#include "kestrune/src/params/fx_tables/fx_table_rows_begin.hpp"
    KESTRUNE_FX_TABLES(KFX_PAD_TARGETS)
#undef KFX_PAD_TARGETS
#include "kestrune/src/params/fx_tables/fx_table_rows_end.hpp"
    return out;
}

std::pair<std::size_t, std::size_t> fx_pad_axes(const FxParams& fx, FxKind kind) noexcept {
    const std::size_t n = fx_pad_target_count(kind);
    if (n == 0) return {0, 0};  // not a kind: nothing to drive
    const FxPadParams& pad = fx.pads[static_cast<std::size_t>(kind)];
    const auto axis = [n](std::int32_t v) { return std::min(static_cast<std::size_t>(std::max(v, 0)), n - 1); };
    const std::size_t x = axis(pad.x.value());
    std::size_t y = axis(pad.y.value());
    if (x == y) y = (x + 1) % n;
    return {x, y};
}

}  // namespace kestrune::params
