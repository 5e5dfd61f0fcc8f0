// The bridge's logger. One environment variable, QUORLE_LOG, picks the destination:
// "stderr", "debugger" (OutputDebugStringA on Windows, standard error on Linux) or a file path
// (appended to by a background writer that keeps at most 128,000 pending lines and drops the
// rest). Unset, it writes to the debugger's output while a debugger is attached, else to
// standard error. QUORLE_LOG_LEVEL ("trace", "debug", "info", "warn", "error") sets the most
// detailed level passed; "info" unless set.
//
// The audio thread never logs.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace bridge::core {

enum class LogLevel : std::uint8_t { Trace, Debug, Info, Warn, Error };

// One-time process set-up (reads the environment). Repeated calls do nothing.
// No process-wide terminate handler is installed: hosts unload plug-in libraries while they run
// on, and a handler left pointing into an unloaded library would crash the host later. Every
// entry point catches and logs instead.
void init_logging();

void log(LogLevel level, std::string_view target, std::string_view message);

// Tests: every event that passes the level goes to `capture` as well. Pass nullptr to stop.
using LogCapture = std::function<void(LogLevel, std::string_view target, std::string_view message)>;
void set_log_capture(LogCapture capture);
void set_log_level(LogLevel level);

// In a module the plug-in library loads (the editor on Linux), which has its own copy of this
// logger: every event goes to `forward` (the library's `log`), which applies its own level and
// destination. Pass nullptr to log here again.
using LogForward = void (*)(LogLevel level, std::string_view target, std::string_view message);
void set_log_forward(LogForward forward) noexcept;

inline constexpr std::size_t kMaxPendingLogLines = 128000;

}  // namespace bridge::core
