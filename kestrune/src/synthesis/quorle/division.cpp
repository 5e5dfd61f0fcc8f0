// Real time: key presses and releases, `render_division` and `division_reset` run on the audio
// thread and touch only the division's fixed arrays. Construction runs when the engine is
// built.
#include "kestrune/src/synthesis/quorle/division.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "kestrune/src/effects/clamp.hpp"
#include "kestrune/src/synthesis/quorle/rng.hpp"
#include "kestrune/src/synthesis/quorle/simd_dispatch.hpp"

namespace kestrune::synthesis::quorle {
namespace {

constexpr int kManualLowWheel = 13;  // the manuals' 8' row starts on wheel 13
constexpr int kTopWheel = 91;
constexpr std::array<int, kManualBuses> kFootageOffsets = {-12, 7, 0, 12, 19, 24, 28, 31, 36};
constexpr std::array<int, kPedalBuses> kPedalOffsets = {0, 12, 19, 24, 31, 36, 40, 43};
constexpr float kReleaseVelocity = 0.5f;
constexpr float kSettleTime = 0.0016f;  // seconds after the make time before a contact may finish
constexpr float kSettleError = 0.0001f;
constexpr float kMinTau = 0.000045f;  // seconds: the fastest conduction filter (full click)
constexpr float kSlowTau = 0.003f;    // seconds: no click

// Voicing of a manual contact by bus: dB levels over ranges of key indices.
struct VoicingStep {
    int last_key;
    float db;
};
using VoicingRow = std::array<VoicingStep, 6>;
constexpr std::array<VoicingRow, kManualBuses> kVoicing = {{
    {{{11, -10.0f}, {16, -7.0f}, {23, -3.5f}, {35, 0.0f}, {47, 3.5f}, {60, 7.0f}}},
    {{{14, -3.5f}, {37, 0.0f}, {49, 3.5f}, {60, 7.0f}, {60, 7.0f}, {60, 7.0f}}},
    {{{16, -7.0f}, {21, -3.5f}, {36, 0.0f}, {48, 3.5f}, {60, 7.0f}, {60, 7.0f}}},
    {{{16, -3.5f}, {38, 0.0f}, {60, -3.5f}, {60, -3.5f}, {60, -3.5f}, {60, -3.5f}}},
    {{{13, 7.0f}, {19, 3.5f}, {39, 0.0f}, {49, -3.5f}, {60, -7.0f}, {60, -7.0f}}},
    {{{11, 7.0f}, {14, 3.5f}, {40, 0.0f}, {53, -3.5f}, {60, -7.0f}, {60, -7.0f}}},
    {{{13, 3.5f}, {41, 0.0f}, {49, -3.5f}, {60, -7.0f}, {60, -7.0f}, {60, -7.0f}}},
    {{{42, 0.0f}, {47, -3.5f}, {60, -7.0f}, {60, -7.0f}, {60, -7.0f}, {60, -7.0f}}},
    {{{42, 0.0f}, {60, -7.0f}, {60, -7.0f}, {60, -7.0f}, {60, -7.0f}, {60, -7.0f}}},
}};

constexpr std::array<float, 9> kDrawbarDb = {
    -std::numeric_limits<float>::infinity(), -32.1f, -26.1f, -20.0f, -15.2f, -10.5f, -6.0f, -3.0f, 0.0f};
constexpr float kDrawbarOneGain = 0.024831336f;  // 10^(-32.1/20), position 1

float voicing_db(std::size_t key, std::size_t bus) noexcept {
    for (const VoicingStep& s : kVoicing[bus]) {
        if (static_cast<int>(key) <= s.last_key) return s.db;
    }
    return kVoicing[bus].back().db;
}

int fold_wheel(int w, int lowest) noexcept {
    while (w < lowest) w += 12;
    while (w > kTopWheel) w -= 12;
    return w;
}

bool wire_connect(Division& d, std::size_t contact, float weight, int wheel, std::size_t bus) noexcept {
    ContactWire& wire = d.wires[contact];
    if (wheel < 0 || static_cast<std::size_t>(wheel) >= kWheelSlots || bus >= d.buses || !std::isfinite(weight) ||
        wire.count >= kMaxConnections) {
        return false;
    }
    wire.connections[wire.count++] =
        WireConnection{weight, static_cast<std::uint8_t>(wheel), static_cast<std::uint8_t>(bus)};
    return true;
}

// Lays the taps out by bus, then wheel, keeping contact order within a cell (a counting sort
// over the (bus, wheel) cells), and records where each cell's taps lie.
void index_taps(Division& d) noexcept {
    std::array<std::array<std::uint32_t, kWheelSlots>, kManualBuses> counts{};
    for (std::size_t c = 0; c < d.contact_count; ++c) {
        const ContactWire& wire = d.wires[c];
        for (std::size_t i = 0; i < wire.count; ++i) ++counts[wire.connections[i].bus][wire.connections[i].wheel];
    }
    std::uint32_t next = 0;
    std::array<std::array<std::uint32_t, kWheelSlots>, kManualBuses> fill{};
    for (std::size_t b = 0; b < kManualBuses; ++b) {
        for (std::size_t w = 0; w < kWheelSlots; ++w) {
            const std::uint32_t n = counts[b][w];
            d.cells[b][w] = n == 0 ? TapRange{} : TapRange{next, static_cast<std::uint16_t>(n)};
            fill[b][w] = next;
            next += n;
        }
    }
    d.tap_count = next;
    for (std::size_t c = 0; c < d.contact_count; ++c) {
        const ContactWire& wire = d.wires[c];
        for (std::size_t i = 0; i < wire.count; ++i) {
            const WireConnection& k = wire.connections[i];
            d.taps[fill[k.bus][k.wheel]++] = WireTap{k.weight, static_cast<std::uint16_t>(c)};
        }
    }
}

void find_sole_cells(Division& d) noexcept {
    d.sole_cell.fill(kNoSoleCell);
    d.sole_weight.fill(0.0f);
    for (std::size_t c = 0; c < d.contact_count; ++c) {
        const ContactWire& wire = d.wires[c];
        if (wire.count != 1) continue;
        const WireConnection& k = wire.connections[0];
        if (k.bus >= d.buses || k.wheel >= kWheelSlots) continue;
        const TapRange r = d.cells[k.bus][k.wheel];
        if (r.count != 1 || static_cast<std::size_t>(r.first) + r.count > d.tap_count || d.taps[r.first].contact != c)
            continue;
        d.sole_cell[c] = static_cast<std::uint16_t>(k.wheel * kBusStride + k.bus);
        d.sole_weight[c] = d.taps[r.first].weight;
    }
}

// Built in place: a division is over 100 kB, too large for a temporary on the caller's stack.
template <typename WheelOf>
void build_division(Division& d, std::uint64_t tag, std::size_t keys, std::size_t buses, bool manual,
                    WheelOf wheel_of) noexcept {
    std::construct_at(&d);
    d.buses = buses;
    d.key_count = keys;
    d.contact_count = keys * buses;
    for (std::size_t k = 0; k < keys; ++k) {
        for (std::size_t b = 0; b < buses; ++b) {
            const std::size_t c = k * buses + b;
            KeyContact& contact = d.contacts[c];
            contact = KeyContact{};
            contact.voicing = manual ? std::pow(10.0f, voicing_db(k, b) / 20.0f) : 1.0f;
            const double u = hash_unit(wheel_hash(((c + 1) * 0x9E3779B9ull) ^ tag));
            contact.travel = static_cast<float>(std::min(1.0, u));
            wire_connect(d, c, 1.0f, wheel_of(k, b), b);
        }
    }
    index_taps(d);
    find_sole_cells(d);
    const auto seed = static_cast<std::uint32_t>(wheel_hash(tag) >> 32);
    d.rng_state = seed != 0 ? seed : 0xDEADBEEFu;
    d.coeff_cache = CoeffCache{};
}

// The sum of a cell's taps, in tap order, from the contacts' present conductions.
float cell_sum(const Division& d, std::size_t bus, std::size_t wheel) noexcept {
    const TapRange r = d.cells[bus][wheel];
    float sum = 0.0f;
    if (r.count != 0 && static_cast<std::size_t>(r.first) + r.count <= d.tap_count) {
        for (std::size_t t = r.first; t < r.first + r.count; ++t) {
            const WireTap& tap = d.taps[t];
            const KeyContact& src = d.contacts[tap.contact];
            const float conduction = src.active ? d.lanes.conduction[d.active_pos[tap.contact]] : src.conduction;
            sum += conduction * src.voicing * tap.weight;
        }
    }
    return sum;
}

// Notes the matrix cells that a contact's wire feeds for rebuilding.
void mark_cells(Division& d, std::size_t contact) noexcept {
    const ContactWire& wire = d.wires[contact];
    for (std::size_t i = 0; i < wire.count && i < kMaxConnections; ++i) {
        const WireConnection& k = wire.connections[i];
        if (k.bus >= d.buses || k.wheel >= kWheelSlots) continue;
        bool& flag = d.cell_dirty[k.bus][k.wheel];
        if (flag) continue;
        flag = true;
        d.dirty_cells[d.dirty_count++] = static_cast<std::uint16_t>(k.bus * kWheelSlots + k.wheel);
    }
}

// Rebuilds every noted cell once, from the conductions at the end of the step: the same value
// as rewriting the cells after each contact's step, since a cell's last rewrite comes after
// every contact feeding it has stepped.
void rebuild_dirty_cells(Division& d) noexcept {
    for (std::size_t n = 0; n < d.dirty_count; ++n) {
        const std::size_t bus = d.dirty_cells[n] / kWheelSlots;
        const std::size_t wheel = d.dirty_cells[n] % kWheelSlots;
        d.matrix[wheel][bus] = cell_sum(d, bus, wheel);
        d.cell_dirty[bus][wheel] = false;
    }
    d.dirty_count = 0;
}

// Every bus at once, each summed in wheel order. Columns 0 and 92..95 never get a tap and
// add nothing.
QUORLE_SIMD_BODY BusArray bus_signals_body(const Division& d, const WheelArray& wheels) noexcept {
    BusArray bus{};
    const float* __restrict x = wheels.data();
    for (std::size_t w = 1; w <= kWheelCount; ++w) {
        const float* __restrict row = d.matrix[w].data();
        const float xw = x[w];
        for (std::size_t b = 0; b < kBusStride; ++b) bus[b] += row[b] * xw;
    }
    return bus;
}

QUORLE_AVX2 static BusArray bus_signals_avx2(const Division& d, const WheelArray& wheels) noexcept {
    return bus_signals_body(d, wheels);
}

BusArray bus_signals(const Division& d, const WheelArray& wheels) noexcept {
    if (simd_wide()) return bus_signals_avx2(d, wheels);
    return bus_signals_body(d, wheels);
}

void trigger_key(Division& d, std::size_t key, bool press, float velocity, const ContactTiming& timing) noexcept {
    for (std::size_t b = 0; b < d.buses; ++b) trigger_contact(d, key, b, press, velocity, timing);
}

}  // namespace

int manual_wheel(std::size_t key, std::size_t bus) noexcept {
    return fold_wheel(static_cast<int>(key) + kManualLowWheel + kFootageOffsets[bus % kManualBuses], kManualLowWheel);
}

int pedal_wheel(std::size_t key, std::size_t bus) noexcept {
    return fold_wheel(static_cast<int>(key) + 1 + kPedalOffsets[bus % kPedalBuses], 1);
}

void manual_build(Division& d, std::uint64_t tag) noexcept {
    build_division(d, tag, kManualKeys, kManualBuses, true, manual_wheel);
}

void pedal_build(Division& d, std::uint64_t tag) noexcept {
    build_division(d, tag, kPedalKeys, kPedalBuses, false, pedal_wheel);
}

Division manual_new(std::uint64_t tag) noexcept {
    Division d;
    manual_build(d, tag);
    return d;
}

Division pedal_new(std::uint64_t tag) noexcept {
    Division d;
    pedal_build(d, tag);
    return d;
}

namespace {

// Copies what a step reads of contact `k` into lane slot `pos`.
void mirror_contact(ContactLanes& lanes, std::size_t pos, const KeyContact& k, float sole_weight,
                    std::uint16_t sole_cell) noexcept {
    lanes.elapsed[pos] = k.elapsed;
    lanes.make_time[pos] = k.make_time;
    lanes.conduction[pos] = k.conduction;
    lanes.tau[pos] = k.tau;
    lanes.target[pos] = k.pressed ? 1.0f : 0.0f;
    lanes.bounced[pos] = k.pressed ? 1.0f - k.bounce_depth : k.bounce_depth;
    const std::size_t windows = std::min<std::size_t>(k.bounce_count, k.bounce.size());
    for (std::size_t n = 0; n < k.bounce.size(); ++n) {
        lanes.start[n][pos] = n < windows ? k.bounce[n].start : std::numeric_limits<float>::quiet_NaN();
        lanes.end[n][pos] = n < windows ? k.bounce[n].end : std::numeric_limits<float>::quiet_NaN();
    }
    lanes.made[pos] = k.made ? -1 : 0;
    lanes.voicing[pos] = k.voicing;
    lanes.sole_weight[pos] = sole_weight;
    lanes.sole_cell[pos] = sole_cell == kNoSoleCell ? -1 : static_cast<std::int32_t>(sole_cell);
}

// Moves lane slot `from` to `to`.
void move_lane(ContactLanes& lanes, std::size_t from, std::size_t to) noexcept {
    lanes.elapsed[to] = lanes.elapsed[from];
    lanes.make_time[to] = lanes.make_time[from];
    lanes.conduction[to] = lanes.conduction[from];
    lanes.tau[to] = lanes.tau[from];
    lanes.target[to] = lanes.target[from];
    lanes.bounced[to] = lanes.bounced[from];
    for (std::size_t n = 0; n < 3; ++n) {
        lanes.start[n][to] = lanes.start[n][from];
        lanes.end[n][to] = lanes.end[n][from];
    }
    lanes.made[to] = lanes.made[from];
    lanes.voicing[to] = lanes.voicing[from];
    lanes.sole_weight[to] = lanes.sole_weight[from];
    lanes.sole_cell[to] = lanes.sole_cell[from];
}

}  // namespace

void trigger_contact(Division& d, std::size_t key, std::size_t bus, bool press, float velocity,
                     const ContactTiming& timing) noexcept {
    const std::uint32_t r1 = xorshift32(d.rng_state);
    std::uint32_t last = r1;
    std::uint8_t count = 0;
    std::array<BounceWindow, 3> windows{};
    if (timing.click_amount > 0.01f) {
        const std::uint32_t r2 = xorshift32(r1);
        last = r2;
        count = static_cast<std::uint8_t>(std::floor(static_cast<float>(r2) * 0x1.0p-32f * 3.999f));
        for (std::size_t n = 0; n < count; ++n) {
            const std::uint32_t ra = xorshift32(last);
            const std::uint32_t rb = xorshift32(ra);
            const float start = static_cast<float>(ra) * 0x1.0p-32f * 0.0011f;
            windows[n] = BounceWindow{start, start + static_cast<float>(rb) * 0x1.0p-32f * 0.00037f + 0.00003f};
            last = rb;
        }
    }
    const std::uint32_t r_last = xorshift32(last);
    d.rng_state = r_last;

    // A bus beyond the division's would land on the next key's contact: not a contact.
    if (key >= d.key_count || bus >= d.buses) return;
    const std::size_t c = key * d.buses + bus;
    KeyContact& k = d.contacts[c];

    const float v = effects::clamp_safe(velocity, 0.0f, 1.0f);
    float delay = timing.slowest_delay + v * (timing.fastest_delay - timing.slowest_delay);
    if (!press) delay *= 0.5f;
    const float jitter = static_cast<float>(static_cast<std::int32_t>(r1)) * 0x1.0p-31f;
    k.make_time = (1.0f + 0.1f * jitter) * (delay > 0.0f ? delay : 0.0f) * k.travel;

    const float a = effects::clamp_safe(timing.click_amount, 0.0f, 1.0f);
    float depth = (0.5f + 0.5f * static_cast<float>(r_last) * 0x1.0p-32f) * a;
    if (!press) depth *= 0.5f;
    k.bounce_depth = depth;
    k.tau = kSlowTau - 0.002955f * a;

    std::size_t pos = d.active_pos[c];
    // A contact in motion takes its conduction from its lane.
    if (k.active) k.conduction = d.lanes.conduction[pos];
    k.pressed = press;
    k.elapsed = 0.0f;
    k.made = false;
    k.bounce = windows;
    k.bounce_count = count;
    if (!k.active) {
        k.active = true;
        pos = d.active_count++;
        d.active_list[pos] = static_cast<std::uint16_t>(c);
        d.active_pos[c] = static_cast<std::uint16_t>(pos);
    }
    mirror_contact(d.lanes, pos, k, d.sole_weight[c], d.sole_cell[c]);
}

namespace {
inline bool step_one(KeyContact& k, float dt, float coeff) noexcept {
    k.elapsed += dt;
    if (!k.made) {
        if (k.elapsed < k.make_time) return false;
        k.made = true;
    }
    const float since_make = k.elapsed - k.make_time;
    const float target = k.pressed ? 1.0f : 0.0f;
    const float bounced = k.pressed ? 1.0f - k.bounce_depth : k.bounce_depth;
    float f = target;
    const std::size_t windows = std::min<std::size_t>(k.bounce_count, k.bounce.size());
    for (std::size_t n = 0; n < windows; ++n) {
        if (k.bounce[n].start <= since_make && since_make < k.bounce[n].end) {
            f = bounced;
            break;
        }
    }
    k.conduction += coeff * (f - k.conduction);
    if (since_make > kSettleTime && std::fabs(k.conduction - target) < kSettleError) {
        k.conduction = target;
        return true;
    }
    return false;
}
}  // namespace

bool contact_step(KeyContact& k, float dt, float coeff) noexcept { return step_one(k, dt, coeff); }

KeyContact contact_now(const Division& d, std::size_t c) noexcept {
    KeyContact k = d.contacts[c];
    if (k.active) {
        const std::size_t pos = d.active_pos[c];
        k.conduction = d.lanes.conduction[pos];
        k.elapsed = d.lanes.elapsed[pos];
        k.made = d.lanes.made[pos] != 0;
    }
    return k;
}

bool division_key_down(Division& d, std::size_t key, float velocity, const ContactTiming& timing) noexcept {
    if (key >= d.key_count || d.key_down[key]) return false;
    d.key_down[key] = true;
    ++d.keys_down;
    trigger_key(d, key, true, velocity, timing);
    return true;
}

bool division_key_up(Division& d, std::size_t key, const ContactTiming& timing) noexcept {
    if (key >= d.key_count || !d.key_down[key]) return false;
    d.key_down[key] = false;
    if (d.keys_down > 0) --d.keys_down;
    trigger_key(d, key, false, kReleaseVelocity, timing);
    return true;
}

static_assert(sizeof(Division::matrix) == kWheelSlots * kBusStride * sizeof(float));

namespace {

typedef float ContactF __attribute__((vector_size(32)));
typedef std::int32_t ContactI __attribute__((vector_size(32)));
constexpr std::size_t kLaneGroup = 8;
static_assert(kContactLaneSlots % kLaneGroup == 0 && kContactLaneSlots >= kMaxContacts);

constexpr ContactI kLaneIndex = {0, 1, 2, 3, 4, 5, 6, 7};
// Per-contact outcome of a group's step, as bits.
constexpr std::int32_t kChanged = 2;  // the conduction's bits changed
constexpr std::int32_t kSettled = 4;  // reached its target: leaves the active list

inline bool none_set(ContactI v) noexcept {
    std::uint64_t words[4];
    std::memcpy(words, &v, sizeof words);
    return (words[0] | words[1] | words[2] | words[3]) == 0;
}

template <typename V>
inline V load_lanes(const void* p) noexcept {
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename V>
inline void store_lanes(void* p, V v) noexcept {
    std::memcpy(p, &v, sizeof v);
}

}  // namespace

// `step_one` for eight contacts at a time: the same IEEE operations per lane, then per contact
// its fields, its matrix cells and, when it has settled, its place in the active list.
QUORLE_SIMD_BODY void step_contacts_body(Division& d, float dt) noexcept {
    if (!(dt > 0.0f && std::isfinite(dt) && d.active_count > 0)) return;
    ++d.matrix_version;
    // Compared by bits: equal bits give the same coefficient, so this recomputes whenever a
    // value comparison would and otherwise only where the result is the same anyway.
    CoeffCache cache = d.coeff_cache;
    std::uint32_t cache_tau = std::bit_cast<std::uint32_t>(cache.tau);
    bool cache_dt = std::bit_cast<std::uint32_t>(cache.dt) == std::bit_cast<std::uint32_t>(dt);  // dt > 0
    ContactLanes& lanes = d.lanes;
    KeyContact* const contacts = d.contacts.data();
    const std::uint16_t* const list = d.active_list.data();
    float* const cells = reinterpret_cast<float*>(d.matrix.data());
    const std::size_t count = d.active_count;
    std::array<std::uint16_t, kMaxContacts> finished;  // positions, ascending; only the first `finished_count` are set
    std::size_t finished_count = 0;
    const ContactI kAbs = ContactI{} + 0x7FFFFFFF;
    for (std::size_t base = 0; base < count; base += kLaneGroup) {
        const std::size_t used = count - base < kLaneGroup ? count - base : kLaneGroup;
        const ContactF elapsed = load_lanes<ContactF>(lanes.elapsed.data() + base) + dt;
        const ContactF make_time = load_lanes<ContactF>(lanes.make_time.data() + base);
        const ContactI made = load_lanes<ContactI>(lanes.made.data() + base);
        // Before the make time only the clock moves: the conduction and so the cells stay.
        const ContactI waiting = ~made & (elapsed < make_time);
        const ContactF tau = load_lanes<ContactF>(lanes.tau.data() + base);
        // One coefficient for the group when every contact that steps has the cached tau.
        const ContactI in_use = kLaneIndex < static_cast<std::int32_t>(used);
        const ContactI other_tau =
            in_use & ~waiting & (reinterpret_cast<ContactI>(tau) != static_cast<std::int32_t>(cache_tau));
        const bool uniform = cache_dt && none_set(other_tau);
        ContactF coeff = ContactF{} + cache.coeff;
        if (!uniform) {
            for (std::size_t l = 0; l < used; ++l) {
                if (waiting[l] != 0) continue;
                if (std::bit_cast<std::uint32_t>(tau[l]) != cache_tau || !cache_dt) {
                    cache = CoeffCache{dt, tau[l], -std::expm1(-dt / std::max(tau[l], kMinTau))};
                    cache_tau = std::bit_cast<std::uint32_t>(tau[l]);
                    cache_dt = true;
                }
                coeff[l] = cache.coeff;
            }
        }
        const ContactF since_make = elapsed - make_time;
        const ContactF target = load_lanes<ContactF>(lanes.target.data() + base);
        ContactI inside = ContactI{};
        for (std::size_t n = 0; n < 3; ++n) {
            const ContactF start = load_lanes<ContactF>(lanes.start[n].data() + base);
            const ContactF end = load_lanes<ContactF>(lanes.end[n].data() + base);
            inside |= (start <= since_make) & (since_make < end);
        }
        const ContactF f = inside != 0 ? load_lanes<ContactF>(lanes.bounced.data() + base) : target;
        const ContactF before = load_lanes<ContactF>(lanes.conduction.data() + base);
        const ContactF stepped = before + coeff * (f - before);
        const ContactF distance = reinterpret_cast<ContactF>(reinterpret_cast<ContactI>(stepped - target) & kAbs);
        const ContactI settled = ~waiting & (since_make > kSettleTime) & (distance < kSettleError);
        const ContactF conduction = waiting != 0 ? before : (settled != 0 ? target : stepped);
        store_lanes(lanes.elapsed.data() + base, elapsed);
        store_lanes(lanes.made.data() + base, made | ~waiting);
        store_lanes(lanes.conduction.data() + base, conduction);
        // The cells are a function of the conductions: one that kept its bits changes none.
        // Lanes that only waited or moved without changing bits need nothing more.
        const ContactI changed = reinterpret_cast<ContactI>(before) != reinterpret_cast<ContactI>(conduction);
        const ContactI state = in_use & ((changed & kChanged) | (settled & kSettled));
        if (none_set(state)) continue;
        alignas(32) std::int32_t states[kLaneGroup];
        store_lanes(states, state);
        // A sole cell's sum of one tap, from +0 as `cell_sum` forms it.
        ContactF sole_sum = ContactF{};
        sole_sum += conduction * load_lanes<ContactF>(lanes.voicing.data() + base) *
                    load_lanes<ContactF>(lanes.sole_weight.data() + base);
        alignas(32) float sole_sums[kLaneGroup];
        store_lanes(sole_sums, sole_sum);
        const std::int32_t* const sole_cells = lanes.sole_cell.data() + base;
        for (std::size_t l = 0; l < used; ++l) {
            if (states[l] == 0) continue;
            if ((states[l] & kChanged) != 0) {
                if (sole_cells[l] >= 0) {
                    cells[sole_cells[l]] = sole_sums[l];  // the matrix is one run of floats
                } else {
                    mark_cells(d, list[base + l]);
                }
            }
            if ((states[l] & kSettled) != 0) {
                // Leaves the lanes: the record takes its motion back.
                KeyContact& k = contacts[list[base + l]];
                k.elapsed = lanes.elapsed[base + l];
                k.made = true;
                k.conduction = lanes.conduction[base + l];
                k.active = false;
                finished[finished_count++] = static_cast<std::uint16_t>(base + l);
            }
        }
    }
    // Settled contacts leave the list from the back, each replaced by the last one, which is
    // still in motion since every later position has already been handled.
    std::size_t remaining = count;
    for (std::size_t n = finished_count; n-- > 0;) {
        const std::size_t pos = finished[n];
        const std::size_t last = --remaining;
        if (pos != last) {
            d.active_list[pos] = d.active_list[last];
            d.active_pos[d.active_list[pos]] = static_cast<std::uint16_t>(pos);
            move_lane(lanes, last, pos);
        }
    }
    d.active_count = remaining;
    d.coeff_cache = cache;
    rebuild_dirty_cells(d);
}

QUORLE_AVX2 static void step_contacts_avx2(Division& d, float dt) noexcept { return step_contacts_body(d, dt); }

void step_contacts(Division& d, float dt) noexcept {
    if (simd_wide()) return step_contacts_avx2(d, dt);
    return step_contacts_body(d, dt);
}

BusArray render_division(Division& d, const WheelArray& wheels, float dt) noexcept {
    step_contacts(d, dt);
    if (!division_busy(d)) return BusArray{};
    return bus_signals(d, wheels);
}

void division_reset(Division& d) noexcept {
    for (std::size_t c = 0; c < d.contact_count; ++c) {
        KeyContact& k = d.contacts[c];
        k.conduction = 0.0f;
        k.made = true;
        k.active = false;
    }
    d.active_count = 0;
    d.key_down.fill(false);
    for (auto& row : d.matrix) row.fill(0.0f);
    ++d.matrix_version;
    d.keys_down = 0;
}

float drawbar_gain(float position) noexcept {
    if (std::isnan(position)) return 0.0f;
    const float x = effects::clamp_safe(position, 0.0f, 8.0f);
    const float n = std::floor(x);
    const std::size_t i = std::min<std::size_t>(static_cast<std::size_t>(n), 7);
    const float f = x - static_cast<float>(i);
    if (n == 0.0f) return f * kDrawbarOneGain;
    return std::pow(10.0f, ((1.0f - f) * kDrawbarDb[i] + f * kDrawbarDb[i + 1]) / 20.0f);
}

}  // namespace kestrune::synthesis::quorle
