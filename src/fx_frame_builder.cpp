#include "src/fx_frame_builder.hpp"

#include <cmath>

#include "kestrune/src/effects/smoothing/tempo_sync.hpp"

namespace quorle {

using kestrune::effects::FxFrame;
using kestrune::params::ModDestination;
using kestrune::params::ModSource;

namespace {

constexpr int kSpeedStop = 0, kSpeedSlow = 1, kSpeedFast = 2;
constexpr float kSwitchThreshold = 0.5f;

// A slot's contribution this sample, or none when the slot is skipped.
struct SlotValue {
    bool active = false;
    std::uint8_t destination = 0;
    float value = 0.0f;
};

ModSlotPlain read_slot(const kestrune::params::ModSlotParams& slot) noexcept {
    ModSlotPlain out;
    const auto dst = static_cast<std::uint8_t>(slot.dst.value());
    const auto src = static_cast<std::size_t>(slot.src.value());
    out.usable = !slot.byp.value() && dst != 0 && dst < kestrune::params::kModDestinationCount &&
                 src < kestrune::params::kModSourceCount;
    if (!out.usable) return out;
    out.destination = static_cast<std::uint8_t>(dst);
    out.source = static_cast<std::uint8_t>(src);
    out.flip = slot.flip.value();
    out.bipolar = kestrune::params::mod_source_is_bipolar(static_cast<ModSource>(src));
    out.via = slot.via.value();
    return out;
}

// The plain values every block reads, whether or not it is steady.
void read_plain(params::QuorleParams& p, FxFrameBlock& block) noexcept {
    block.slots[0] = read_slot(p.mod_matrix.slots[0]);
    block.slots[1] = read_slot(p.mod_matrix.slots[1]);
    block.rotary_speed = p.fx.rotary.speed.value();
    block.rotary_brake = p.fx.rotary.brake.value();
}

SlotValue slot_value(kestrune::params::ModSlotParams& slot, const ModSlotPlain& plain,
                     const ModulationState& mod) noexcept {
    const float amount = slot.amt.smoothed_next();
    SlotValue out;
    if (!plain.usable || amount == 0.0f || !std::isfinite(amount)) return out;
    float v = mod.mod_sources[plain.source];
    if (plain.flip) v = plain.bipolar ? (v + 1.0f) * 0.5f : 2.0f * v - 1.0f;
    const auto via = plain.via;
    if (via >= 1 && via <= 13) v *= mod.mod_sources[static_cast<std::size_t>(via - 1)];
    out.active = true;
    out.destination = plain.destination;
    out.value = v * amount;
    return out;
}

// The frame field bound to each float destination, in destination order (index = value - 3).
float* float_destination_field(FxFrame& f, std::uint8_t index) noexcept {
    // Member pointers: a constant table, not a table of addresses built on every call.
    static constexpr float FxFrame::*kFields[] = {
        &FxFrame::filter_cutoff, &FxFrame::filter_res,       &FxFrame::filter_mix,    &FxFrame::dist_drive,
        &FxFrame::dist_tone,     &FxFrame::dist_mix,         &FxFrame::chorus_rate,   &FxFrame::chorus_depth,
        &FxFrame::chorus_mix,    &FxFrame::flanger_rate,     &FxFrame::flanger_depth, &FxFrame::flanger_feedback,
        &FxFrame::flanger_mix,   &FxFrame::delay_time,       &FxFrame::delay_feedback, &FxFrame::delay_mix,
        &FxFrame::reverb_size,   &FxFrame::reverb_damp,      &FxFrame::reverb_mix,    &FxFrame::eq_low_gain,
        &FxFrame::eq_mid_freq,   &FxFrame::eq_mid_gain,      &FxFrame::eq_high_gain,
    };
    return index < std::size(kFields) ? &(f.*kFields[index]) : nullptr;
}

// Steps 3 and 4 and the plain enumerations of step 7: everything of the frame that does not
// depend on the modulation sources.
FxFrame base_frame(params::QuorleParams& p, float tempo) noexcept {
    auto& fx = p.fx;
    FxFrame f;
    f.dist_drive = fx.dist.drive.smoothed_next();
    f.dist_tone = fx.dist.tone.smoothed_next();
    f.dist_mix = fx.dist.mix.smoothed_next();
    f.dist_bias = fx.dist.bias.smoothed_next();
    f.dist_low_cut = fx.dist.lcut.smoothed_next();
    f.dist_presence = fx.dist.pres.smoothed_next();
    f.dist_xover = fx.dist.xover.smoothed_next();
    f.dist_keep = fx.dist.keep.smoothed_next();
    f.chorus_rate = fx.chorus.rate.smoothed_next();
    f.chorus_depth = fx.chorus.depth.smoothed_next();
    f.chorus_delay = fx.chorus.delay.smoothed_next();
    f.chorus_mix = fx.chorus.mix.smoothed_next();
    f.chorus_spread = fx.chorus.spread.smoothed_next();
    f.chorus_phase = fx.chorus.phase.smoothed_next();
    f.chorus_tone = fx.chorus.tone.smoothed_next();
    f.chorus_drift = fx.chorus.drift.smoothed_next();
    f.delay_time = fx.delay.time.smoothed_next();
    f.delay_feedback = fx.delay.fb.smoothed_next();
    f.delay_mix = fx.delay.mix.smoothed_next();
    f.delay_low_cut = fx.delay.lcut.smoothed_next();
    f.delay_high_cut = fx.delay.hcut.smoothed_next();
    f.reverb_size = fx.reverb.size.smoothed_next();
    f.reverb_damp = fx.reverb.damp.smoothed_next();
    f.reverb_width = fx.reverb.width.smoothed_next();
    f.reverb_mix = fx.reverb.mix.smoothed_next();
    f.flanger_rate = fx.flanger.rate.smoothed_next();
    f.flanger_depth = fx.flanger.depth.smoothed_next();
    f.flanger_delay = fx.flanger.delay.smoothed_next();
    f.flanger_feedback = fx.flanger.fb.smoothed_next();
    f.flanger_mix = fx.flanger.mix.smoothed_next();
    f.flanger_phase = fx.flanger.phase.smoothed_next();
    f.flanger_damp = fx.flanger.damp.smoothed_next();
    f.filter_cutoff = fx.filter.cutoff.smoothed_next();
    f.filter_res = fx.filter.res.smoothed_next();
    f.filter_mix = fx.filter.mix.smoothed_next();
    f.eq_low_cut = fx.eq.lcut.smoothed_next();
    f.eq_low_freq = fx.eq.lfreq.smoothed_next();
    f.eq_low_gain = fx.eq.lgain.smoothed_next();
    f.eq_mid_freq = fx.eq.mfreq.smoothed_next();
    f.eq_mid_gain = fx.eq.mgain.smoothed_next();
    f.eq_mid_q = fx.eq.mq.smoothed_next();
    f.eq_high_freq = fx.eq.hfreq.smoothed_next();
    f.eq_high_gain = fx.eq.hgain.smoothed_next();
    f.eq_high_cut = fx.eq.hcut.smoothed_next();
    f.eq_mix = fx.eq.mix.smoothed_next();
    f.rotary_distance = fx.rotary.dist.smoothed_next();
    f.rotary_spread = fx.rotary.spread.smoothed_next();
    f.rotary_balance = fx.rotary.bal.smoothed_next();
    f.rotary_mix = fx.rotary.mix.smoothed_next();

    // 4. Tempo sync, before modulation, so that a synced value is what gets modulated.
    using kestrune::effects::smoothing::tempo_sync_rate;
    if (auto c = tempo_sync_rate(static_cast<std::uint8_t>(fx.chorus.sync.value()), tempo); c.synced) f.chorus_rate = c.rate_hz;
    if (auto c = tempo_sync_rate(static_cast<std::uint8_t>(fx.flanger.sync.value()), tempo); c.synced) f.flanger_rate = c.rate_hz;
    if (auto t = kestrune::params::synced_delay_time(fx.delay, tempo)) f.delay_time = *t;

    // Enumerations read as they are (the rotary switches are set after modulation).
    f.chorus_voices = static_cast<std::uint8_t>(fx.chorus.voices.value());
    f.filter_mode = static_cast<std::uint8_t>(fx.filter.mode.value());
    f.delay_type = static_cast<std::uint8_t>(fx.delay.type.value());
    f.dist_shape = static_cast<std::uint8_t>(fx.dist.shape.value());
    f.reverb_type = static_cast<std::uint8_t>(fx.reverb.type.value());
    f.chorus_triangle = fx.chorus.shape.value() == 1;
    f.flanger_triangle = fx.flanger.shape.value() == 1;
    return f;
}

// A parameter whose smoother has arrived and whose value is its target: `smoothed_next` returns
// the target and changes nothing.
bool at_rest(const bridge::params::FloatParam& param) noexcept {
    return !param.smoother().is_smoothing() && param.value() == param.smoother().target;
}

}  // namespace

FxFrame build_fx_frame(params::QuorleParams& p, const MidiState& midi, ModulationState& mod, float tempo) noexcept {
    FxFrameBlock block;
    read_plain(p, block);
    return build_fx_frame(p, midi, mod, tempo, block);
}

FxFrameBlock fx_frame_block(params::QuorleParams& p, float tempo) noexcept {
    FxFrameBlock block;
    read_plain(p, block);
    const auto& fx = p.fx;
    const bridge::params::FloatParam* const smoothed[] = {
        &fx.dist.drive,    &fx.dist.tone,    &fx.dist.mix,      &fx.dist.bias,     &fx.dist.lcut,
        &fx.dist.pres,     &fx.dist.xover,   &fx.dist.keep,     &fx.chorus.rate,   &fx.chorus.depth,
        &fx.chorus.delay,  &fx.chorus.mix,   &fx.chorus.spread, &fx.chorus.phase,  &fx.chorus.tone,
        &fx.chorus.drift,  &fx.delay.time,   &fx.delay.fb,      &fx.delay.mix,     &fx.delay.lcut,
        &fx.delay.hcut,    &fx.reverb.size,  &fx.reverb.damp,   &fx.reverb.width,  &fx.reverb.mix,
        &fx.flanger.rate,  &fx.flanger.depth, &fx.flanger.delay, &fx.flanger.fb,   &fx.flanger.mix,
        &fx.flanger.phase, &fx.flanger.damp, &fx.filter.cutoff, &fx.filter.res,    &fx.filter.mix,
        &fx.eq.lcut,       &fx.eq.lfreq,     &fx.eq.lgain,      &fx.eq.mfreq,      &fx.eq.mgain,
        &fx.eq.mq,         &fx.eq.hfreq,     &fx.eq.hgain,      &fx.eq.hcut,       &fx.eq.mix,
        &fx.rotary.dist,   &fx.rotary.spread, &fx.rotary.bal,   &fx.rotary.mix,
    };
    for (const auto* param : smoothed) {
        if (!at_rest(*param)) return block;
    }
    block.steady = true;
    block.base = base_frame(p, tempo);
    return block;
}

FxFrame build_fx_frame(params::QuorleParams& p, const MidiState& midi, ModulationState& mod, float tempo,
                       const FxFrameBlock& block) noexcept {
    // 1. Sources: only the mod wheel and the smoothed pedal and latch ever move.
    kestrune::effects::smoothing::exp_smoother_step(mod.pedal_smoother, midi.sustain_down ? 1.0f : 0.0f,
                                                    midi.latch ? 1.0f : 0.0f);
    mod.mod_sources.fill(0.0f);
    mod.mod_sources[static_cast<std::size_t>(ModSource::ModWheel)] = midi.mod_wheel;
    mod.mod_sources[static_cast<std::size_t>(ModSource::Pedal)] = mod.pedal_smoother.values[0];
    mod.mod_sources[static_cast<std::size_t>(ModSource::PedalLatch)] = mod.pedal_smoother.values[1];

    // 2. Slots (their amount smoothers step here, once each).
    auto& slots = p.mod_matrix.slots;
    const SlotValue s1 = slot_value(slots[0], block.slots[0], mod);
    const SlotValue s2 = slot_value(slots[1], block.slots[1], mod);

    // 3 and 4. Effect parameters and tempo sync; taken from the block when nothing moves in it.
    auto& fx = p.fx;
    FxFrame f = block.steady ? block.base : base_frame(p, tempo);

    // 5. Sums per destination. Only the entries the previous sample wrote can be non-zero, so
    // only those are cleared; a sum starts from 0 as if the whole array were new.
    auto& sums = mod.mod_dest_sums;
    for (std::uint8_t& d : mod.written_sums) {
        sums[d] = 0.0f;
        d = 0;
    }
    int speed = block.rotary_speed;
    bool brake = block.rotary_brake;
    std::size_t written = 0;
    for (const SlotValue* s : {&s1, &s2}) {
        if (!s->active) continue;
        sums[s->destination] += s->value;
        mod.written_sums[written++] = s->destination;
    }

    // 6. Apply. The rotary switches toggle while an odd number of slots (one of the two) hold
    // them at >= 0.5.
    auto holds = [](const SlotValue& s, ModDestination d) {
        return s.active && s.destination == static_cast<std::uint8_t>(d) && s.value >= kSwitchThreshold;
    };
    auto toggles = [&](ModDestination d) { return holds(s1, d) != holds(s2, d); };
    if (written != 0) {  // without an active slot nothing changes
        if (toggles(ModDestination::FxRotarySpeed) && speed != kSpeedStop) speed = speed == kSpeedFast ? kSpeedSlow : kSpeedFast;
        if (toggles(ModDestination::FxRotaryBrake)) brake = !brake;
    }
    // Only the (at most two) destinations of active slots can hold a non-zero sum; each is
    // applied once, also when both slots share it.
    for (std::size_t w = 0; w < written; ++w) {
        const std::uint8_t d = mod.written_sums[w];
        if (w == 1 && d == mod.written_sums[0]) break;
        if (d < kestrune::params::kFirstFloatDestination || d >= kestrune::params::kModDestinationCount) continue;
        const float sum = sums[d];
        // A sum that is not finite leaves the parameter unmodulated.
        if (sum == 0.0f || !std::isfinite(sum)) continue;
        const auto index = static_cast<std::uint8_t>(d - kestrune::params::kFirstFloatDestination);
        float* field = float_destination_field(f, index);
        *field = kestrune::params::modulated_plain_value(fx, index, *field, sum);
    }

    // 7. Enumerations (read in base_frame) and switches.
    f.rotary_speed = static_cast<std::uint8_t>(speed);
    f.rotary_brake = brake;

    // 8.
    mod.rotary_speed_shown = f.rotary_speed;
    return f;
}

}  // namespace quorle
