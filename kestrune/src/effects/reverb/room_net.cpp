// Real-time rules: only `room_net_new` allocates.
#include "kestrune/src/effects/reverb/room_net.hpp"

#include "kestrune/src/effects/clamp.hpp"
#include "kestrune/src/effects/reverb/allpass.hpp"

namespace kestrune::effects::reverb {

namespace {

constexpr float kCombLengths[kRoomCombs] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr float kAllpassLengthsL[kRoomAllpasses] = {556, 441, 341, 225};
constexpr float kAllpassLengthsR[kRoomAllpasses] = {579, 464, 364, 248};
constexpr float kStereoSpread = 23.0f;  // samples at 44.1 kHz

Comb comb_new(float length, float rate) {
    const std::size_t d = delay::scale_length(length, kRoomReferenceRate, rate);
    return Comb{delay::DelayLine(d + 4), d, 0.0f};
}

RoomAllpass room_allpass_new(float length, float rate) {
    const std::size_t d = delay::scale_length(length, kRoomReferenceRate, rate);
    return RoomAllpass{delay::DelayLine(d + 4), d};
}

inline float comb_tick(Comb& c, const CombCoefs& k, float m) noexcept {
    const float y = sample_back(c.line, c.delay);
    c.store = flush_normal((1.0f - k.damp) * y + k.damp * c.store);
    delay::delay_push(c.line, flush_normal(((1.0f - k.mix) * c.store + k.mix * y) * k.gain + m));
    return y;
}

inline float room_allpass_tick(RoomAllpass& a, float x) noexcept {
    const float y = sample_back(a.line, a.delay);
    delay::delay_push(a.line, flush_normal(0.5f * y + x));
    return y - x;
}

}  // namespace

RoomNet room_net_new(float rate) {
    RoomNet net;
    for (std::size_t k = 0; k < kRoomCombs; ++k) {
        net.combs_l[k] = comb_new(kCombLengths[k], rate);
        net.combs_r[k] = comb_new(kCombLengths[k] + kStereoSpread, rate);
    }
    for (std::size_t k = 0; k < kRoomAllpasses; ++k) {
        net.allpasses_l[k] = room_allpass_new(kAllpassLengthsL[k], rate);
        net.allpasses_r[k] = room_allpass_new(kAllpassLengthsR[k], rate);
    }
    return net;
}

void room_net_reset(RoomNet& net) noexcept {
    for (auto* combs : {&net.combs_l, &net.combs_r}) {
        for (Comb& c : *combs) {
            delay::delay_clear(c.line);
            c.store = 0.0f;
        }
    }
    for (auto* aps : {&net.allpasses_l, &net.allpasses_r})
        for (RoomAllpass& a : *aps) delay::delay_clear(a.line);
}

StereoSample room_net_tick(RoomNet& net, float a, float b) noexcept {
    const float m = (a + b) / 2.0f;
    float sum_l = 0.0f;
    float sum_r = 0.0f;
    for (std::size_t k = 0; k < kRoomCombs; ++k) {
        sum_l += comb_tick(net.combs_l[k], net.comb_coefs_l[k], m);
        sum_r += comb_tick(net.combs_r[k], net.comb_coefs_r[k], m);
    }
    for (std::size_t k = 0; k < kRoomAllpasses; ++k) {
        sum_l = room_allpass_tick(net.allpasses_l[k], sum_l);
        sum_r = room_allpass_tick(net.allpasses_r[k], sum_r);
    }
    return {sum_l * net.gain, sum_r * net.gain};
}

}  // namespace kestrune::effects::reverb
