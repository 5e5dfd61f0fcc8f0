// The host side of an editor's run loop, as a DAW's GUI thread has it: periodic timers and
// readable-descriptor callbacks, run by the test for a given time. Single-threaded; callbacks
// may register or unregister timers and descriptors.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>

namespace quorle::test {

class TestRunLoop {
public:
    using Callback = std::function<void()>;
    using TimerCallback = std::function<void(std::uint32_t id)>;

    // Ids start at 1.
    std::uint32_t add_timer(std::uint32_t period_ms, TimerCallback callback);
    bool remove_timer(std::uint32_t id);
    bool add_fd(int fd, Callback callback);
    bool remove_fd(int fd);

    std::size_t timer_count() const { return timers_.size(); }
    std::size_t fd_count() const { return fds_.size(); }
    bool has_fd(int fd) const { return fds_.count(fd) != 0; }
    std::uint32_t timer_period(std::uint32_t id) const;

    // Runs timers and descriptor callbacks for `ms` milliseconds.
    void run_for(int ms);
    // Runs until `done` answers true (checked after each pass) or `ms` pass; the last answer.
    bool run_until(const std::function<bool()>& done, int ms);
    // Runs until a pass finds none of the descriptors readable (everything sent to them so far
    // has been read: after an XSync on another connection, every event the server has for the
    // editor), or `ms` pass; whether it got there.
    bool run_until_idle(int ms);
    // One turn without waiting: the callbacks of readable descriptors, then every timer at once,
    // due or not (a benchmark's fixed number of frames).
    void turn_now();
    // Called with each timer callback's wall-clock duration (a benchmark's worst frame).
    void observe_timers(std::function<void(double ms)> observer) { timer_observer_ = std::move(observer); }

private:
    using Clock = std::chrono::steady_clock;
    struct Timer {
        std::uint32_t period_ms;
        Clock::time_point due;
        TimerCallback callback;
    };
    // Whether a descriptor was readable.
    bool pass(Clock::time_point deadline);
    void run_timer(std::uint32_t id);

    std::map<std::uint32_t, Timer> timers_;
    std::map<int, Callback> fds_;
    std::uint32_t next_id_ = 1;
    std::function<void(double ms)> timer_observer_;
};

}  // namespace quorle::test
