// A loaded state on its way from the main thread to the audio thread. While the plug-in is
// active the main thread never stores a state's values itself: it posts the checked state here
// and the audio thread stores it at the start of its next block. So a block never waits for a
// load and never sees half of one, and the smoothers (audio-thread state) are reset only by the
// thread that steps them. Until the state is stored, the main thread answers from it.
//
// Stages: Empty -> Posted (main) -> Applying -> Applied (audio) -> Empty (main, which frees it).
// The main and GUI threads hold a posted state (Held) to read, change or replace it; the audio
// thread then leaves it for a later block. The audio thread never waits; the others wait only
// while the audio thread stores a state or another of them holds it, which is bounded work.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "bridge/core/saved_state.hpp"

namespace bridge::core {

class StateHandoff {
public:
    // Main thread: replaces any state not yet stored.
    void post(ParsedState state);
    // Main thread: calls `read` with the state posted and not yet stored; false when there is none.
    template <typename F>
    bool with_pending(F&& read) {
        if (!hold()) return false;
        read(static_cast<const ParsedState&>(state_));
        stage_.store(Stage::Posted, std::memory_order_release);
        return true;
    }
    // Main thread: takes back a state not yet stored, when the audio thread cannot run (the
    // plug-in is being deactivated).
    std::optional<ParsedState> take_back();
    // Main or GUI thread: runs `write` (a new value of parameter `index`) so that a state posted
    // before it cannot overwrite it: the posted state drops the parameter.
    template <typename F>
    void write_over(std::size_t index, F&& write) {
        if (!hold()) {
            write();
            return;
        }
        write();
        forget(index);
        stage_.store(Stage::Posted, std::memory_order_release);
    }

    // Audio thread: stores a posted state through `apply` (which must not allocate, block or
    // throw); false when there is none or the main thread holds it. Wait-free.
    template <typename F>
    bool apply(F&& apply) noexcept {
        Stage expected = Stage::Posted;
        if (stage_.load(std::memory_order_relaxed) != expected) return false;
        if (!stage_.compare_exchange_strong(expected, Stage::Applying, std::memory_order_acquire,
                                            std::memory_order_relaxed)) {
            return false;
        }
        apply(static_cast<const ParsedState&>(state_));
        stage_.store(Stage::Applied, std::memory_order_release);
        return true;
    }

private:
    enum class Stage : std::uint8_t { Empty, Posted, Held, Applying, Applied };

    // Main or GUI thread: true (and Held) when a state is posted, after waiting out its storing
    // or another thread's hold; false when none is (a stored one is released then).
    bool hold();
    // The same, but returns Held in every case: true when that holds a posted state.
    bool hold_any();
    void forget(std::size_t index) noexcept;

    std::atomic<Stage> stage_{Stage::Empty};
    // Written and read by the main or GUI thread only while it holds it; read by the audio
    // thread only while Applying.
    ParsedState state_;
};

}  // namespace bridge::core
