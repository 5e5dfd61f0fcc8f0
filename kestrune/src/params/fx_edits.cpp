#include "kestrune/src/params/fx_edits.hpp"

#include <cmath>

namespace kestrune::params {

namespace {

std::uint8_t byte_below(std::int32_t index, std::int32_t count) noexcept {
    return (index >= 0 && index < count) ? static_cast<std::uint8_t>(index) : 0;
}

}  // namespace

ModSlotState mod_slot_state(const ModSlotParams& slot) noexcept {
    ModSlotState s;
    s.amount = slot.amt.value();
    const std::int32_t dst = slot.dst.value();
    s.dst = (dst >= 1 && dst < static_cast<std::int32_t>(kModDestinationCount)) ? static_cast<std::uint8_t>(dst) : 0;
    const std::int32_t via = slot.via.value();
    s.via = (via >= 1 && via <= 13) ? static_cast<std::uint8_t>(via - 1) : kNoModVia;
    const std::int32_t src = slot.src.value();
    s.src = (src >= 1 && src <= 12) ? static_cast<std::uint8_t>(src) : 0;
    s.flip = slot.flip.value();
    s.bypass = slot.byp.value();
    return s;
}

FxSettings fx_settings_snapshot(const FxParams& fx) noexcept {
    FxSettings s;
#define KFX_FLOAT(group, member, host, setting, ...) s.setting = fx.group.member.value();
#define KFX_MOD_FLOAT(group, member, host, dest, dest_number, dest_id, setting, ...) \
    s.setting = fx.group.member.value();
#define KFX_ENUM(group, member, host, setting, init, name, texts, preset_names) \
    s.setting = byte_below(fx.group.member.value(), static_cast<std::int32_t>(texts.size()));
#define KFX_INT(group, member, host, setting, ...) s.setting = static_cast<std::uint8_t>(fx.group.member.value());
#define KFX_BOOL(group, member, host, setting, ...) s.setting = fx.group.member.value();
#include "kestrune/src/params/fx_tables/fx_table_rows_begin.hpp"
    KESTRUNE_FX_STORED_ROWS
#include "kestrune/src/params/fx_tables/fx_table_rows_end.hpp"
    return s;
}

std::optional<FxKind> fx_kind_of_destination(std::uint8_t dst) noexcept {
    if (dst < kFirstFloatDestination || dst >= kModDestinations.size()) return std::nullopt;
    return kModDestinations[dst].kind;
}

std::vector<ParamEdit> fx_default_edits(FxParams& fx) {
    std::vector<ParamEdit> out;
    out.reserve(kFxDefaultEditCount);
    for (FxSlotParams& slot : fx.slots) out.push_back(int_edit(slot.kind, slot.kind.default_plain()));
#define KFX_SYNC(group, member, ...) out.push_back(enum_edit(fx.group.member, fx.group.member.default_plain()));
#include "kestrune/src/params/fx_tables/fx_table_rows_begin.hpp"
    KESTRUNE_FX_KIND_ROWS
#include "kestrune/src/params/fx_tables/fx_table_rows_end.hpp"
#define KFX_FREE_FLOAT(group, member, ...) out.push_back(float_edit(fx.group.member, fx.group.member.default_plain()));
#include "kestrune/src/params/fx_tables/fx_table_rows_begin.hpp"
    KESTRUNE_FX_KIND_ROWS
#include "kestrune/src/params/fx_tables/fx_table_rows_end.hpp"
    return out;
}

std::vector<ParamEdit> fx_settings_edits(FxParams& fx, const FxSettings& s,
                                         std::span<const ModSlotState, kModSlotCount> slots) {
    // 1. An effect is on when its mix is above 0 (a NaN mix is not).
#define KFX_ON(group, member, host, name, mix_setting) s.mix_setting > 0.0f,
#include "kestrune/src/params/fx_tables/fx_table_rows_begin.hpp"
    std::array<bool, kFxKindCount> on{KESTRUNE_FX_KIND_ROWS};
#include "kestrune/src/params/fx_tables/fx_table_rows_end.hpp"

    // 2. ... or when an active slot modulates one of its float parameters. The rotary switch
    // destinations never force the Rotary on.
    for (const ModSlotState& slot : slots) {
        if (slot.dst == 0 || slot.bypass) continue;
        if (slot.amount == 0.0f || !std::isfinite(slot.amount)) continue;
        if (const auto kind = fx_kind_of_destination(slot.dst)) on[static_cast<std::size_t>(*kind)] = true;
    }

    std::vector<ParamEdit> out;
    out.reserve(kFxSettingsEditCount);

    // 3. The stored values, effect by effect.
#define KFX_FLOAT(group, member, host, setting, ...) out.push_back(float_edit(fx.group.member, s.setting));
#define KFX_MOD_FLOAT(group, member, host, dest, dest_number, dest_id, setting, ...) \
    out.push_back(float_edit(fx.group.member, s.setting));
#define KFX_ENUM(group, member, host, setting, ...) out.push_back(enum_edit(fx.group.member, s.setting));
#define KFX_INT(group, member, host, setting, ...) out.push_back(int_edit(fx.group.member, s.setting));
#define KFX_BOOL(group, member, host, setting, ...) out.push_back(bool_edit(fx.group.member, s.setting));
#include "kestrune/src/params/fx_tables/fx_table_rows_begin.hpp"
    KESTRUNE_FX_STORED_ROWS
#include "kestrune/src/params/fx_tables/fx_table_rows_end.hpp"

    // 4. The On switches in FxKind order.
#define KFX_ON(group, member, ...) &fx.group.member,
#include "kestrune/src/params/fx_tables/fx_table_rows_begin.hpp"
    BoolParam* const switches[kFxKindCount] = {KESTRUNE_FX_KIND_ROWS};
#include "kestrune/src/params/fx_tables/fx_table_rows_end.hpp"
    for (std::size_t k = 0; k < kFxKindCount; ++k) out.push_back(bool_edit(*switches[k], on[k]));

    // 5. Order, sync choices and pre-delay are not part of a sound: back to their defaults.
    const std::vector<ParamEdit> defaults = fx_default_edits(fx);
    out.insert(out.end(), defaults.begin(), defaults.end());
    return out;
}

}  // namespace kestrune::params
