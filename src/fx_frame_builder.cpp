#include "src/fx_frame_builder.hpp"

#include <atomic>
#include <cmath>
#include <cstring>
#include <new>

#include "kestrune/src/effects/smoothing/tempo_sync.hpp"

namespace quorle {

using kestrune::effects::FxFrame;
using kestrune::params::ModDestination;
using kestrune::params::ModSource;

namespace {

// Counts the blocks taken, in every instance, so that a frame kept from one block is never
// taken for another's.
std::atomic<std::uint64_t> g_block_serial{0};

constexpr int kSpeedStop = 0, kSpeedSlow = 1, kSpeedFast = 2;
constexpr float kSwitchThreshold = 0.5f;

// A slot's contribution this sample, or none when the slot is skipped.
struct SlotValue {
    bool active = false;
    std::uint8_t destination = 0;
    float value = 0.0f;
};

// The smoothed parameters of the frame and the field each one fills.
struct SmoothedField {
    bridge::params::FloatParam* param;
    float FxFrame::*field;
};

std::array<SmoothedField, kSmoothedFrameParams> smoothed_fields(kestrune::params::FxParams& fx) noexcept {
#define KFX_FLOAT(group, member, host, setting, init, text, frame, ...) {&fx.group.member, &FxFrame::frame},
#define KFX_MOD_FLOAT(group, member, host, dest, dest_number, dest_id, setting, init, text, frame, ...) \
    {&fx.group.member, &FxFrame::frame},
#include "kestrune/src/params/fx_tables/fx_table_rows_begin.hpp"
    return {{KESTRUNE_FX_STORED_ROWS}};
#include "kestrune/src/params/fx_tables/fx_table_rows_end.hpp"
}

// The frame field bound to each float destination, by float index (destination - 3).
constexpr std::array<float FxFrame::*, kestrune::params::kFloatDestinationCount> kDestinationFields = [] {
    std::array<float FxFrame::*, kestrune::params::kFloatDestinationCount> out{};
#define KFX_MOD_FLOAT(group, member, host, dest, dest_number, dest_id, setting, init, text, frame, ...) \
    out[dest_number - kestrune::params::kFirstFloatDestination] = &FxFrame::frame;
#include "kestrune/src/params/fx_tables/fx_table_rows_begin.hpp"
    KESTRUNE_FX_KIND_ROWS
#include "kestrune/src/params/fx_tables/fx_table_rows_end.hpp"
    return out;
}();

// A parameter whose smoother has arrived and whose value is its target: `smoothed_next` returns
// the target and changes nothing.
bool at_rest(const bridge::params::FloatParam& param) noexcept { return param.smoother_at_rest(); }

ModSlotPlain read_slot(kestrune::params::ModSlotParams& slot, const kestrune::params::FxParams& fx) noexcept {
    ModSlotPlain out;
    if (at_rest(slot.amt)) {
        out.amount = slot.amt.smoother().target;
    } else {
        out.moving_amount = &slot.amt;
    }
    const auto dst = static_cast<std::uint8_t>(slot.dst.modulated_plain_value());
    const auto src = static_cast<std::size_t>(slot.src.modulated_plain_value());
    const bool fixed_off = !out.moving_amount && (out.amount == 0.0f || !std::isfinite(out.amount));
    out.usable = !fixed_off && !slot.byp.modulated_plain_value() && dst != 0 &&
                 dst < kestrune::params::kModDestinationCount && src < kestrune::params::kModSourceCount;
    if (!out.usable) return out;
    out.destination = static_cast<std::uint8_t>(dst);
    out.source = static_cast<std::uint8_t>(src);
    out.flip = slot.flip.modulated_plain_value();
    out.bipolar = kestrune::params::mod_source_is_bipolar(static_cast<ModSource>(src));
    out.via = slot.via.modulated_plain_value();
    if (dst >= kestrune::params::kFirstFloatDestination) {
        const auto index = static_cast<std::uint8_t>(dst - kestrune::params::kFirstFloatDestination);
        out.field = kDestinationFields[index];
        out.range = &kestrune::params::mod_destination_param(fx, index)->range();
    }
    return out;
}

// Inline: called twice per sample.
[[gnu::always_inline]] inline SlotValue slot_value(const ModSlotPlain& plain, const ModulationState& mod) noexcept {
    float amount = plain.amount;  // a fixed amount was checked for 0 and finiteness with the block
    if (plain.moving_amount) [[unlikely]] {
        amount = plain.moving_amount->smoothed_next();
        if (amount == 0.0f || !std::isfinite(amount)) return {};
    }
    if (!plain.usable) return {};
    float v = mod.mod_sources[plain.source];
    if (plain.flip) [[unlikely]]
        v = plain.bipolar ? (v + 1.0f) * 0.5f : 2.0f * v - 1.0f;
    const auto via = plain.via;
    if (via >= 1 && via <= 13) [[unlikely]]
        v *= mod.mod_sources[static_cast<std::size_t>(via - 1)];
    return {true, plain.destination, v * amount};
}

// Tempo sync, before modulation, so that a synced value is what gets modulated. Answers which
// of the three fields took a synced value.
struct SyncedFields {
    bool chorus_rate = false;
    bool flanger_rate = false;
    bool delay_time = false;
};

SyncedFields apply_tempo_sync(const kestrune::params::FxParams& fx, float tempo, FxFrame& f) noexcept {
    using kestrune::effects::smoothing::tempo_sync_rate;
    SyncedFields synced;
    if (auto c = tempo_sync_rate(static_cast<std::uint8_t>(fx.chorus.sync.modulated_plain_value()), tempo); c.synced) {
        f.chorus_rate = c.rate_hz;
        synced.chorus_rate = true;
    }
    if (auto c = tempo_sync_rate(static_cast<std::uint8_t>(fx.flanger.sync.modulated_plain_value()), tempo); c.synced) {
        f.flanger_rate = c.rate_hz;
        synced.flanger_rate = true;
    }
    if (auto t = kestrune::params::synced_delay_time(fx.delay, tempo)) {
        f.delay_time = *t;
        synced.delay_time = true;
    }
    return synced;
}

// The enumerations read as they are, and the rotary switches before modulation.
void read_enumerations(const kestrune::params::FxParams& fx, FxFrame& f) noexcept {
    f.chorus_voices = static_cast<std::uint8_t>(fx.chorus.voices.modulated_plain_value());
    f.filter_mode = static_cast<std::uint8_t>(fx.filter.mode.modulated_plain_value());
    f.delay_type = static_cast<std::uint8_t>(fx.delay.type.modulated_plain_value());
    f.dist_shape = static_cast<std::uint8_t>(fx.dist.shape.modulated_plain_value());
    f.reverb_type = static_cast<std::uint8_t>(fx.reverb.type.modulated_plain_value());
    f.chorus_triangle = fx.chorus.shape.modulated_plain_value() == 1;
    f.flanger_triangle = fx.flanger.shape.modulated_plain_value() == 1;
    f.rotary_speed = static_cast<std::uint8_t>(fx.rotary.speed.modulated_plain_value());
    f.rotary_brake = fx.rotary.brake.modulated_plain_value();
}

// Every part of the frame that does not depend on the modulation sources, reading every
// parameter now (each smoother steps once).
[[gnu::noinline]] FxFrame unmodulated_frame(params::QuorleParams& p, float tempo) noexcept {
    FxFrame f;
    for (const SmoothedField& s : smoothed_fields(p.fx)) f.*s.field = s.param->smoothed_next();
    apply_tempo_sync(p.fx, tempo, f);
    read_enumerations(p.fx, f);
    return f;
}

// A switch slot holds its switch while its value is at least 0.5.
bool holds(const SlotValue& s, ModDestination d) noexcept {
    return s.active && s.destination == static_cast<std::uint8_t>(d) && s.value >= kSwitchThreshold;
}

// `modulated_plain_value` of the slot's float destination, with the range the block resolved.
void modulate_field(FxFrame& f, const ModSlotPlain& slot, float sum) noexcept {
    // A sum that is not finite leaves the parameter unmodulated.
    if (sum == 0.0f || !std::isfinite(sum)) return;
    float& field = f.*slot.field;
    field = slot.range->unnormalize(slot.range->normalize(field) + sum);
}

// Step 5 of a frame: the sums per destination. Only the entries the previous sample wrote can
// be non-zero, so only those are cleared; a sum starts from 0 as if the whole array were new.
inline void sum_slots(ModulationState& mod, const SlotValue& s1, const SlotValue& s2) noexcept {
    auto& sums = mod.mod_dest_sums;
    sums[mod.written_sums[0]] = 0.0f;
    sums[mod.written_sums[1]] = 0.0f;
    std::uint8_t first = 0, second = 0;
    if (s1.active) {
        sums[s1.destination] += s1.value;
        first = s1.destination;
    }
    if (s2.active) {
        sums[s2.destination] += s2.value;
        (s1.active ? second : first) = s2.destination;
    }
    mod.written_sums = {first, second};
}

// The source values of a sample, after the pedal smoother's step: only the mod wheel and the
// smoothed pedal and latch ever move.
inline void set_sources(ModulationState& mod, const MidiState& midi) noexcept {
    mod.mod_sources.fill(0.0f);
    mod.mod_sources[static_cast<std::size_t>(ModSource::ModWheel)] = midi.mod_wheel;
    mod.mod_sources[static_cast<std::size_t>(ModSource::Pedal)] = mod.pedal_smoother.values[0];
    mod.mod_sources[static_cast<std::size_t>(ModSource::PedalLatch)] = mod.pedal_smoother.values[1];
}

// Step 6 of a frame: the slots' values applied (without an active slot nothing changes). The
// rotary switches toggle while an odd number of slots (one of the two) hold them at >= 0.5;
// Stop stays Stop.
[[gnu::always_inline]] inline void apply_slots(FxFrame& f, const FxFrameBlock& block, const SlotValue& s1,
                                               const SlotValue& s2,
                                               const std::array<float, kModulationSums>& sums) noexcept {
    if (!(s1.active | s2.active)) return;
    if (holds(s1, ModDestination::FxRotarySpeed) != holds(s2, ModDestination::FxRotarySpeed) &&
        f.rotary_speed != kSpeedStop) {
        f.rotary_speed = f.rotary_speed == kSpeedFast ? kSpeedSlow : kSpeedFast;
    }
    if (holds(s1, ModDestination::FxRotaryBrake) != holds(s2, ModDestination::FxRotaryBrake)) {
        f.rotary_brake = !f.rotary_brake;
    }
    // Each float destination is modulated once by its sum, also when both slots share it.
    if (s1.active && block.slots[0].field) modulate_field(f, block.slots[0], sums[s1.destination]);
    if (s2.active && block.slots[1].field && !(s1.active && s1.destination == s2.destination)) {
        modulate_field(f, block.slots[1], sums[s2.destination]);
    }
}

// Everything of a frame after the sources; `sources` (the mod wheel, pedal and latch values)
// when the frame is to be kept for the next sample. Out of line: most samples reuse the last frame.
[[gnu::noinline]] FxFrame modulated_frame(params::QuorleParams& p, ModulationState& mod, float tempo,
                                          const FxFrameBlock& block, const std::array<float, 3>* sources) noexcept {
    // 2. Slots (a moving amount steps here, once).
    const SlotValue s1 = slot_value(block.slots[0], mod);
    const SlotValue s2 = slot_value(block.slots[1], mod);

    // 3 and 4. Effect parameters and tempo sync: the block's frame with the moving smoothers
    // stepped in. At another tempo than the block's, everything is read again.
    const bool same_tempo = tempo == block.tempo_bpm;
    FxFrame f = same_tempo ? block.base : unmodulated_frame(p, tempo);
    if (same_tempo) {
        for (std::size_t i = 0; i < block.moving_count; ++i) {
            const MovingParam& m = block.moving[i];
            const float v = m.param->smoothed_next();
            if (m.field) f.*m.field = v;
        }
    }

    // 5. Sums per destination.
    sum_slots(mod, s1, s2);

    // 6. Apply.
    apply_slots(f, block, s1, s2, mod.mod_dest_sums);

    // 7. Enumerations and switches are in the frame. 8.
    mod.rotary_speed_shown = f.rotary_speed;
    // Kept, or else no kept frame matches the fields above any more.
    if (sources) {
        mod.last_frame = f;
        mod.last_block = block.serial;
        mod.last_sources = *sources;
    } else {
        mod.last_block = 0;
    }
    return f;
}

}  // namespace

FxFrame build_fx_frame(params::QuorleParams& p, const MidiState& midi, ModulationState& mod, float tempo) noexcept {
    return build_fx_frame(p, midi, mod, tempo, fx_frame_block(p, tempo));
}

FxFrameBlock fx_frame_block(params::QuorleParams& p, float tempo) noexcept {
    FxFrameBlock block;
    block.tempo_bpm = tempo;
    FxFrame& f = block.base;
    const SyncedFields synced = apply_tempo_sync(p.fx, tempo, f);
    for (const SmoothedField& s : smoothed_fields(p.fx)) {
        const bool keeps_synced = (s.field == &FxFrame::chorus_rate && synced.chorus_rate) ||
                                  (s.field == &FxFrame::flanger_rate && synced.flanger_rate) ||
                                  (s.field == &FxFrame::delay_time && synced.delay_time);
        if (!at_rest(*s.param)) {
            block.moving[block.moving_count++] = {s.param, keeps_synced ? nullptr : s.field};
        } else if (!keeps_synced) {
            f.*s.field = s.param->smoother().target;
        }
    }
    read_enumerations(p.fx, f);
    block.slots[0] = read_slot(p.mod_matrix.slots[0], p.fx);
    block.slots[1] = read_slot(p.mod_matrix.slots[1], p.fx);
    block.sources_only = block.moving_count == 0 && !block.slots[0].moving_amount && !block.slots[1].moving_amount;
    // Relaxed: the serial only has to differ from every other block's.
    block.serial = g_block_serial.fetch_add(1, std::memory_order_relaxed) + 1;
    return block;
}

FxFrame build_fx_frame(params::QuorleParams& p, const MidiState& midi, ModulationState& mod, float tempo,
                       const FxFrameBlock& block) noexcept {
    // 1. Sources.
    kestrune::effects::smoothing::exp_smoother_step(mod.pedal_smoother, midi.sustain_down ? 1.0f : 0.0f,
                                                    midi.latch ? 1.0f : 0.0f);
    set_sources(mod, midi);

    // The same inputs as the last sample: the same frame, and the sums and the shown speed
    // already hold this sample's values.
    const std::array<float, 3> sources = {midi.mod_wheel, mod.pedal_smoother.values[0], mod.pedal_smoother.values[1]};
    const bool reusable = block.sources_only && tempo == block.tempo_bpm;
    if (reusable && mod.last_block == block.serial &&
        std::memcmp(sources.data(), mod.last_sources.data(), sizeof sources) == 0) {
        return mod.last_frame;
    }
    return modulated_frame(p, mod, tempo, block, reusable ? &sources : nullptr);
}

void build_fx_frames(params::QuorleParams& p, const MidiState& midi, ModulationState& mod, float tempo,
                     const FxFrameBlock& block, FxFrame* frames, std::size_t n) noexcept {
    if (n == 0) return;
    using kestrune::effects::smoothing::exp_smoother_step;
    const float pedal = midi.sustain_down ? 1.0f : 0.0f;
    const float latch = midi.latch ? 1.0f : 0.0f;
    // The sources stand still through the run when the pedal smoother, once stepped, steps to
    // itself again (the same step from the same state).
    kestrune::effects::smoothing::ExpSmoother first = mod.pedal_smoother;
    exp_smoother_step(first, pedal, latch);
    kestrune::effects::smoothing::ExpSmoother second = first;
    exp_smoother_step(second, pedal, latch);
    const bool sources_still = std::memcmp(first.values.data(), second.values.data(), sizeof first.values) == 0;
    // A block where only the sources move keeps its frames through build_fx_frame.
    if (block.sources_only || tempo != block.tempo_bpm || !sources_still || block.slots[0].moving_amount ||
        block.slots[1].moving_amount) {
        for (std::size_t i = 0; i < n; ++i) {
            // Built in place: the frame is trivially copyable and a copy per sample is measurable.
            ::new (static_cast<void*>(frames + i)) FxFrame(build_fx_frame(p, midi, mod, tempo, block));
        }
        return;
    }
    // Every sample of the run has the same sources, so the same slot values, sums and switches;
    // only the moving smoothers (and a float destination modulated from them) differ.
    mod.pedal_smoother = first;
    set_sources(mod, midi);
    const SlotValue s1 = slot_value(block.slots[0], mod);
    const SlotValue s2 = slot_value(block.slots[1], mod);
    sum_slots(mod, s1, s2);
    mod.last_block = 0;

    for (std::size_t i = 0; i < n; ++i) frames[i] = block.base;
    for (std::size_t k = 0; k < block.moving_count; ++k) {
        const MovingParam& m = block.moving[k];
        if (m.field) {
            m.param->smoothed_run(n, [&](std::size_t i, float v) { frames[i].*m.field = v; });
        } else {
            m.param->smoothed_run(n, [](std::size_t, float) {});
        }
    }
    for (std::size_t i = 0; i < n; ++i) apply_slots(frames[i], block, s1, s2, mod.mod_dest_sums);
    mod.rotary_speed_shown = frames[n - 1].rotary_speed;
}

bool fx_frame_repeats(const MidiState& midi, const ModulationState& mod, const FxFrameBlock& block,
                      float tempo) noexcept {
    if (!block.sources_only || tempo != block.tempo_bpm || mod.last_block != block.serial) return false;
    // The kept frame was built from the smoother's present values (nothing else steps it), so
    // the next frame is that frame again when a step leaves the smoother where it is and the
    // mod wheel has not moved.
    kestrune::effects::smoothing::ExpSmoother next = mod.pedal_smoother;
    kestrune::effects::smoothing::exp_smoother_step(next, midi.sustain_down ? 1.0f : 0.0f, midi.latch ? 1.0f : 0.0f);
    return std::memcmp(next.values.data(), mod.pedal_smoother.values.data(), sizeof next.values) == 0 &&
           std::memcmp(&midi.mod_wheel, &mod.last_sources[0], sizeof(float)) == 0;
}

}  // namespace quorle
