/*
 * Passes one parsed state between threads by moving a single atomic stage. Each function here that
 * changes the stage first wins Held in `hold_any`, then touches `state_`, then publishes Posted or
 * Empty with a release store, so that the next owner's acquire sees the finished state. A holder
 * must store a new stage, or the other callers keep yielding.
 */
#include "bridge/core/state_handoff.hpp"

#include <algorithm>
#include <thread>
#include <utility>

namespace bridge::core {

bool StateHandoff::hold_any() {
    for (;;) {
        Stage stage = stage_.load(std::memory_order_acquire);
        switch (stage) {
            case Stage::Posted:
                if (stage_.compare_exchange_weak(stage, Stage::Held, std::memory_order_acquire)) return true;
                break;
            case Stage::Empty:
                if (stage_.compare_exchange_weak(stage, Stage::Held, std::memory_order_acquire)) return false;
                break;
            case Stage::Applied:
                if (stage_.compare_exchange_weak(stage, Stage::Held, std::memory_order_acquire)) {
                    // The audio thread only marks the state Applied, so its memory is freed here
                    // and not inside a block.
                    state_ = {};
                    return false;
                }
                break;
            case Stage::Applying:
            case Stage::Held:
                // The audio thread stores the state (a bounded loop of stores), or another
                // thread reads or changes it.
                std::this_thread::yield();
                break;
        }
    }
}

bool StateHandoff::hold() {
    if (hold_any()) return true;
    // `hold_any` leaves Held even when nothing was posted; without this store the next caller
    // would wait forever.
    stage_.store(Stage::Empty, std::memory_order_release);
    return false;
}

void StateHandoff::post(ParsedState state) {
    hold_any();
    state_ = std::move(state);
    stage_.store(Stage::Posted, std::memory_order_release);
}

std::optional<ParsedState> StateHandoff::take_back() {
    std::optional<ParsedState> out;
    if (hold_any()) {
        out = std::move(state_);
        state_ = {};
    }
    stage_.store(Stage::Empty, std::memory_order_release);
    return out;
}

// Call only while the stage is Held, as this edits `state_` in place.
void StateHandoff::forget(std::size_t index) noexcept {
    auto& values = state_.values;
    values.erase(std::remove_if(values.begin(), values.end(), [&](const auto& v) { return v.first == index; }),
                 values.end());
}

}  // namespace bridge::core
