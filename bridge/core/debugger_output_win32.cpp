#include <windows.h>

#include "bridge/core/debugger_output.hpp"

namespace bridge::core {

bool debugger_attached() noexcept { return IsDebuggerPresent() != FALSE; }

void write_debugger_output(const std::string& line) noexcept { OutputDebugStringA(line.c_str()); }

}  // namespace bridge::core
