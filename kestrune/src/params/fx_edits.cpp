#include "kestrune/src/params/fx_edits.hpp"

#include <cmath>

namespace kestrune::params {

namespace {

std::uint8_t byte_below(std::int32_t index, std::int32_t count) noexcept {
    return (index >= 0 && index < count) ? static_cast<std::uint8_t>(index) : 0;
}

std::size_t kind_index(FxKind kind) noexcept { return static_cast<std::size_t>(kind); }

}  // namespace

ModSlotState mod_slot_state(const ModSlotParams& slot) noexcept {
    ModSlotState s;
    s.amount = slot.amt.value();
    const std::int32_t dst = slot.dst.value();
    s.dst = (dst >= 1 && dst <= 25) ? static_cast<std::uint8_t>(dst) : 0;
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
    s.dist_drive = fx.dist.drive.value();
    s.dist_tone = fx.dist.tone.value();
    s.dist_mix = fx.dist.mix.value();
    s.dist_shape = byte_below(fx.dist.shape.value(), 3);
    s.dist_bias = fx.dist.bias.value();
    s.dist_low_cut = fx.dist.lcut.value();
    s.dist_presence = fx.dist.pres.value();
    s.dist_xover = fx.dist.xover.value();
    s.dist_keep = fx.dist.keep.value();
    s.chorus_rate = fx.chorus.rate.value();
    s.chorus_depth = fx.chorus.depth.value();
    s.chorus_delay = fx.chorus.delay.value();
    s.chorus_mix = fx.chorus.mix.value();
    s.chorus_voices = static_cast<std::uint8_t>(fx.chorus.voices.value());
    s.chorus_spread = fx.chorus.spread.value();
    s.chorus_shape = byte_below(fx.chorus.shape.value(), 2);
    s.chorus_phase = fx.chorus.phase.value();
    s.chorus_tone = fx.chorus.tone.value();
    s.chorus_drift = fx.chorus.drift.value();
    s.delay_time = fx.delay.time.value();
    s.delay_feedback = fx.delay.fb.value();
    s.delay_mix = fx.delay.mix.value();
    s.delay_type = byte_below(fx.delay.type.value(), 4);
    s.delay_low_cut = fx.delay.lcut.value();
    s.delay_high_cut = fx.delay.hcut.value();
    s.reverb_size = fx.reverb.size.value();
    s.reverb_damp = fx.reverb.damp.value();
    s.reverb_width = fx.reverb.width.value();
    s.reverb_mix = fx.reverb.mix.value();
    s.reverb_type = byte_below(fx.reverb.type.value(), 3);
    s.flanger_rate = fx.flanger.rate.value();
    s.flanger_depth = fx.flanger.depth.value();
    s.flanger_delay = fx.flanger.delay.value();
    s.flanger_feedback = fx.flanger.fb.value();
    s.flanger_mix = fx.flanger.mix.value();
    s.flanger_shape = byte_below(fx.flanger.shape.value(), 2);
    s.flanger_phase = fx.flanger.phase.value();
    s.flanger_damp = fx.flanger.damp.value();
    s.fxfilter_mode = byte_below(fx.filter.mode.value(), 4);
    s.fxfilter_cutoff = fx.filter.cutoff.value();
    s.fxfilter_res = fx.filter.res.value();
    s.fxfilter_mix = fx.filter.mix.value();
    s.eq_low_cut = fx.eq.lcut.value();
    s.eq_low_freq = fx.eq.lfreq.value();
    s.eq_low_gain = fx.eq.lgain.value();
    s.eq_mid_freq = fx.eq.mfreq.value();
    s.eq_mid_gain = fx.eq.mgain.value();
    s.eq_mid_q = fx.eq.mq.value();
    s.eq_high_freq = fx.eq.hfreq.value();
    s.eq_high_gain = fx.eq.hgain.value();
    s.eq_high_cut = fx.eq.hcut.value();
    s.eq_mix = fx.eq.mix.value();
    s.rotary_speed = byte_below(fx.rotary.speed.value(), 3);
    s.rotary_brake = fx.rotary.brake.value();
    s.rotary_distance = fx.rotary.dist.value();
    s.rotary_spread = fx.rotary.spread.value();
    s.rotary_balance = fx.rotary.bal.value();
    s.rotary_mix = fx.rotary.mix.value();
    return s;
}

std::optional<FxKind> fx_kind_of_destination(std::uint8_t dst) noexcept {
    if (dst >= 3 && dst <= 5) return FxKind::Filter;
    if (dst >= 6 && dst <= 8) return FxKind::Distortion;
    if (dst >= 9 && dst <= 11) return FxKind::Chorus;
    if (dst >= 12 && dst <= 15) return FxKind::Flanger;
    if (dst >= 16 && dst <= 18) return FxKind::Delay;
    if (dst >= 19 && dst <= 21) return FxKind::Reverb;
    if (dst >= 22 && dst <= 25) return FxKind::EQ;
    return std::nullopt;
}

std::vector<ParamEdit> fx_default_edits(FxParams& fx) {
    std::vector<ParamEdit> out;
    out.reserve(kFxDefaultEditCount);
    for (FxSlotParams& slot : fx.slots) out.push_back(int_edit(slot.kind, slot.kind.default_plain()));
    out.push_back(enum_edit(fx.chorus.sync, fx.chorus.sync.default_plain()));
    out.push_back(enum_edit(fx.flanger.sync, fx.flanger.sync.default_plain()));
    out.push_back(enum_edit(fx.delay.sync, fx.delay.sync.default_plain()));
    out.push_back(float_edit(fx.reverb.pre, fx.reverb.pre.default_plain()));
    return out;
}

std::vector<ParamEdit> fx_settings_edits(FxParams& fx, const FxSettings& s,
                                         std::span<const ModSlotState, kModSlotCount> slots) {
    // 1. An effect is on when its mix is above 0 (a NaN mix is not).
    std::array<bool, kFxKindCount> on{};
    on[kind_index(FxKind::Filter)] = s.fxfilter_mix > 0.0f;
    on[kind_index(FxKind::Distortion)] = s.dist_mix > 0.0f;
    on[kind_index(FxKind::Chorus)] = s.chorus_mix > 0.0f;
    on[kind_index(FxKind::Flanger)] = s.flanger_mix > 0.0f;
    on[kind_index(FxKind::Delay)] = s.delay_mix > 0.0f;
    on[kind_index(FxKind::Reverb)] = s.reverb_mix > 0.0f;
    on[kind_index(FxKind::EQ)] = s.eq_mix > 0.0f;
    on[kind_index(FxKind::Rotary)] = s.rotary_mix > 0.0f;

    // 2. ... or when an active slot modulates one of its float parameters. The rotary switch
    // destinations never force the Rotary on.
    for (const ModSlotState& slot : slots) {
        if (slot.dst == 0 || slot.bypass) continue;
        if (slot.amount == 0.0f || !std::isfinite(slot.amount)) continue;
        if (const auto kind = fx_kind_of_destination(slot.dst)) on[kind_index(*kind)] = true;
    }

    std::vector<ParamEdit> out;
    out.reserve(kFxSettingsEditCount);

    // 3. The stored values, effect by effect.
    out.push_back(float_edit(fx.dist.drive, s.dist_drive));
    out.push_back(float_edit(fx.dist.tone, s.dist_tone));
    out.push_back(float_edit(fx.dist.mix, s.dist_mix));
    out.push_back(enum_edit(fx.dist.shape, s.dist_shape));
    out.push_back(float_edit(fx.dist.bias, s.dist_bias));
    out.push_back(float_edit(fx.dist.lcut, s.dist_low_cut));
    out.push_back(float_edit(fx.dist.pres, s.dist_presence));
    out.push_back(float_edit(fx.dist.xover, s.dist_xover));
    out.push_back(float_edit(fx.dist.keep, s.dist_keep));

    out.push_back(float_edit(fx.chorus.rate, s.chorus_rate));
    out.push_back(float_edit(fx.chorus.depth, s.chorus_depth));
    out.push_back(float_edit(fx.chorus.delay, s.chorus_delay));
    out.push_back(float_edit(fx.chorus.mix, s.chorus_mix));
    out.push_back(int_edit(fx.chorus.voices, s.chorus_voices));
    out.push_back(float_edit(fx.chorus.spread, s.chorus_spread));
    out.push_back(enum_edit(fx.chorus.shape, s.chorus_shape));
    out.push_back(float_edit(fx.chorus.phase, s.chorus_phase));
    out.push_back(float_edit(fx.chorus.tone, s.chorus_tone));
    out.push_back(float_edit(fx.chorus.drift, s.chorus_drift));

    out.push_back(float_edit(fx.delay.time, s.delay_time));
    out.push_back(float_edit(fx.delay.fb, s.delay_feedback));
    out.push_back(float_edit(fx.delay.mix, s.delay_mix));
    out.push_back(enum_edit(fx.delay.type, s.delay_type));
    out.push_back(float_edit(fx.delay.lcut, s.delay_low_cut));
    out.push_back(float_edit(fx.delay.hcut, s.delay_high_cut));

    out.push_back(float_edit(fx.reverb.size, s.reverb_size));
    out.push_back(float_edit(fx.reverb.damp, s.reverb_damp));
    out.push_back(float_edit(fx.reverb.width, s.reverb_width));
    out.push_back(float_edit(fx.reverb.mix, s.reverb_mix));
    out.push_back(enum_edit(fx.reverb.type, s.reverb_type));

    out.push_back(float_edit(fx.flanger.rate, s.flanger_rate));
    out.push_back(float_edit(fx.flanger.depth, s.flanger_depth));
    out.push_back(float_edit(fx.flanger.delay, s.flanger_delay));
    out.push_back(float_edit(fx.flanger.fb, s.flanger_feedback));
    out.push_back(float_edit(fx.flanger.mix, s.flanger_mix));
    out.push_back(enum_edit(fx.flanger.shape, s.flanger_shape));
    out.push_back(float_edit(fx.flanger.phase, s.flanger_phase));
    out.push_back(float_edit(fx.flanger.damp, s.flanger_damp));

    out.push_back(enum_edit(fx.filter.mode, s.fxfilter_mode));
    out.push_back(float_edit(fx.filter.cutoff, s.fxfilter_cutoff));
    out.push_back(float_edit(fx.filter.res, s.fxfilter_res));
    out.push_back(float_edit(fx.filter.mix, s.fxfilter_mix));

    out.push_back(float_edit(fx.eq.lcut, s.eq_low_cut));
    out.push_back(float_edit(fx.eq.lfreq, s.eq_low_freq));
    out.push_back(float_edit(fx.eq.lgain, s.eq_low_gain));
    out.push_back(float_edit(fx.eq.mfreq, s.eq_mid_freq));
    out.push_back(float_edit(fx.eq.mgain, s.eq_mid_gain));
    out.push_back(float_edit(fx.eq.mq, s.eq_mid_q));
    out.push_back(float_edit(fx.eq.hfreq, s.eq_high_freq));
    out.push_back(float_edit(fx.eq.hgain, s.eq_high_gain));
    out.push_back(float_edit(fx.eq.hcut, s.eq_high_cut));
    out.push_back(float_edit(fx.eq.mix, s.eq_mix));

    out.push_back(enum_edit(fx.rotary.speed, s.rotary_speed));
    out.push_back(bool_edit(fx.rotary.brake, s.rotary_brake));
    out.push_back(float_edit(fx.rotary.dist, s.rotary_distance));
    out.push_back(float_edit(fx.rotary.spread, s.rotary_spread));
    out.push_back(float_edit(fx.rotary.bal, s.rotary_balance));
    out.push_back(float_edit(fx.rotary.mix, s.rotary_mix));

    // 4. The On switches in FxKind order.
    BoolParam* const switches[kFxKindCount] = {&fx.filter.on, &fx.dist.on,   &fx.chorus.on, &fx.flanger.on,
                                               &fx.delay.on,  &fx.reverb.on, &fx.eq.on,     &fx.rotary.on};
    for (std::size_t k = 0; k < kFxKindCount; ++k) out.push_back(bool_edit(*switches[k], on[k]));

    // 5. Order, sync choices and pre-delay are not part of a sound: back to their defaults.
    const std::vector<ParamEdit> defaults = fx_default_edits(fx);
    out.insert(out.end(), defaults.begin(), defaults.end());
    return out;
}

}  // namespace kestrune::params
