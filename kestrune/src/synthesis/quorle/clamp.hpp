// A clamp that is defined for every input. std::clamp is undefined when the lower bound lies
// above the upper one and passes NaN through; here a NaN gives `lo`, and bounds in the wrong
// order give `lo` below `lo` and `hi` otherwise.
//
// Real time: pure function, safe on any thread.
#pragma once

namespace kestrune::synthesis::quorle {

template <typename T>
constexpr T clamp_total(T x, T lo, T hi) noexcept {
    if (!(x >= lo)) return lo;  // below, or NaN
    if (x > hi) return hi;
    return x;
}

}  // namespace kestrune::synthesis::quorle
