// Four-lane vector types and the elementary functions the Distortion evaluates per sample
// (exp, log, log1p, tanh, sin), written with GCC vector extensions so that the curves of both
// channels and both oversampled phases run in one pass.
//
// The functions with a _d suffix, and tanh4, work in double precision and are rounded once to
// float by their callers, which gives the correctly rounded float result except within about
// 1e-13 of a rounding tie; exp4 and log4 work in float to about one ulp (the make-up gain, which
// is smoothed, uses them). Only IEEE add, multiply, divide, square root, conversions and bit
// operations are used (no FMA), so every build of a caller, whatever its target, gets
// bit-identical results.
//
// Real-time rules: pure inline functions; no allocation, no locks, no exceptions.
#pragma once

#include <cmath>
#include <cstdint>

#if defined(__SSE__)
#include <immintrin.h>
#endif

// Every function here is inlined into its caller, so the 32-byte vector ABI note does not apply.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace kestrune::effects::distortion::lanes {

typedef float v4f __attribute__((vector_size(16)));
typedef std::int32_t v4i __attribute__((vector_size(16)));
typedef double v4d __attribute__((vector_size(32)));
typedef std::int64_t v4l __attribute__((vector_size(32)));
typedef std::uint64_t v4u __attribute__((vector_size(32)));
typedef float v8f __attribute__((vector_size(32)));
typedef std::int32_t v8i __attribute__((vector_size(32)));

#define QUORLE_LANES_INLINE inline __attribute__((always_inline))

QUORLE_LANES_INLINE v4f splat(float v) noexcept { return v4f{v, v, v, v}; }
QUORLE_LANES_INLINE v4d splat_d(double v) noexcept { return v4d{v, v, v, v}; }

// Two channels side by side: lanes {left, right, left, right}, so that the duplicates keep the
// unused lanes finite and every lane-wise result of a channel is the same whatever its partner.
QUORLE_LANES_INLINE v4f pair(float a, float b) noexcept { return v4f{a, b, a, b}; }

QUORLE_LANES_INLINE v4f load4(const float* p) noexcept {
    v4f v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}

QUORLE_LANES_INLINE v8f load8(const float* p) noexcept {
    v8f v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}

QUORLE_LANES_INLINE v4f abs4(v4f v) noexcept { return (v4f)((v4i)v & 0x7fffffff); }
QUORLE_LANES_INLINE v4d abs4(v4d v) noexcept { return (v4d)((v4l)v & 0x7fffffffffffffffLL); }
QUORLE_LANES_INLINE v4f to_float(v4d v) noexcept { return __builtin_convertvector(v, v4f); }
QUORLE_LANES_INLINE v4d to_double(v4f v) noexcept { return __builtin_convertvector(v, v4d); }

// Sign of s (float lanes) applied to the magnitude m.
QUORLE_LANES_INLINE v4f with_sign_of(v4f m, v4f s) noexcept {
    return (v4f)(((v4i)m & 0x7fffffff) | ((v4i)s & (std::int32_t)0x80000000));
}

// exp(t) for -708 < t < 708: t = k ln2 + r with |r| <= ln2 / 2, e^r by its Taylor series to
// r^11 (relative error below 1e-14), 2^k put into the exponent.
QUORLE_LANES_INLINE v4d exp_d(v4d t) noexcept {
    constexpr double kInvLn2 = 1.4426950408889634;
    constexpr double kLn2Hi = 0x1.62e42fee00000p-1;  // 32 significant bits: k x kLn2Hi is exact
    constexpr double kLn2Lo = 0x1.a39ef35793c76p-33;
    constexpr double kShift = 0x1.8p52;  // adding it rounds to an integer held in the low bits
    v4d kd = t * kInvLn2 + kShift;
    const v4u ki = (v4u)kd;
    kd = kd - kShift;
    const v4d r = (t - kd * kLn2Hi) - kd * kLn2Lo;
    // Estrin's scheme: short dependency chains (this sits on the per-sample critical path).
    const v4d r2 = r * r;
    const v4d r4 = r2 * r2;
    const v4d r8 = r4 * r4;
    // e^r = 1 + r Q(r), Q(r) = sum of r^k / (k + 1)! for k = 0..10.
    const v4d q01 = 1.0 + r * 0.5;
    const v4d q23 = 1.0 / 6.0 + r * (1.0 / 24.0);
    const v4d q45 = 1.0 / 120.0 + r * (1.0 / 720.0);
    const v4d q67 = 1.0 / 5040.0 + r * (1.0 / 40320.0);
    const v4d q89 = 1.0 / 362880.0 + r * (1.0 / 3628800.0);
    const v4d q = (q01 + r2 * q23) + r4 * (q45 + r2 * q67) + r8 * (q89 + r2 * (1.0 / 39916800.0));
    const v4d p = 1.0 + r * q;
    return (v4d)((v4u)p + (ki << 52));
}

// 2 atanh(s) = ln((1 + s) / (1 - s)) for |s| <= 0.172 (series to s^17, error below 1e-15).
QUORLE_LANES_INLINE v4d log_ratio_d(v4d s) noexcept {
    const v4d z = s * s;
    const v4d z2 = z * z;
    const v4d z4 = z2 * z2;
    const v4d q01 = 1.0 + z * (1.0 / 3.0);
    const v4d q23 = 1.0 / 5.0 + z * (1.0 / 7.0);
    const v4d q45 = 1.0 / 9.0 + z * (1.0 / 11.0);
    const v4d q67 = 1.0 / 13.0 + z * (1.0 / 15.0);
    const v4d p = (q01 + z2 * q23) + z4 * ((q45 + z2 * q67) + z4 * (1.0 / 17.0));
    return 2.0 * s * p;
}

constexpr double kLn2 = 0.6931471805599453;
constexpr double kSqrt2D = 1.4142135623730951;

// ln(1 + e) for e in [0, 1]; 1 + e is exact in double for a float e.
QUORLE_LANES_INLINE v4d log1p_unit_d(v4d e) noexcept {
    v4d u = 1.0 + e;
    const v4l big = u > kSqrt2D;
    u = big ? u * 0.5 : u;
    const v4d k = big ? splat_d(kLn2) : splat_d(0.0);
    return k + log_ratio_d((u - 1.0) / (u + 1.0));
}

// sin(x) for |x| below about 1e6: x = n pi/2 + r with |r| <= pi/4, then the sine or cosine series
// of r by the quadrant.
QUORLE_LANES_INLINE v4d sin_d(v4d x) noexcept {
    constexpr double kTwoOverPi = 0.6366197723675814;
    constexpr double kPio2Hi = 0x1.921fb54400000p0;  // 33 significant bits: n x kPio2Hi is exact
    constexpr double kPio2Mid = 0x1.0b4611a600000p-34;
    constexpr double kPio2Lo = 0x1.3198a2e037073p-69;
    constexpr double kShift = 0x1.8p52;
    v4d nd = x * kTwoOverPi + kShift;
    const v4u ni = (v4u)nd;
    nd = nd - kShift;
    const v4d r = ((x - nd * kPio2Hi) - nd * kPio2Mid) - nd * kPio2Lo;
    const v4d z = r * r;
    const v4d z2 = z * z;
    const v4d z4 = z2 * z2;
    // sin r = r (1 + z S(z)), cos r = 1 + z C(z), both by Estrin's scheme.
    const v4d s01 = -1.0 / 6.0 + z * (1.0 / 120.0);
    const v4d s23 = -1.0 / 5040.0 + z * (1.0 / 362880.0);
    const v4d s45 = -1.0 / 39916800.0 + z * (1.0 / 6227020800.0);
    const v4d ps = (s01 + z2 * s23) + z4 * (s45 + z2 * (-1.0 / 1307674368000.0));
    const v4d s = r + r * z * ps;
    const v4d c01 = -0.5 + z * (1.0 / 24.0);
    const v4d c23 = -1.0 / 720.0 + z * (1.0 / 40320.0);
    const v4d c45 = -1.0 / 3628800.0 + z * (1.0 / 479001600.0);
    const v4d c67 = -1.0 / 87178291200.0 + z * (1.0 / 20922789888000.0);
    const v4d pc = (c01 + z2 * c23) + z4 * (c45 + z2 * c67);
    const v4d c = 1.0 + z * pc;
    const v4l odd = (v4l)((ni & 1) != 0);
    const v4d v = odd ? c : s;
    const v4u neg = (ni & 2) << 62;  // quadrants 2 and 3 negate
    return (v4d)((v4u)v ^ neg);
}

// Float exp(x) for |x| < 80, to about one ulp: x = k ln2 + r, e^r by its Taylor series to r^7.
// VF is a float vector type of any width and VI the int32 vector of the same width; every lane is
// computed alone, so the widths give the same bits.
template <typename VF, typename VI>
QUORLE_LANES_INLINE VF exp_lanes(VF x) noexcept {
    constexpr float kInvLn2 = 1.44269504f;
    constexpr float kLn2Hi = 0.693359375f;  // few significant bits: k x kLn2Hi is exact
    constexpr float kLn2Lo = -2.12194440e-4f;
    constexpr float kShift = 12582912.0f;  // 1.5 x 2^23
    VF kf = x * kInvLn2 + kShift;
    const VI ki = (VI)kf;
    kf = kf - kShift;
    const VF r = (x - kf * kLn2Hi) - kf * kLn2Lo;
    const VF r2 = r * r;
    const VF q01 = 0.5f + r * (1.0f / 6.0f);
    const VF q23 = 1.0f / 24.0f + r * (1.0f / 120.0f);
    const VF q45 = 1.0f / 720.0f + r * (1.0f / 5040.0f);
    const VF p = (1.0f + r) + r2 * ((q01 + r2 * q23) + (r2 * r2) * q45);
    return (VF)((VI)p + (ki << 23));
}

// Float ln(u) for positive normal u, to about one ulp: u = 2^e m with m in [sqrt(1/2), sqrt(2)).
template <typename VF, typename VI>
QUORLE_LANES_INLINE VF log_lanes(VF u) noexcept {
    const VI bits = (VI)u;
    VI e = ((bits >> 23) & 0xff) - 127;
    VF m = (VF)((bits & 0x007fffff) | 0x3f800000);  // [1, 2)
    const VI big = m > 1.41421356f;
    m = big ? m * 0.5f : m;
    e = e - big;
    const VF s = (m - 1.0f) / (m + 1.0f);
    const VF z = s * s;
    const VF p = (1.0f + z * (1.0f / 3.0f)) + (z * z) * ((1.0f / 5.0f + z * (1.0f / 7.0f)) + (z * z) * (1.0f / 9.0f));
    return __builtin_convertvector(e, VF) * 0.693147181f + 2.0f * s * p;
}

QUORLE_LANES_INLINE v4f exp4(v4f x) noexcept { return exp_lanes<v4f, v4i>(x); }
QUORLE_LANES_INLINE v8f exp8(v8f x) noexcept { return exp_lanes<v8f, v8i>(x); }
QUORLE_LANES_INLINE v4f log4(v4f u) noexcept { return log_lanes<v4f, v4i>(u); }
QUORLE_LANES_INLINE v8f log8(v8f u) noexcept { return log_lanes<v8f, v8i>(u); }

// tanh(m) of float lanes, rounded to float: (1 - e) / (1 + e) with e = exp(-2|m|), and the series
// m - m^3/3 + 2 m^5/15 where |m| is small enough for the subtraction to lose bits.
QUORLE_LANES_INLINE v4f tanh4(v4f m) noexcept {
    const v4d a = abs4(to_double(m));
    const v4d t = -2.0 * a;
    const v4d e = exp_d(t > -80.0 ? t : splat_d(-80.0));
    const v4d big = (1.0 - e) / (1.0 + e);
    const v4d z = a * a;
    const v4d small = a + a * z * (-1.0 / 3.0 + z * (2.0 / 15.0 + z * (-17.0 / 315.0)));
    const v4d r = a < 0.01 ? small : big;
    return with_sign_of(to_float(r), m);
}

}  // namespace kestrune::effects::distortion::lanes

#pragma GCC diagnostic pop
