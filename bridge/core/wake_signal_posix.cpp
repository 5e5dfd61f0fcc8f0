#include "bridge/core/wake_signal.hpp"

namespace bridge::core {

WakeSignal::WakeSignal() = default;
WakeSignal::~WakeSignal() = default;

void WakeSignal::raise() noexcept {
    if (!up_.exchange(true, std::memory_order_acq_rel)) semaphore_.release();
}

void WakeSignal::wait() noexcept {
    semaphore_.acquire();
    // An exchange, not a store: it synchronises with a raise that found the signal still up, so
    // the state that raiser published before raising is visible to the waiter's checks.
    up_.exchange(false, std::memory_order_acq_rel);
}

}  // namespace bridge::core
