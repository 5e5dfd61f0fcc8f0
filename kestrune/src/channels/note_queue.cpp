/*
 * Appends notes under the mutex and unpacks the held mask without taking it.
 */
#include "kestrune/src/channels/note_queue.hpp"

namespace kestrune::channels {

void push_queued_note(NoteQueue& queue, QueuedNote note) {
    std::lock_guard<std::mutex> guard(queue.lock);
    queue.list.push_back(note);
}

std::array<bool, 128> held_note_snapshot(const NoteQueue& queue) noexcept {
    std::array<bool, 128> out{};
    // Two separate loads, so the halves may differ in time; note 70 is word 1, bit 6.
    const std::uint64_t w[2] = {queue.held.word(0), queue.held.word(1)};
    for (int n = 0; n < 128; ++n) out[static_cast<std::size_t>(n)] = ((w[n >> 6] >> (n & 63)) & 1u) != 0;
    return out;
}

}  // namespace kestrune::channels
