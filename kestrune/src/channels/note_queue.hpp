// The editor-to-audio note inbox and the held-note mask.
//
// The editor pushes notes under the queue's mutex (it may wait and may grow the list); the
// audio thread only ever tries the mutex once per block and never waits. The held-note mask
// lives outside the mutex: the audio thread flips single bits with atomic OR / AND and the
// editor reads the two words without locking.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace kestrune::channels {

struct QueuedNote {
    enum Kind : std::uint8_t { NoteOn = 0, NoteOff = 1 };
    std::uint8_t kind = NoteOn;
    std::uint8_t key = 0;
    float velocity = 0.0f;  // 0 for a note-off
};

// 128 bits, one per MIDI note.
class HeldNoteMask {
public:
    void set(std::uint8_t note) noexcept {
        if (note < 128) words_[note >> 6].fetch_or(bit(note), std::memory_order_relaxed);
    }
    void clear(std::uint8_t note) noexcept {
        if (note < 128) words_[note >> 6].fetch_and(~bit(note), std::memory_order_relaxed);
    }
    bool test(std::uint8_t note) const noexcept {
        return note < 128 && (words_[note >> 6].load(std::memory_order_relaxed) & bit(note)) != 0;
    }
    std::uint64_t word(int i) const noexcept { return words_[i & 1].load(std::memory_order_relaxed); }

private:
    static std::uint64_t bit(std::uint8_t note) noexcept { return std::uint64_t{1} << (note & 63); }
    std::array<std::atomic<std::uint64_t>, 2> words_{};
};

struct NoteQueue {
    static constexpr std::size_t kInitialCapacity = 64;

    NoteQueue() { list.reserve(kInitialCapacity); }
    NoteQueue(const NoteQueue&) = delete;
    NoteQueue& operator=(const NoteQueue&) = delete;

    std::mutex lock;               // guards `list` only
    std::vector<QueuedNote> list;  // oldest first
    HeldNoteMask held;
};

using NoteQueueHandle = std::shared_ptr<NoteQueue>;

// Editor: waits for the lock and appends.
void push_queued_note(NoteQueue& queue, QueuedNote note);
// Editor: entry n = whether note n holds a route.
std::array<bool, 128> held_note_snapshot(const NoteQueue& queue) noexcept;

// Audio thread: tries the lock once; when it is free, hands every queued note to `play` in
// order and empties the list without freeing its storage. Returns false when the lock was busy.
template <typename Play>
bool drain_note_queue(NoteQueue& queue, Play&& play) noexcept {
    std::unique_lock<std::mutex> guard(queue.lock, std::try_to_lock);
    if (!guard.owns_lock()) return false;
    for (const QueuedNote& n : queue.list) play(n);
    queue.list.clear();
    return true;
}

}  // namespace kestrune::channels
