// Reverb: network lengths, onsets with pre-delay, width, the pre-delay rule, model switching
// with ringing tails and the dry path.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

#include "kestrune/src/effects/reverb/reverb.hpp"

using namespace kestrune::effects;
using namespace kestrune::effects::reverb;

namespace {

FxFrame reverb_frame(std::uint8_t type, float width = 1.0f, float mix = 1.0f) {
    FxFrame f;
    f.reverb_size = 0.5f;
    f.reverb_damp = 0.3f;
    f.reverb_width = width;
    f.reverb_mix = mix;
    f.reverb_type = type;
    return f;
}

std::vector<StereoSample> impulse(ReverbState& s, const FxFrame& f, std::size_t n) {
    std::vector<StereoSample> out;
    for (std::size_t i = 0; i < n; ++i) out.push_back(process_reverb(s, {i == 0 ? 1.0f : 0.0f, 0.0f}, f));
    return out;
}

std::size_t first_nonzero(const std::vector<StereoSample>& out, bool left) {
    for (std::size_t i = 1; i < out.size(); ++i)
        if ((left ? out[i].l : out[i].r) != 0.0f) return i;
    return out.size();
}

// A control change at a sample of the comparison runs below: a frame field, or a pre-delay
// change or a reset, which go to the states.
enum class Field { Size, Damp, Width, Mix, Type, Predelay, Reset };
struct ReverbEvent {
    int at;  // sample index
    Field field;
    float value;  // Predelay in seconds
};

// Sets the frame field the event names; pre-delay and reset are apply_to_states' part.
void apply_to_frame(FxFrame& f, const ReverbEvent& e) {
    switch (e.field) {
        case Field::Size:
            f.reverb_size = e.value;
            break;
        case Field::Damp:
            f.reverb_damp = e.value;
            break;
        case Field::Width:
            f.reverb_width = e.value;
            break;
        case Field::Mix:
            f.reverb_mix = e.value;
            break;
        case Field::Type:
            f.reverb_type = static_cast<std::uint8_t>(e.value);
            break;
        case Field::Predelay:
        case Field::Reset:
            break;
    }
}

// Applies a pre-delay change or a reset to both compared states alike.
void apply_to_states(const ReverbEvent& e, ReverbState& a, ReverbState& b) {
    if (e.field == Field::Predelay) {
        set_predelay(a, e.value);
        set_predelay(b, e.value);
    } else if (e.field == Field::Reset) {
        reverb_reset(a);
        reverb_reset(b);
    }
}

}  // namespace

TEST(FxReverb, NetworkLengths) {
    const ReverbState s = reverb_state_new(44100.0f);
    const std::size_t room_l[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
    for (std::size_t k = 0; k < 8; ++k) {
        EXPECT_EQ(s.room.combs_l[k].delay, room_l[k]);
        EXPECT_EQ(s.room.combs_r[k].delay, room_l[k] + 23);
    }
    const std::size_t tank[8] = {996, 6598, 2667, 5512, 1345, 6249, 3936, 4687};
    const delay::TankHalf* halves[2] = {&s.plate.tank_a, &s.plate.tank_b};
    for (std::size_t h = 0; h < 2; ++h) {
        EXPECT_EQ(halves[h]->mod_delay, tank[4 * h + 0]);
        EXPECT_EQ(halves[h]->delay1, tank[4 * h + 1]);
        EXPECT_EQ(halves[h]->ap_delay, tank[4 * h + 2]);
        EXPECT_EQ(halves[h]->delay2, tank[4 * h + 3]);
    }
    EXPECT_EQ(s.predelay_l.size(), 11025u);

    struct Case {
        float rate;
        std::size_t delays[8];
    } cases[] = {
        {44100.0f, {1201, 1361, 1559, 1693, 1873, 2027, 2251, 2399}},
        {48000.0f, {1307, 1481, 1697, 1847, 2039, 2207, 2459, 2617}},
        {24000.0f, {659, 743, 853, 929, 1019, 1103, 1229, 1307}},
    };
    for (const Case& c : cases) {
        const HallNet hall = hall_net_new(c.rate);
        for (std::size_t k = 0; k < 8; ++k) EXPECT_EQ(hall.delays[k], c.delays[k]) << c.rate;
    }
}

// A Room impulse first reaches the left output after the shortest left comb (1116 samples at
// 44.1 kHz) plus the pre-delay, the right one 23 samples later.
TEST(FxReverb, RoomOnsetFollowsPredelay) {
    for (std::size_t pre : {0u, 1u, 100u, 4410u}) {
        ReverbState s = reverb_state_new(44100.0f);
        set_predelay(s, static_cast<float>(pre) / 44100.0f);
        ASSERT_EQ(s.predelay, pre);
        const auto out = impulse(s, reverb_frame(0), 1200 + pre);
        EXPECT_EQ(first_nonzero(out, true), 1116 + pre);
        EXPECT_EQ(first_nonzero(out, false), 1139 + pre);
    }
}

TEST(FxReverb, EveryModelRingsFiniteAndStereo) {
    for (std::uint8_t type = 0; type < 3; ++type) {
        ReverbState s = reverb_state_new(48000.0f);
        const auto out = impulse(s, reverb_frame(type), 48000);
        double energy = 0.0;
        bool differs = false;
        for (std::size_t i = 1; i < out.size(); ++i) {
            ASSERT_TRUE(std::isfinite(out[i].l) && std::isfinite(out[i].r));
            energy += out[i].l * out[i].l;
            differs = differs || out[i].l != out[i].r;
        }
        EXPECT_GT(energy, 1e-4) << int(type);
        EXPECT_LT(energy, 10.0) << int(type);
        EXPECT_TRUE(differs) << int(type);
    }
}

// Width 0 is mono at 1.2 times the mid signal of the same network.
TEST(FxReverb, WidthZeroIsMonoAtOnePointTwo) {
    for (std::uint8_t type = 0; type < 3; ++type) {
        ReverbState wide = reverb_state_new(44100.0f);
        ReverbState mono = reverb_state_new(44100.0f);
        const auto w = impulse(wide, reverb_frame(type, 1.0f), 6000);
        const auto m = impulse(mono, reverb_frame(type, 0.0f), 6000);
        for (std::size_t i = 1; i < m.size(); ++i) {
            ASSERT_EQ(m[i].l, m[i].r) << int(type);
            ASSERT_NEAR(m[i].l, 1.2f * (w[i].l + w[i].r) / 2.0f, 1e-6f) << int(type);
        }
    }
}

TEST(FxReverb, PredelayRule) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float seconds;
        std::size_t expected;
    } cases[] = {
        {0.0f, 0},  // stays 0: no minimum length applies to a pre-delay
        {-1.0f, 0}, {1.0f / 44100.0f, 1}, {0.0100f, 441}, {0.3f, 11021},  // 0.25 s = 11025, held to the line length - 4
        {nan, 441},                                                       // unchanged
    };
    ReverbState s = reverb_state_new(44100.0f);
    for (const Case& c : cases) {
        set_predelay(s, 0.0100f);
        set_predelay(s, c.seconds);
        EXPECT_EQ(s.predelay, c.expected) << c.seconds;
    }
}

// At very low rates no frequency qualifies for the gain normaliser: gains stay finite.
TEST(FxReverb, UpdateAtTinyRateStaysFinite) {
    ReverbState s = reverb_state_new(40.0f);
    for (std::size_t k = 0; k < 3; ++k) reverb_update(s, k);
    EXPECT_TRUE(std::isfinite(s.room.gain) && s.room.gain > 0.0f);
    EXPECT_TRUE(std::isfinite(s.hall.gain) && s.hall.gain > 0.0f);
    for (int i = 0; i < 200; ++i) {
        const StereoSample y = process_reverb(s, {1.0f, 1.0f}, reverb_frame(static_cast<std::uint8_t>(i % 3)));
        ASSERT_TRUE(std::isfinite(y.l) && std::isfinite(y.r));
    }
}

TEST(FxReverb, OldTailRingsOutThenNetworkStops) {
    constexpr float kRate = 24000.0f;
    ReverbState s = reverb_state_new(kRate);
    FxFrame hall = reverb_frame(1);
    hall.reverb_size = 0.0f;
    hall.reverb_damp = 1.0f;
    (void)impulse(s, hall, 2400);
    FxFrame plate = hall;
    plate.reverb_type = 2;
    // 20 ms later the hall gets no input but keeps running on its tail.
    for (int i = 0; i < 480; ++i) (void)process_reverb(s, {}, plate);
    EXPECT_EQ(s.weights[1], 0.0f);
    EXPECT_EQ(s.weights[2], 1.0f);
    EXPECT_TRUE(s.active[1]);
    EXPECT_NE(s.hall.lp[0], 0.0f);
    // Well after the tail is below the threshold, the hall has stopped; selecting it again
    // starts it from cleared lines.
    for (int i = 0; i < 10 * 24000; ++i) (void)process_reverb(s, {}, plate);
    EXPECT_FALSE(s.active[1]);
    EXPECT_FALSE(s.active[0]);
    (void)process_reverb(s, {}, hall);
    EXPECT_TRUE(s.active[1]);
    for (const auto& line : s.hall.lines)
        for (float v : line.buffer) ASSERT_EQ(v, 0.0f);
}

TEST(FxReverb, MixZeroPassesInputAndResetClearsTail) {
    ReverbState s = reverb_state_new(48000.0f);
    const FxFrame f = reverb_frame(2, 1.0f, 0.0f);
    for (int i = 0; i < 3000; ++i) {
        const StereoSample in{std::sin(0.01f * static_cast<float>(i)), 0.2f};
        const StereoSample y = process_reverb(s, in, f);
        ASSERT_EQ(y.l, in.l);
        ASSERT_EQ(y.r, in.r);
    }
    reverb_reset(s);
    EXPECT_TRUE(s.first_sample);
    const StereoSample y = process_reverb(s, {}, reverb_frame(2));
    EXPECT_EQ(y.l, 0.0f);
    EXPECT_EQ(y.r, 0.0f);
}

// After a reset in the middle of the rings (read and write positions away from their starts),
// the Room network answers an impulse exactly as a freshly built one: same delays, nothing left over.
TEST(FxReverb, RoomResetMidRingMatchesFreshImpulse) {
    auto build = [] {
        RoomNet net = room_net_new(44100.0f);
        for (std::size_t k = 0; k < kRoomCombs; ++k) {
            net.comb_coefs_l[k] = CombCoefs{0.84f, 0.3f, 0.2f};
            net.comb_coefs_r[k] = CombCoefs{0.82f, 0.25f, 0.3f};
        }
        net.gain = 1.0f;
        room_net_set_coefs(net);
        return net;
    };
    RoomNet used = build();
    for (int i = 0; i < 1237; ++i) (void)room_net_tick(used, std::sin(0.37f * static_cast<float>(i)), 0.5f);
    room_net_reset(used);
    RoomNet fresh = build();
    bool any = false;
    for (int i = 0; i < 6000; ++i) {
        const float x = i == 0 ? 1.0f : 0.0f;
        const StereoSample a = room_net_tick(used, x, 0.0f);
        const StereoSample b = room_net_tick(fresh, x, 0.0f);
        ASSERT_EQ(a.l, b.l) << i;
        ASSERT_EQ(a.r, b.r) << i;
        any = any || a.l != 0.0f;
    }
    EXPECT_TRUE(any);
}

// Across sample rates (ring lengths from a few samples to thousands) an impulse into the Room
// network first reaches each side exactly after that side's shortest comb.
TEST(FxReverb, RoomNetOnsetAcrossRates) {
    for (float rate : {300.0f, 8000.0f, 44100.0f, 96000.0f, 192000.0f}) {
        RoomNet net = room_net_new(rate);
        for (std::size_t k = 0; k < kRoomCombs; ++k) {
            net.comb_coefs_l[k] = CombCoefs{0.8f, 0.3f, 0.2f};
            net.comb_coefs_r[k] = CombCoefs{0.8f, 0.3f, 0.2f};
        }
        net.gain = 1.0f;
        room_net_set_coefs(net);
        const std::size_t n = net.combs_r[kRoomCombs - 1].delay * 3;
        std::size_t first_l = n, first_r = n;
        for (std::size_t i = 0; i < n; ++i) {
            const StereoSample y = room_net_tick(net, i == 0 ? 2.0f : 0.0f, 0.0f);
            if (y.l != 0.0f && first_l == n) first_l = i;
            if (y.r != 0.0f && first_r == n) first_r = i;
        }
        EXPECT_EQ(first_l, net.combs_l[0].delay) << rate;
        EXPECT_EQ(first_r, net.combs_r[0].delay) << rate;
    }
}

// Once nothing but the signal moves, a sample takes the settled path. Over a run whose controls
// change now and then (size and damping glides, width, mix, pre-delay fades, model changes with
// ringing tails, an out-of-range type byte, non-finite controls and inputs, a reset), the output
// and the state equal bit for bit those of a run kept on the full path throughout (its settled
// flag cleared before every sample), and every stretch between two changes returns to the
// settled path before the next change.
TEST(FxReverb, SettledPathMatchesFullPathAcrossControlChanges) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    using enum Field;
    const ReverbEvent events[] = {
        {1000, Width, 0.4f},  {2000, Mix, 0.8f},   {3000, Predelay, 0.01f}, {4000, Size, 0.9f},
        {8000, Damp, 0.6f},  // still gliding when the damping turns non-finite
        {10000, Damp, nan},   {10000, Width, nan}, {11000, Type, 1.0f},     {11000, Size, 0.05f},
        {26000, Type, 2.0f},  {26000, Damp, 0.8f}, {42000, Type, 7.0f},     {43000, Predelay, 0.0f},
        {43500, Reset, 0.0f}, {44000, Type, 0.0f}, {44000, Size, 0.2f},     {62000, Width, 0.0f},
        {62010, Mix, -0.5f},  {62020, Size, 2.0f},
    };
    constexpr int kSamples = 70000;
    ReverbState fast = reverb_state_new(8000.0f);
    ReverbState full = reverb_state_new(8000.0f);
    FxFrame f = reverb_frame(0, 1.0f, 0.5f);
    std::size_t next = 0;
    int settled = 0;
    bool reached = false;  // the settled path ran since the last change
    for (int i = 0; i < kSamples; ++i) {
        if (next < std::size(events) && events[next].at == i) {
            EXPECT_TRUE(reached) << "no settled sample before " << i;
            reached = false;
        }
        for (; next < std::size(events) && events[next].at == i; ++next) {
            apply_to_frame(f, events[next]);
            apply_to_states(events[next], fast, full);
        }
        // Bursts of tone with silent gaps, and a few non-finite inputs.
        const float t = static_cast<float>(i);
        StereoSample in{(i / 700) % 3 == 0 ? std::sin(0.05f * t) : 0.0f,
                        (i / 900) % 2 == 0 ? 0.3f * std::cos(0.011f * t) : 0.0f};
        if (i % 5003 == 17) in.l = nan;
        if (i % 7919 == 5) in.r = std::numeric_limits<float>::infinity();
        settled += fast.steady ? 1 : 0;
        reached = reached || fast.steady;
        full.steady = false;
        const StereoSample a = process_reverb(fast, in, f);
        const StereoSample b = process_reverb(full, in, f);
        ASSERT_EQ(std::bit_cast<std::uint32_t>(a.l), std::bit_cast<std::uint32_t>(b.l)) << i;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(a.r), std::bit_cast<std::uint32_t>(b.r)) << i;
    }
    EXPECT_TRUE(reached);
    EXPECT_GT(settled, kSamples / 5);
    EXPECT_EQ(fast.update_counter, full.update_counter);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(fast.size), std::bit_cast<std::uint32_t>(full.size));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(fast.damp), std::bit_cast<std::uint32_t>(full.damp));
    EXPECT_EQ(fast.predelay_l.write_pos, full.predelay_l.write_pos);
    EXPECT_EQ(fast.predelay_r.write_pos, full.predelay_r.write_pos);
    for (std::size_t k = 0; k < kReverbNets; ++k) EXPECT_EQ(fast.active[k], full.active[k]) << k;
}

// The run form against sample-by-sample calls: runs of every length 1..32 in a shuffled order,
// with size, damping, width and mix changes landing inside runs (so that runs mix settled and
// full samples and coefficient updates fall mid-run) and stretches where size, damping and
// width move every sample, type switches with ringing tails, an
// out-of-range type, non-finite values, pre-delay changes (from none through a few samples to
// the longest, whose tap sits just ahead of the run's pushes) and a reset between runs, at the
// lowest rate whose Room lines are all longer than a run, at a rate where an all-pass delay
// equals its ring's length (the run writes where it reads), at two usual rates and at a rate
// so low that the pre-delay line is shorter than two runs. Output and state equal bit for
// bit, and most samples go through the settled run.
TEST(FxReverb, RunFormMatchesPerSampleCalls) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    using enum Field;
    // Predelay and Reset apply before the run that starts at or after their sample.
    const ReverbEvent events[] = {
        {500, Mix, 0.7f},           {1203, Size, 0.9f},      {2501, Width, 0.3f},      {3000, Predelay, 0.004f},
        {4007, Damp, 0.8f},         {5003, Type, 1.0f},      {6011, Size, 0.2f},       {8000, Type, 2.0f},
        {9001, Predelay, 0.0f},     {10013, Damp, nan},      {11000, Type, 9.0f},      {12005, Type, 0.0f},
        {12005, Width, nan},        {13000, Reset, 0.0f},    {13500, Predelay, 0.02f}, {14002, Size, 1.5f},
        {15009, Mix, -0.25f},       {16000, Damp, 0.1f},     {17000, Predelay, 0.25f}, {20000, Predelay, 0.0003f},
        {23000, Predelay, 0.2498f}, {26000, Predelay, 1.0f},
    };
    constexpr int kSamples = 32000;
    for (const float rate : {8000.0f, 39000.0f, 44100.0f, 96000.0f, 200.0f}) {
        SCOPED_TRACE(rate);
        ReverbState run = reverb_state_new(rate);
        ReverbState one = reverb_state_new(rate);
        set_predelay(run, 0.01f);
        set_predelay(one, 0.01f);
        const auto& aps = run.room.allpass_rings;
        if (rate == 39000.0f) {
            EXPECT_NE(std::find(aps.delay.begin(), aps.delay.end(), aps.mask + 1), aps.delay.end());
        }
        std::vector<FxFrame> frames(kSamples);
        std::vector<StereoSample> in(kSamples);
        FxFrame f = reverb_frame(0, 0.8f, 0.4f);
        std::size_t next = 0;
        for (int i = 0; i < kSamples; ++i) {
            for (; next < std::size(events) && events[next].at == i; ++next) apply_to_frame(f, events[next]);
            frames[i] = f;
            // A mix that moves every sample (the settled path takes it per sample).
            if ((i / 3000) % 2 == 1) frames[i].reverb_mix = 0.3f + 0.2f * std::sin(0.001f * static_cast<float>(i));
            // Size, damping and width that move every sample, as under dense automation (the
            // run takes them along a run of full samples).
            if ((i / 5000) % 3 == 2) {
                const float u = 0.0007f * static_cast<float>(i);
                frames[i].reverb_size = 0.5f + 0.4f * std::sin(u);
                frames[i].reverb_damp = 0.5f + 0.3f * std::cos(1.3f * u);
                frames[i].reverb_width = 0.6f + 0.3f * std::sin(2.1f * u);
            }
            const float t = static_cast<float>(i);
            in[i] = {(i / 800) % 3 == 0 ? std::sin(0.05f * t) : 0.0f,
                     (i / 1100) % 2 == 0 ? 0.3f * std::cos(0.013f * t) : 0.0f};
            if (i % 4001 == 33) in[i].l = nan;
        }
        std::vector<StereoSample> out_run(kSamples), out_one(kSamples);
        std::size_t block_event = 0;
        int settled = 0;
        int i = 0;
        for (std::size_t k = 0; i < kSamples; ++k) {
            const int len = std::min(static_cast<int>((k * 13 + 5) % 32 + 1), kSamples - i);
            for (; block_event < std::size(events) && events[block_event].at < i + len; ++block_event)
                apply_to_states(events[block_event], run, one);
            settled += run.steady ? len : 0;
            process_reverb_run(run, frames.data() + i, in.data() + i, out_run.data() + i,
                               static_cast<std::size_t>(len));
            for (int j = i; j < i + len; ++j) out_one[j] = process_reverb(one, in[j], frames[j]);
            for (int j = i; j < i + len; ++j) {
                ASSERT_EQ(std::bit_cast<std::uint32_t>(out_run[j].l), std::bit_cast<std::uint32_t>(out_one[j].l)) << j;
                ASSERT_EQ(std::bit_cast<std::uint32_t>(out_run[j].r), std::bit_cast<std::uint32_t>(out_one[j].r)) << j;
            }
            i += len;
        }
        EXPECT_GT(settled, kSamples / 4);
        EXPECT_EQ(run.update_counter, one.update_counter);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(run.size), std::bit_cast<std::uint32_t>(one.size));
        EXPECT_EQ(std::bit_cast<std::uint32_t>(run.damp), std::bit_cast<std::uint32_t>(one.damp));
        EXPECT_EQ(run.predelay_l.write_pos, one.predelay_l.write_pos);
        EXPECT_EQ(run.room.comb_rings.pos, one.room.comb_rings.pos);
        EXPECT_EQ(run.room.allpass_rings.pos, one.room.allpass_rings.pos);
        for (std::size_t k = 0; k < kReverbNets; ++k) EXPECT_EQ(run.active[k], one.active[k]) << k;
        // The Room's rings hold the same samples, and each ring's mirror repeats its start.
        const auto same_rings = [](const auto& a, const auto& b) {
            const std::size_t len = static_cast<std::size_t>(a.stride) * a.delay.size();
            return a.mask == b.mask && a.stride == b.stride &&
                   std::equal(a.memory.begin() + a.first, a.memory.begin() + a.first + len, b.memory.begin() + b.first);
        };
        const auto mirrored = [](const auto& rings) {
            for (std::size_t k = 0; k < rings.delay.size(); ++k) {
                const auto ring = rings.memory.begin() + rings.first + k * rings.stride;
                if (!std::equal(ring, ring + kRingMirror, ring + rings.mask + 1)) return false;
            }
            return true;
        };
        EXPECT_TRUE(same_rings(run.room.comb_rings, one.room.comb_rings));
        EXPECT_TRUE(same_rings(run.room.allpass_rings, one.room.allpass_rings));
        EXPECT_TRUE(mirrored(run.room.comb_rings) && mirrored(run.room.allpass_rings));
        EXPECT_TRUE(mirrored(one.room.comb_rings) && mirrored(one.room.allpass_rings));
    }
}

// Reset clears only the networks that ran since their last clear. Whatever ran before (none,
// one network, a crossfade between two), the state answers an impulse exactly as the same
// state with every network cleared, in every network chosen afterwards. (The modulation
// oscillators run on through a reset, so a used state is compared with a used state.)
TEST(FxReverb, ResetClearsEveryNetworkThatCanSound) {
    struct Case {
        std::vector<std::uint8_t> ran;  // types played in turn before the reset, 4000 samples each
        std::uint8_t after;
    };
    const Case cases[] = {
        {{}, 0},  {{}, 1},  {{}, 2},  {{0}, 0},    {{0}, 1},    {{0}, 2},       {{1}, 0},
        {{1}, 1}, {{2}, 1}, {{2}, 2}, {{1, 2}, 0}, {{2, 0}, 2}, {{0, 1, 2}, 1},
    };
    for (const Case& c : cases) {
        // Two states fed the same samples: one is reset whole, the other net by net.
        ReverbState used = reverb_state_new(48000.0f);
        ReverbState cleared = reverb_state_new(48000.0f);
        for (std::uint8_t type : c.ran) {
            for (int i = 0; i < 4000; ++i) {
                (void)process_reverb(used, {std::sin(0.37f * static_cast<float>(i)), 0.25f}, reverb_frame(type));
                (void)process_reverb(cleared, {std::sin(0.37f * static_cast<float>(i)), 0.25f}, reverb_frame(type));
            }
        }
        reverb_reset(used);
        for (std::size_t k = 0; k < kReverbNets; ++k) reverb_net_reset(cleared, k);
        reverb_reset(cleared);
        const auto a = impulse(used, reverb_frame(c.after), 9000);
        const auto b = impulse(cleared, reverb_frame(c.after), 9000);
        bool same = true, any = false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            same = same && std::memcmp(&a[i], &b[i], sizeof a[i]) == 0;
            any = any || a[i].l != 0.0f;
        }
        EXPECT_TRUE(same && any) << "ran " << c.ran.size() << " types, then type " << int(c.after);
    }
}
