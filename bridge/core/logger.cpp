#include "bridge/core/logger.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "bridge/core/debugger_output.hpp"
#include "bridge/core/module_lifetime.hpp"
#include "bridge/params/value_text.hpp"

namespace bridge::core {

namespace {

const char* level_name(LogLevel level) {
    switch (level) {
        case LogLevel::Trace:
            return "TRACE";
        case LogLevel::Debug:
            return "DEBUG";
        case LogLevel::Info:
            return "INFO";
        case LogLevel::Warn:
            return "WARN";
        case LogLevel::Error:
            return "ERROR";
    }
    return "?";
}

// Appends lines to a file from a background thread so that callers never wait on the disk.
// Lines beyond the pending limit are dropped. While it runs, the library stays loaded (see
// module_lifetime.hpp), so on Windows the destructor runs only as the process ends.
class FileWriter {
public:
    explicit FileWriter(std::FILE* file) : file_(file), thread_([this] { run(); }) { keep_module_loaded(); }
    ~FileWriter() {
        if (process_is_exiting()) {
            // Windows has ended the writer already. Unless it ended inside the lock or a write
            // (then leave both alone), write what it left pending.
            if (!writing_.load(std::memory_order_acquire) && mutex_.try_lock()) {
                write(pending_);
                mutex_.unlock();
            }
            thread_.detach();
            return;
        }
        {
            std::lock_guard<std::mutex> g(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        thread_.join();
        std::fclose(file_);
    }
    void push(std::string line) {
        {
            std::lock_guard<std::mutex> g(mutex_);
            if (pending_.size() >= kMaxPendingLogLines) return;
            pending_.push_back(std::move(line));
        }
        wake_.notify_one();
    }

private:
    void run() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stop_ || !pending_.empty(); });
            std::deque<std::string> batch;
            batch.swap(pending_);
            const bool stopping = stop_;
            writing_.store(true, std::memory_order_release);
            lock.unlock();
            write(batch);
            writing_.store(false, std::memory_order_release);
            lock.lock();
            if (stopping && pending_.empty()) return;
        }
    }

    void write(const std::deque<std::string>& lines) {
        for (const auto& l : lines) std::fwrite(l.data(), 1, l.size(), file_);
        std::fflush(file_);
    }

    std::FILE* file_;
    std::atomic<bool> writing_{false};  // the writer is between taking a batch and writing it out
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::string> pending_;
    bool stop_ = false;
    std::thread thread_;
};

struct Logger {
    std::mutex mutex;
    LogLevel level = LogLevel::Info;
    LogCapture capture;
    std::unique_ptr<FileWriter> file;  // when set, the destination
    bool debugger = false;             // else the debugger's output, else standard error
};

Logger& logger() {
    // Destroyed when the library is unloaded or the process exits, which drains the file writer.
    static Logger l;
    return l;
}

std::once_flag g_init;

// Set in a module loaded by the plug-in library: that library's log, which takes every line.
std::atomic<LogForward> g_forward{nullptr};

}  // namespace

void init_logging() {
    std::call_once(g_init, [] {
        Logger& l = logger();
        if (const char* lv = std::getenv("QUORLE_LOG_LEVEL")) {
            const std::string_view v = lv;
            for (auto [name, level] : {std::pair{"trace", LogLevel::Trace},
                                       {"debug", LogLevel::Debug},
                                       {"info", LogLevel::Info},
                                       {"warn", LogLevel::Warn},
                                       {"error", LogLevel::Error}}) {
                if (bridge::params::iequals(v, name)) l.level = level;
            }
        }
        const char* dest = std::getenv("QUORLE_LOG");
        const std::string_view d = dest ? dest : "";
        l.debugger = d == "debugger" || (d.empty() && debugger_attached());
        if (!d.empty() && d != "stderr" && d != "debugger") {
            if (std::FILE* f = std::fopen(dest, "a")) {
                l.file = std::make_unique<FileWriter>(f);
            } else {
                std::fprintf(stderr, "[Quorle] could not open log file %s; logging to stderr\n", dest);
            }
        }
    });
}

void log(LogLevel level, std::string_view target, std::string_view message) {
    if (const LogForward forward = g_forward.load(std::memory_order_acquire)) {
        forward(level, target, message);
        return;
    }
    Logger& l = logger();
    if (level < l.level) return;
    std::string line;
    line.reserve(message.size() + target.size() + 16);
    line += level_name(level);
    line += ' ';
    line += target;
    line += ": ";
    line += message;
    line += '\n';
    std::lock_guard<std::mutex> g(l.mutex);
    if (l.capture) l.capture(level, target, message);
    if (l.file) {
        l.file->push(std::move(line));
    } else if (l.debugger) {
        write_debugger_output(line);
    } else {
        std::fwrite(line.data(), 1, line.size(), stderr);
    }
}

void set_log_capture(LogCapture capture) {
    std::lock_guard<std::mutex> g(logger().mutex);
    logger().capture = std::move(capture);
}

void set_log_forward(LogForward forward) noexcept { g_forward.store(forward, std::memory_order_release); }

void set_log_level(LogLevel level) { logger().level = level; }

}  // namespace bridge::core
