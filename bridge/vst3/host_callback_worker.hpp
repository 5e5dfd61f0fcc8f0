// Runs a task on a background thread when woken, so that the audio thread can ask for a host
// notification (restartComponent) without calling the host itself.
//
// Why a worker and not the host's run loop: on Linux, VST3 offers its IRunLoop only through
// an open editor's IPlugFrame, and a headless instance must still report a latency change.
// wake() is wait-free and allocation-free (an atomic flag and a WakeSignal raise); the
// destructor stops and joins the thread, so the task never outlives its owner.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

#include "bridge/core/wake_signal.hpp"

namespace bridge::vst3 {

class HostCallbackWorker {
public:
    explicit HostCallbackWorker(std::function<void()> task);
    ~HostCallbackWorker();
    HostCallbackWorker(const HostCallbackWorker&) = delete;
    HostCallbackWorker& operator=(const HostCallbackWorker&) = delete;

    // Any thread, including the audio thread. Wakes coalesce until the task runs.
    void wake() noexcept;

private:
    void run();

    std::function<void()> task_;
    std::atomic<bool> pending_{false};
    std::atomic<bool> stop_{false};
    bridge::core::WakeSignal signal_;
    std::thread thread_;
};

}  // namespace bridge::vst3
