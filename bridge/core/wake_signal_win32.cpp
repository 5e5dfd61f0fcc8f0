#include <windows.h>

#include "bridge/core/wake_signal.hpp"

namespace bridge::core {

WakeSignal::WakeSignal() : event_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

WakeSignal::~WakeSignal() {
    if (event_) CloseHandle(static_cast<HANDLE>(event_));
}

void WakeSignal::raise() noexcept {
    if (event_) SetEvent(static_cast<HANDLE>(event_));
}

void WakeSignal::wait() noexcept {
    // Without an event (creation failed) there is nothing to wait on; the caller rechecks its
    // own state, so returning at once is safe.
    if (event_) WaitForSingleObject(static_cast<HANDLE>(event_), INFINITE);
}

}  // namespace bridge::core
