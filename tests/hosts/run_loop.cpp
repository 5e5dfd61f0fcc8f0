/*
 * Drives timers and descriptors from the caller's thread through one step, pass(): wait for a
 * descriptor, the nearest timer or the deadline, run the callbacks of readable descriptors, then
 * the timers that are due. The run_ methods repeat that step under different stopping rules, while
 * turn_now() skips both the wait and the due check. Callbacks may change either map, so a step
 * works from copied descriptors and ids and looks each one up again before calling it.
 */
#include "hosts/run_loop.hpp"

#include <algorithm>
#include <vector>

#include "hosts/wait_readable.hpp"

namespace quorle::test {

std::uint32_t TestRunLoop::add_timer(std::uint32_t period_ms, TimerCallback callback) {
    const std::uint32_t id = next_id_++;
    // A period of 0 is stored as 1 ms, but the first call is then due at once.
    timers_[id] = {std::max<std::uint32_t>(period_ms, 1), Clock::now() + std::chrono::milliseconds(period_ms),
                   std::move(callback)};
    return id;
}

bool TestRunLoop::remove_timer(std::uint32_t id) { return timers_.erase(id) != 0; }

bool TestRunLoop::add_fd(int fd, Callback callback) {
    // A second registration of the same descriptor is refused; it does not replace the first
    // callback.
    if (fd < 0 || fds_.count(fd)) return false;
    fds_[fd] = std::move(callback);
    return true;
}

bool TestRunLoop::remove_fd(int fd) { return fds_.erase(fd) != 0; }

std::uint32_t TestRunLoop::timer_period(std::uint32_t id) const {
    const auto it = timers_.find(id);
    return it == timers_.end() ? 0 : it->second.period_ms;
}

bool TestRunLoop::pass(Clock::time_point deadline) {
    // With the deadline 10 ms away and a timer due in 3.2 ms, the wait is 4 ms; an overdue timer
    // makes it 0.
    auto wake = deadline;
    for (const auto& [id, t] : timers_) wake = std::min(wake, t.due);
    std::vector<int> watched;
    for (const auto& [fd, cb] : fds_) watched.push_back(fd);
    // Rounded up: a wait rounded down to 0 ms would spin on the descriptors until the timer is
    // due, and that spinning would count as the editor's own load in measurements.
    const auto wait = std::max<long long>(0, std::chrono::ceil<std::chrono::milliseconds>(wake - Clock::now()).count());
    const std::vector<int> readable = wait_readable(watched, static_cast<int>(wait));
    for (const int fd : readable) {
        const auto it = fds_.find(fd);
        if (it != fds_.end()) {
            auto cb = it->second;  // the callback may unregister itself
            cb();
        }
    }
    const auto now = Clock::now();
    std::vector<std::uint32_t> due;
    for (const auto& [id, t] : timers_) {
        if (t.due <= now) due.push_back(id);
    }
    for (const auto id : due) {
        const auto it = timers_.find(id);
        if (it == timers_.end()) continue;
        // Counted from now, not from the old due time: a 16 ms timer that is 50 ms late runs once
        // and is next due 16 ms on, without a burst to catch up. Set before the call, because the
        // callback may erase this entry.
        it->second.due = now + std::chrono::milliseconds(it->second.period_ms);
        run_timer(id);
    }
    return !readable.empty();
}

void TestRunLoop::run_timer(std::uint32_t id) {
    const auto it = timers_.find(id);
    if (it == timers_.end()) return;
    auto cb = it->second.callback;  // the callback may unregister its timer
    if (!timer_observer_) {
        cb(id);
        return;
    }
    const auto start = Clock::now();
    cb(id);
    timer_observer_(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
}

void TestRunLoop::turn_now() {
    std::vector<int> watched;
    for (const auto& [fd, cb] : fds_) watched.push_back(fd);
    for (const int fd : wait_readable(watched, 0)) {
        const auto it = fds_.find(fd);
        if (it != fds_.end()) {
            auto cb = it->second;
            cb();
        }
    }
    std::vector<std::uint32_t> ids;
    for (const auto& [id, t] : timers_) ids.push_back(id);
    const auto now = Clock::now();
    for (const auto id : ids) {
        const auto it = timers_.find(id);
        if (it == timers_.end()) continue;
        it->second.due = now + std::chrono::milliseconds(it->second.period_ms);
        run_timer(id);
    }
}

void TestRunLoop::run_for(int ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < deadline) pass(deadline);
}

bool TestRunLoop::run_until(const std::function<bool()>& done, int ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    // Asked before the first pass, so a condition that already holds runs no callbacks.
    if (done()) return true;
    while (Clock::now() < deadline) {
        // Waits at most 5 ms at a time, so a condition that changes without waking the loop is
        // still noticed soon.
        pass(std::min(deadline, Clock::now() + std::chrono::milliseconds(5)));
        if (done()) return true;
    }
    return done();
}

bool TestRunLoop::run_until_idle(int ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < deadline)
        if (!pass(std::min(deadline, Clock::now() + std::chrono::milliseconds(5)))) return true;
    return false;
}

}  // namespace quorle::test
