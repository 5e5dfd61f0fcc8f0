#include "bridge/vst3/host_callback_worker.hpp"

#include "bridge/core/logger.hpp"

namespace bridge::vst3 {

HostCallbackWorker::HostCallbackWorker(std::function<void()> task) : task_(std::move(task)) {
    thread_ = std::thread([this] { run(); });
}

HostCallbackWorker::~HostCallbackWorker() {
    stop_.store(true, std::memory_order_release);
    signal_.release();
    if (thread_.joinable()) thread_.join();
}

void HostCallbackWorker::wake() noexcept {
    // Only the first wake of a round releases, which keeps the binary semaphore within its max.
    if (!pending_.exchange(true, std::memory_order_acq_rel)) signal_.release();
}

void HostCallbackWorker::run() {
    for (;;) {
        signal_.acquire();
        if (stop_.load(std::memory_order_acquire)) return;
        pending_.store(false, std::memory_order_release);
        try {
            task_();
        } catch (...) {
            bridge::core::log(bridge::core::LogLevel::Error, "bridge::vst3", "host notification failed");
        }
    }
}

}  // namespace bridge::vst3
