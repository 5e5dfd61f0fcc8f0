#include "bridge/vst3/host_callback_worker.hpp"

#include "bridge/core/logger.hpp"

namespace bridge::vst3 {

HostCallbackWorker::HostCallbackWorker(std::function<void()> task) : task_(std::move(task)) {
    thread_ = std::thread([this] { run(); });
}

HostCallbackWorker::~HostCallbackWorker() {
    stop_.store(true, std::memory_order_release);
    signal_.raise();
    if (thread_.joinable()) thread_.join();
}

void HostCallbackWorker::wake() noexcept {
    pending_.store(true, std::memory_order_release);
    signal_.raise();
}

void HostCallbackWorker::run() {
    for (;;) {
        signal_.wait();
        if (stop_.load(std::memory_order_acquire)) return;
        if (!pending_.exchange(false, std::memory_order_acq_rel)) continue;
        try {
            task_();
        } catch (...) {
            bridge::core::log(bridge::core::LogLevel::Error, "bridge::vst3", "host notification failed");
        }
    }
}

}  // namespace bridge::vst3
