#pragma once
// A streaming 64-bit hash for cache and change keys: values are mixed in one after another
// (floats by their bit patterns, strings by their bytes). Not for anything adversarial.
#include <bit>
#include <cstdint>
#include <string_view>

namespace quorle::toolkit {

class Hasher {
public:
    Hasher& add(std::uint64_t v) {
        // splitmix64's finaliser over the running state and the value.
        std::uint64_t z = state_ + 0x9E3779B97F4A7C15ull + v;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        state_ = z ^ (z >> 31);
        return *this;
    }
    Hasher& add(float v) { return add(std::uint64_t(std::bit_cast<std::uint32_t>(v == 0.f ? 0.f : v))); }
    Hasher& add(bool v) { return add(std::uint64_t(v ? 1 : 2)); }
    Hasher& add(int v) { return add(std::uint64_t(std::int64_t(v))); }
    Hasher& add(std::string_view s) {
        // FNV-1a over the bytes, then mixed in with the length.
        std::uint64_t h = 0xCBF29CE484222325ull;
        for (unsigned char c : s) h = (h ^ c) * 0x100000001B3ull;
        return add(h).add(std::uint64_t(s.size()));
    }
    template <class... T>
    Hasher& all(const T&... v) {
        (add(v), ...);
        return *this;
    }
    std::uint64_t value() const { return state_; }

private:
    std::uint64_t state_ = 0;
};

}  // namespace quorle::toolkit
