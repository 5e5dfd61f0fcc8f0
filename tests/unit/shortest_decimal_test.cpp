// The fewest-digit floats of a run, found by decimal arithmetic, against writing every float
// of the run out: runs of 2 to 33 consecutive floats at every magnitude a parameter takes and
// beyond, of both signs, many of them around short decimals (where the answer is one float among
// many) and around powers of ten and of two (where the arithmetic must step aside).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "bridge/params/shortest_decimal.hpp"

namespace {

using bridge::params::fewest_digit_floats;
using bridge::params::significant_digits;

std::vector<float> shortest_decimal_run(float first, int length) {
    std::vector<float> run{first};
    while (static_cast<int>(run.size()) < length)
        run.push_back(std::nextafter(run.back(), std::numeric_limits<float>::infinity()));
    return run;
}

}  // namespace

TEST(ShortestDecimal, FewestDigitFloatsAgreeWithWritingEachOneOut) {
    std::mt19937 rng(20261218);
    std::uniform_real_distribution<double> magnitude(-12.0, 9.0);
    std::uniform_int_distribution<int> length(2, 33);
    std::uniform_int_distribution<int> back(0, 32);
    const float landmarks[] = {0.1f, 0.5f, 1.0f, 2.0f, 10.0f, 20.0f, 440.0f, 1000.0f, 1024.0f, 20000.0f, 1e-3f, 3e-5f};
    int sure = 0, runs = 0;
    for (int i = 0; i < 60000; ++i) {
        float first = static_cast<float>(std::pow(10.0, magnitude(rng)));
        if (i % 2 == 0) {
            // Just below a short decimal, a power of ten or a power of two.
            first = landmarks[static_cast<std::size_t>(i / 2) % std::size(landmarks)];
            for (int b = back(rng); b > 0; --b) first = std::nextafter(first, 0.0f);
        }
        const auto run = shortest_decimal_run(i % 3 == 0 ? -first : first, length(rng));
        const float lo = std::min(run.front(), run.back());
        const float hi = std::max(run.front(), run.back());
        ++runs;
        const auto fewest = fewest_digit_floats(lo, hi);
        if (!fewest) continue;
        ++sure;
        int digits = 99;
        for (float v : run) digits = std::min(digits, significant_digits(v));
        std::vector<float> expected;
        for (float v : run) {
            if (significant_digits(v) == digits) expected.push_back(v);
        }
        std::sort(expected.begin(), expected.end());
        const std::vector<float> got(fewest->values.begin(), fewest->values.begin() + fewest->count);
        ASSERT_EQ(got, expected) << "run from " << lo << " to " << hi;
    }
    // Most runs are answered (runs across a power of ten are left to the caller), so the
    // comparison above is not empty.
    EXPECT_GT(sure, runs / 2);
}

TEST(ShortestDecimal, RunsItCannotAnswerAreLeftToTheCaller) {
    const float zero_crossing[] = {-1e-30f, 1e-30f};
    EXPECT_FALSE(fewest_digit_floats(zero_crossing[0], zero_crossing[1]));
    EXPECT_FALSE(fewest_digit_floats(0.0f, 1e-30f));
    EXPECT_FALSE(fewest_digit_floats(2.0f, 1.0f));
    EXPECT_FALSE(fewest_digit_floats(1.0f, std::numeric_limits<float>::infinity()));
    EXPECT_FALSE(fewest_digit_floats(std::numeric_limits<float>::quiet_NaN(), 1.0f));
}
