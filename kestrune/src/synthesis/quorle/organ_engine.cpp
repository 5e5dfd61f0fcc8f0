// Real time: `organ_tick`, the key entry points and `organ_reset` run on the audio thread and
// touch only the engine's fixed storage; the bank's pow calls run only when the controls
// change. Building an engine runs on the main thread.
#include "kestrune/src/synthesis/quorle/organ_engine.hpp"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "kestrune/src/synthesis/quorle/bus_pass.hpp"
#include "kestrune/src/effects/clamp.hpp"

namespace kestrune::synthesis::quorle {
namespace {

constexpr float kMinRate = 8000.0f;  // Hz
constexpr float kTwoPi = 6.28318530717958647692f;
constexpr float kOrganLevel = 0.028f;
constexpr float kSwellRangeDb = -40.0f;
constexpr float kPercNormalDrawbars = 0.60512f;  // about -4.36 dB on the upper manual
constexpr float kPercSoftFactor = 0.5012f;       // about -6 dB
constexpr float kPercFastLevel = 4.5f;
constexpr float kPercSlowLevel = 3.0f;
constexpr double kEnvelopeFloor = 1e-7;
constexpr float kFilterFloor = 1e-20f;
constexpr double kLn1000 = 6.907755278982137;  // 60 dB as a natural log
constexpr std::size_t kOneFootBus = 8;
constexpr std::size_t kFourFootBus = 3;
constexpr std::size_t kTwoThirdsBus = 4;
constexpr std::size_t kCompKeys = 10;

// Key compression in dB by the number of keys down (0..10 and more).
constexpr std::array<float, kCompKeys + 1> kCompDb = {
    0.0f, 0.0f, -1.1598f, -2.0291f, -2.4987f, -2.9952f, -3.5218f, -4.0823f, -4.6815f, -4.9975f, -4.9998f};

const std::array<float, kCompKeys + 1> kCompGain = [] {
    std::array<float, kCompKeys + 1> g{};
    for (std::size_t n = 0; n < g.size(); ++n) g[n] = std::pow(10.0f, kCompDb[n] / 20.0f);
    return g;
}();

// One step of a one-pole towards `target`; the new value is used at once.
inline float glide(float& value, float target, float coeff) noexcept {
    value += (target - value) * coeff;
    return value;
}

inline float flush_tiny(float x) noexcept { return std::fabs(x) < kFilterFloor ? 0.0f : x; }

// The members of the controls lie back to back from `perc_on` to `vintage`, so equal bytes
// over that span with no NaN among the floats mean equal controls.
constexpr std::size_t kControlBytes = offsetof(OrganControls, vintage) + sizeof(bool);
static_assert(kControlBytes == 6 * sizeof(bool) + (2 * kManualBuses + 2 + 2) * sizeof(float));

bool has_nan(const OrganControls& c) noexcept {
    bool nan = std::isnan(c.tuning) || std::isnan(c.swell);
    for (float v : c.upper) nan = nan || std::isnan(v);
    for (float v : c.lower) nan = nan || std::isnan(v);
    for (float v : c.pedal) nan = nan || std::isnan(v);
    return nan;
}

// The same answer as `prev == c`, without the member-wise walk when nothing changed.
bool same_controls(const OrganEngine& e, const OrganControls& c) noexcept {
    if (!e.prev_controls) return false;
    if (!e.prev_has_nan && std::memcmp(&*e.prev_controls, &c, kControlBytes) == 0) return true;
    return *e.prev_controls == c;
}

void apply_controls(OrganEngine& e, const OrganControls& c) noexcept {
    for (std::size_t k = 0; k < kManualBuses; ++k) {
        e.upper_targets[k] = drawbar_gain(c.upper[k]);
        e.lower_targets[k] = drawbar_gain(c.lower[k]);
    }
    // The percussion takes over the 1' drawbar's contacts.
    if (c.perc_on) e.upper_targets[kOneFootBus] = 0.0f;
    for (std::size_t k = 0; k < e.pedal_targets.size(); ++k) e.pedal_targets[k] = drawbar_gain(c.pedal[k]);

    if (c.perc_on) {
        e.perc_drawbar_target = c.perc_soft ? 1.0f : kPercNormalDrawbars;
        e.perc_level_target = (c.perc_fast ? kPercFastLevel : kPercSlowLevel) * (c.perc_soft ? kPercSoftFactor : 1.0f);
    } else {
        e.perc_drawbar_target = 1.0f;
        e.perc_level_target = 0.0f;
    }

    e.swell_gain = std::isnan(c.swell)
                       ? 1.0f
                       : std::pow(10.0f, ((1.0f - effects::clamp_safe(c.swell, 0.0f, 1.0f)) * kSwellRangeDb) / 20.0f);

    e.gains_settled = false;
    const std::optional<OrganControls>& prev = e.prev_controls;
    const bool retune = !prev || prev->tuning != c.tuning;
    const bool revoice = !prev || prev->vintage != c.vintage;
    if (retune || revoice) {
        // The samples rendered ahead used the old wheels: take them back first.
        tonewheel_rewind(e.bank, e.wheel_count - e.wheel_pos);
        e.wheel_count = 0;
        e.wheel_pos = 0;
    }
    if (retune) set_tuning(e.bank, c.tuning);
    if (revoice) set_vintage(e.bank, vintage_settings(c.vintage));
    e.prev_controls = c;
    e.prev_has_nan = has_nan(c);
}

// Bus signals of one sample, read in place: bus k at p[k x stride].
struct BusView {
    const float* p;
    std::size_t stride;
    float operator[](std::size_t k) const noexcept { return p[k * stride]; }
};

const BusArray kSilentBuses{};

// One division's bus signals for the current sample of the wheel block; `scratch` holds them
// while contacts move.
// Buses outside `needed` are read but only ever multiplied by a gain of 0: a bus signal is
// finite, so the product is a zero, and adding a zero to a sum that started at +0 changes
// nothing; they keep whatever finite values they held.
[[gnu::always_inline]] inline BusView division_buses(OrganEngine& e, const Division& d, HeldBuses& held, BusArray& scratch,
                                                     std::uint32_t needed) noexcept {
    if (!division_busy(d)) return BusView{kSilentBuses.data(), 1};
    const std::size_t i = e.wheel_pos;
    if (d.active_count != 0) {
        scratch = bus_pass_sample(d, e.wheels, i);
        return BusView{scratch.data(), 1};
    }
    // The matrix holds still until a contact moves: form the rest of the block at once.
    if (held.block_serial != e.wheel_serial || held.matrix_version != d.matrix_version ||
        (needed & ~held.formed_mask) != 0) {
        if (!held.taps_ready || held.taps_version != d.matrix_version) {
            bus_taps_build(d, held.taps);
            held.taps_version = d.matrix_version;
            held.taps_ready = true;
        }
        bus_pass_taps(held.taps, e.wheels, held.buses, needed);
        held.block_serial = e.wheel_serial;
        held.matrix_version = d.matrix_version;
        held.formed_mask = needed;
    }
    return BusView{held.buses.bus[0].data() + i, kWheelBlock};
}

std::uint32_t nonzero_mask(const std::array<float, kManualBuses>& gains) noexcept {
    std::uint32_t mask = 0;
    for (std::size_t k = 0; k < kManualBuses; ++k) mask |= (gains[k] != 0.0f ? 1u : 0u) << k;  // NaN too
    return mask;
}

constexpr std::uint32_t kAllBuses = (1u << kBusStride) - 1;

}  // namespace

void percussion_set_rate(Percussion& p, float sample_rate) noexcept {
    p.coeff_rate = sample_rate;
    const double r = static_cast<double>(sample_rate) >= 1.0 ? static_cast<double>(sample_rate) : 1.0;
    p.fast_decay = std::exp(-kLn1000 / r);
    p.slow_decay = std::exp(-kLn1000 / (4.0 * r));
    p.recharge = 1.0 - std::exp(-1.0 / (0.03 * r));
    const float rf = sample_rate >= 1.0f ? sample_rate : 1.0f;
    p.lowpass_coeff = 1.0f - std::exp(-kTwoPi * 100.0f / rf);
}

void organ_engine_build(OrganEngine& e, float sample_rate) noexcept {
    const float rate = sample_rate >= kMinRate ? sample_rate : kMinRate;  // NaN too
    e.bank = tonewheel_bank_new(rate, vintage_settings(true));
    e.upper_manual = manual_new(kUpperTag);
    e.lower_manual = manual_new(kLowerTag);
    e.pedal_division = pedal_new(kPedalTag);
    e.pedal_lp_coeff = -std::expm1(-kTwoPi * 250.0f / rate);
    e.gain_coeff = -std::expm1(-1.0f / (0.01f * rate));
    e.comp_coeff = -std::expm1(-1.0f / (0.005f * rate));
    e.wheel_count = 0;
    e.wheel_pos = 0;
    e.wheel_serial = 0;
    e.held = {};
    e.gains_settled = false;
    e.comp_settled = false;
    e.prev_has_nan = true;
    e.sample_rate = rate;
    e.sample_period = 1.0f / rate;
    // Coefficients 1.0/0: the first rendered sample computes the real ones.
    e.percussion = Percussion{};
    e.prev_controls.reset();
    e.upper_targets.fill(0.0f);
    e.upper_gains.fill(0.0f);
    e.lower_targets.fill(0.0f);
    e.lower_gains.fill(0.0f);
    e.pedal_targets.fill(0.0f);
    e.pedal_gains.fill(0.0f);
    e.perc_drawbar_target = 1.0f;
    e.perc_drawbar_level = 1.0f;
    e.perc_level_target = 0.0f;
    e.perc_level = 0.0f;
    e.swell_gain = 1.0f;
    e.comp_gain = 1.0f;
    e.pedal_lp = 0.0f;
}

OrganEngine organ_engine_new(float sample_rate) noexcept {
    OrganEngine e;
    organ_engine_build(e, sample_rate);
    return e;
}

float organ_tick(OrganEngine& e, OrganControls& c, float swell) noexcept {
    c.swell = swell;
    // While the swell moves this runs every sample.
    if (!same_controls(e, c)) apply_controls(e, c);

    // The same as tonewheel_step and render_division for each division: the wheels come from
    // the block rendered ahead, the buses of a division at rest from its held block.
    if (e.wheel_pos >= e.wheel_count) {
        tonewheel_render_block(e.bank, e.wheels, kWheelBlock);
        e.wheel_count = kWheelBlock;
        e.wheel_pos = 0;
        ++e.wheel_serial;
    }
    // Without contacts in motion a step changes nothing.
    if (e.upper_manual.active_count != 0) step_contacts(e.upper_manual, e.sample_period);
    if (e.lower_manual.active_count != 0) step_contacts(e.lower_manual, e.sample_period);
    if (e.pedal_division.active_count != 0) step_contacts(e.pedal_division, e.sample_period);
    // Drawbar gains, stepped before the buses are formed: they tell which buses count.
    // A step that changes no gain changes none the next time either (same state, same
    // targets), so once the gains stand still the steps are left out until the controls change.
    const float gc = e.gain_coeff;
    if (!e.gains_settled) {
        const auto upper_before = e.upper_gains;
        const auto lower_before = e.lower_gains;
        const auto pedal_before = e.pedal_gains;
        const float drawbar_before = e.perc_drawbar_level;
        const float level_before = e.perc_level;
        for (std::size_t k = 0; k < kManualBuses; ++k) glide(e.upper_gains[k], e.upper_targets[k], gc);
        for (std::size_t k = 0; k < kManualBuses; ++k) glide(e.lower_gains[k], e.lower_targets[k], gc);
        glide(e.perc_drawbar_level, e.perc_drawbar_target, gc);
        glide(e.perc_level, e.perc_level_target, gc);
        glide(e.pedal_gains[0], e.pedal_targets[0], gc);
        glide(e.pedal_gains[1], e.pedal_targets[1], gc);
        e.gains_settled = std::memcmp(&upper_before, &e.upper_gains, sizeof upper_before) == 0 &&
                          std::memcmp(&lower_before, &e.lower_gains, sizeof lower_before) == 0 &&
                          std::memcmp(&pedal_before, &e.pedal_gains, sizeof pedal_before) == 0 &&
                          std::memcmp(&drawbar_before, &e.perc_drawbar_level, sizeof(float)) == 0 &&
                          std::memcmp(&level_before, &e.perc_level, sizeof(float)) == 0;
        e.upper_gain_mask = nonzero_mask(e.upper_gains);
        e.lower_gain_mask = nonzero_mask(e.lower_gains);
    }
    // The percussion's source bus is always formed: it feeds the percussion filter.
    const std::uint32_t upper_needed = e.upper_gain_mask | 1u << (c.perc_third ? kTwoThirdsBus : kFourFootBus);
    BusArray scratch[kOrganDivisions];
    const BusView up = division_buses(e, e.upper_manual, e.held[0], scratch[0], upper_needed);
    const BusView lo = division_buses(e, e.lower_manual, e.held[1], scratch[1], e.lower_gain_mask);
    const BusView pd = division_buses(e, e.pedal_division, e.held[2], scratch[2], kAllBuses);
    e.bank.leakage_out = e.wheels.leakage[e.wheel_pos];
    ++e.wheel_pos;

    float upper = 0.0f;
    float lower = 0.0f;
    for (std::size_t k = 0; k < kManualBuses; ++k) upper += up[k] * e.upper_gains[k];
    for (std::size_t k = 0; k < kManualBuses; ++k) lower += lo[k] * e.lower_gains[k];

    // Percussion: one strike per legato phrase. The envelope falls while the upper manual is
    // played and recharges only once it is fully released.
    Percussion& p = e.percussion;
    const float source = c.perc_third ? up[kTwoThirdsBus] : up[kFourFootBus];
    const bool busy = division_busy(e.upper_manual);
    if (p.coeff_rate != e.sample_rate) percussion_set_rate(p, e.sample_rate);
    if (busy) {
        p.envelope *= c.perc_fast ? p.fast_decay : p.slow_decay;
        if (p.envelope < kEnvelopeFloor) p.envelope = 0.0;
    } else {
        p.envelope += (1.0 - p.envelope) * p.recharge;
        p.lowpass_state = 0.0f;
    }
    float lp = p.lowpass_state + (source - p.lowpass_state) * p.lowpass_coeff;
    if (!std::isfinite(lp)) lp = 0.0f;
    p.lowpass_state = flush_tiny(lp);
    // The source above 100 Hz.
    const float percussion = static_cast<float>(p.envelope) * (source - p.lowpass_state);

    // Pedal: a low-passed 16' blend and an 8' blend of the pedal buses.
    const float m16 = pd[0] + 0.5f * pd[1] + 0.3f * pd[2] + 0.15f * pd[3] + 0.06f * pd[4];
    e.pedal_lp = flush_tiny(e.pedal_lp + (m16 - e.pedal_lp) * e.pedal_lp_coeff);
    const float m8 = pd[1] + 0.25f * pd[2] + 0.5f * pd[3] + 0.25f * pd[4] + 0.2f * pd[5] + 0.1f * pd[6] + 0.08f * pd[7];
    const float pedal = e.pedal_lp * e.pedal_gains[0] + m8 * e.pedal_gains[1];

    // Key compression over the keys of all three divisions.
    float comp_target = 1.0f;
    if (c.key_comp) {
        const std::uint32_t n = organ_keys_down(e);
        comp_target = kCompGain[n < kCompKeys ? n : kCompKeys];
    }
    // Skipped, like the gains above, once a step towards the same target changed nothing.
    if (!e.comp_settled || std::memcmp(&comp_target, &e.comp_settled_target, sizeof(float)) != 0) {
        const float before = e.comp_gain;
        glide(e.comp_gain, comp_target, e.comp_coeff);
        e.comp_settled = std::memcmp(&before, &e.comp_gain, sizeof(float)) == 0;
        e.comp_settled_target = comp_target;
    }

    // The leakage is not compressed; the swell acts on everything.
    return ((percussion * e.perc_level + lower + upper * e.perc_drawbar_level + pedal) * e.comp_gain +
            e.bank.leakage_out) *
           kOrganLevel * e.swell_gain;
}

Division& organ_division(OrganEngine& e, OrganDivision division) noexcept {
    switch (division) {
        case OrganDivision::Lower:
            return e.lower_manual;
        case OrganDivision::Pedal:
            return e.pedal_division;
        case OrganDivision::Upper:
            break;
    }
    return e.upper_manual;
}

const Division& organ_division(const OrganEngine& e, OrganDivision division) noexcept {
    return organ_division(const_cast<OrganEngine&>(e), division);
}

bool organ_key_down(OrganEngine& e, OrganDivision division, std::size_t key, float velocity,
                    const ContactTiming& timing) noexcept {
    return division_key_down(organ_division(e, division), key, velocity, timing);
}

bool organ_key_up(OrganEngine& e, OrganDivision division, std::size_t key, const ContactTiming& timing) noexcept {
    return division_key_up(organ_division(e, division), key, timing);
}

std::uint32_t organ_keys_down(const OrganEngine& e) noexcept {
    return e.upper_manual.keys_down + e.lower_manual.keys_down + e.pedal_division.keys_down;
}

void organ_reset(OrganEngine& e) noexcept {
    division_reset(e.upper_manual);
    division_reset(e.lower_manual);
    division_reset(e.pedal_division);
    e.percussion.envelope = 1.0;
    e.percussion.lowpass_state = 0.0f;
    e.pedal_lp = 0.0f;
    e.comp_gain = 1.0f;
    e.comp_settled = false;
}

}  // namespace kestrune::synthesis::quorle
