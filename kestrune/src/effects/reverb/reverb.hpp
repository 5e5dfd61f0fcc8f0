// The Reverb effect: three networks (Room, Hall, Plate) behind a crossfading stereo pre-delay
// of up to 250 ms, with gliding size and damping turned into network coefficients every 32
// samples, a 20 ms crossfade between networks on a model change (the old network's tail rings
// out; it stops after 100 ms of silence), a mid/side width control and the dry/wet mix.
//
// Real-time rules: `reverb_state_new` allocates every buffer the effect will use;
// `process_reverb`, `reverb_reset`, `reverb_net_reset`, `reverb_update` and `set_predelay`
// never allocate, lock or throw. The audio thread owns the chain's state; the editor's reverb
// display builds its own `ReverbState` and may call every function here on it from its own
// thread (nothing here keeps hidden state).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "kestrune/src/effects/delay/delay_line.hpp"
#include "kestrune/src/effects/fx_frame.hpp"
#include "kestrune/src/effects/reverb/hall_net.hpp"
#include "kestrune/src/effects/reverb/plate_net.hpp"
#include "kestrune/src/effects/reverb/room_net.hpp"
#include "kestrune/src/effects/stereo.hpp"

namespace kestrune::effects::reverb {

inline constexpr std::size_t kReverbNets = 3;  // Room 0, Hall 1, Plate 2 (ReverbType order)
inline constexpr float kMaxPredelayS = 0.25f;
inline constexpr std::uint32_t kUpdateInterval = 32;  // samples between coefficient checks
inline constexpr float kSilenceLevel = 0.00001f;      // |l| + |r| below which a tail counts as silent

struct ReverbState {
    RoomNet room;
    HallNet hall;
    PlateNet plate;
    delay::DelayLine predelay_l;  // max(floor(0.25 rate), 2) samples
    delay::DelayLine predelay_r;
    std::size_t predelay = 0;  // target pre-delay, samples
    std::size_t predelay_from = 0;
    std::size_t predelay_to = 0;
    float last_size = 0.5f;  // size and damping of the last coefficient update
    float last_damp = 0.5f;
    float rate = 0.0f;                                 // Hz
    std::array<float, kReverbNets> weights{};          // input weight per network
    std::array<std::uint32_t, kReverbNets> silence{};  // silent samples while unweighted
    float predelay_fade = 1.0f;
    float size = 0.5f;         // gliding, 0..1
    float damp = 0.5f;         // gliding, 0..1
    float smooth_coef = 0.0f;  // 50 ms glide
    std::uint32_t update_counter = 0;
    float fade_step = 0.0f;           // 20 ms network crossfade
    float predelay_step = 0.0f;       // 20 ms pre-delay crossfade
    std::uint32_t silence_limit = 0;  // 100 ms, samples
    std::array<bool, kReverbNets> active{true, true, true};
    // Networks that ran since they were built or last cleared: only these need clearing.
    std::array<bool, kReverbNets> written{};
    bool first_sample = true;
    // The network whose weight is 1 while every other weight is 0 (the crossfade has ended and
    // the weights stop moving); kReverbNets while a crossfade runs.
    std::size_t settled = kReverbNets;
    // The settled sample (see `process_reverb`): valid while `steady` is set, for a frame whose
    // reverb values equal these bit for bit. Written by the full path, cleared by reverb_reset.
    bool steady = false;
    bool steady_glide = false;           // size or damping still moving towards the targets below
    std::uint8_t steady_type = 0;        // the frame's type byte
    std::uint32_t steady_size_bits = 0;  // the frame's size, damping and width as bits
    std::uint32_t steady_damp_bits = 0;
    std::uint32_t steady_width_bits = 0;
    float steady_size = 0.5f;  // glide targets, 0..1 (finite frame values)
    float steady_damp = 0.5f;
    float steady_width = 1.0f;             // the width in use, 0..1
    float steady_width_gain = 1.0f;        // 1 + 0.2 (1 - width)
    std::size_t steady_predelay_len = 0;   // pre-delay line length, samples
    std::size_t steady_predelay_back = 0;  // length - 1 - tap age: read index after the push
};

[[nodiscard]] ReverbState reverb_state_new(float sample_rate);

// Decay time (s, -60 dB) of network `index` at size 0..1.
[[nodiscard]] float reverb_decay_time(std::size_t index, float size) noexcept;

// Damping frequency (Hz) at damping 0..1: 20 kHz at 0 down to 1 kHz at 1.
[[nodiscard]] float reverb_damping_hz(float damp) noexcept;

// Computes the coefficients and output gain of network `index` (0 Room, 1 Hall, 2 Plate) from
// the state's gliding size and damping. An index above 2 does nothing.
void reverb_update(ReverbState& s, std::size_t index) noexcept;

// Clears network `index`'s lines and filter memories; its coefficients stay.
void reverb_net_reset(ReverbState& s, std::size_t index) noexcept;

// Sets the target pre-delay from seconds: round(clamp(seconds, 0, 0.25) x rate), at most the
// line length - 4; 0 s stays 0 samples. A non-finite value changes nothing. Called once per
// block, before the samples.
void set_predelay(ReverbState& s, float seconds) noexcept;
inline void reverb_set_predelay(ReverbState& s, float seconds) noexcept { set_predelay(s, seconds); }

// What the chain clears when the Reverb slot starts: every network, both pre-delay lines, and
// raises the first-sample flag. Everything else stays.
void reverb_reset(ReverbState& s) noexcept;

// One stereo sample through the Reverb; returns dry + (wet - dry) x the frame's reverb mix.
// Once the crossfades and the silence tracking have nothing left to do (one network running,
// steady pre-delay, frame unchanged), a sample only cleans the input, glides size and damping
// (while they move), runs the pre-delay and the network and applies width and mix; the result
// is the same as the full path's.
[[nodiscard]] StereoSample process_reverb(ReverbState& s, StereoSample in, const FxFrame& frame) noexcept;

// process_reverb over n consecutive samples: out[i] from in[i] with frames[i], exactly what
// sample-by-sample calls give. The settled samples of the run have their pre-delay done first
// and then go through the network together (each network's run form). `same_frame`: all n
// frames are equal, so the settled test is taken once.
void process_reverb_run(ReverbState& s, const FxFrame* frames, const StereoSample* in, StereoSample* out, std::size_t n,
                        bool same_frame = false) noexcept;

}  // namespace kestrune::effects::reverb
