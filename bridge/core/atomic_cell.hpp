// A small value shared between threads and always read and written whole: a reader never sees
// a mix of two stores. The value lives in word-sized atomics behind a sequence counter; readers
// retry while a store is under way, and a writer waits only for another writer. Stores are
// rare and short (editor sizes, scales); not meant for the audio thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace bridge::core {

template <class T>
class AtomicCell {
    static_assert(std::is_trivially_copyable_v<T>, "an atomic cell copies its value bytewise");

public:
    explicit AtomicCell(const T& value = T{}) noexcept { write(value); }
    AtomicCell(const AtomicCell&) = delete;
    AtomicCell& operator=(const AtomicCell&) = delete;

    T load() const noexcept {
        for (;;) {
            const std::uint32_t before = sequence_.load(std::memory_order_acquire);
            if (before & 1u) continue;  // a store is under way
            Words copy;
            for (std::size_t i = 0; i < kWords; ++i) copy[i] = words_[i].load(std::memory_order_relaxed);
            std::atomic_thread_fence(std::memory_order_acquire);
            if (sequence_.load(std::memory_order_relaxed) == before) return from_words(copy);
        }
    }

    void store(const T& value) noexcept {
        const std::uint32_t s = begin_store();
        write(value);
        sequence_.store(s + 2u, std::memory_order_release);
    }

    // Reads, changes and stores the value as one step (no other store in between).
    template <class F>
    void update(F&& change) {
        const std::uint32_t s = begin_store();
        Words copy;
        for (std::size_t i = 0; i < kWords; ++i) copy[i] = words_[i].load(std::memory_order_relaxed);
        T value = from_words(copy);
        change(value);
        write(value);
        sequence_.store(s + 2u, std::memory_order_release);
    }

private:
    static constexpr std::size_t kWords = (sizeof(T) + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t);
    using Words = std::array<std::uint64_t, kWords>;

    // Makes the sequence odd (ours); returns the even value it had.
    std::uint32_t begin_store() noexcept {
        for (;;) {
            std::uint32_t s = sequence_.load(std::memory_order_relaxed);
            if (!(s & 1u) &&
                sequence_.compare_exchange_weak(s, s + 1u, std::memory_order_acquire, std::memory_order_relaxed)) {
                // The odd sequence is visible before any word of the new value.
                std::atomic_thread_fence(std::memory_order_release);
                return s;
            }
        }
    }

    void write(const T& value) noexcept {
        Words copy{};
        std::memcpy(copy.data(), &value, sizeof(T));
        for (std::size_t i = 0; i < kWords; ++i) words_[i].store(copy[i], std::memory_order_relaxed);
    }

    static T from_words(const Words& copy) noexcept {
        T value;
        // Trivially copyable (checked above), so a bytewise copy is a whole value.
        std::memcpy(static_cast<void*>(&value), copy.data(), sizeof(T));
        return value;
    }

    std::atomic<std::uint32_t> sequence_{0};
    std::array<std::atomic<std::uint64_t>, kWords> words_{};
};

}  // namespace bridge::core
