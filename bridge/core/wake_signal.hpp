// A signal that one thread waits for and any thread, the audio thread included, raises without
// blocking or allocating. Raises made while the signal is already up count once, and a raise
// that lands while the waiter is waking may be absorbed by that wake-up: the waiter checks
// its own state after every wait.
//
// Linux: a std::binary_semaphore. Windows: an auto-reset event; MinGW's std::binary_semaphore
// waits through libstdc++'s generic atomic wait, which can miss a wake-up there and leave the
// waiter asleep for good.
#pragma once

#if !defined(_WIN32)
#include <atomic>
#include <semaphore>
#endif

namespace bridge::core {

class WakeSignal {
public:
    WakeSignal();
    ~WakeSignal();
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    // Any thread; never blocks.
    void raise() noexcept;
    // Blocks until the signal is up, and takes it down.
    void wait() noexcept;

private:
#if defined(_WIN32)
    void* event_;  // HANDLE
#else
    std::atomic<bool> up_{false};  // keeps the semaphore within its maximum of 1
    std::binary_semaphore semaphore_{0};
#endif
};

}  // namespace bridge::core
