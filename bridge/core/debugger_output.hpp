// The debugger's output channel, one of the logger's destinations. On Windows it is
// OutputDebugStringA, seen by an attached debugger (or a viewer such as DebugView). Linux has
// no such channel: no debugger counts as attached and its lines go to standard error.
#pragma once

#include <string>

namespace bridge::core {

bool debugger_attached() noexcept;
// One complete line, newline included.
void write_debugger_output(const std::string& line) noexcept;

}  // namespace bridge::core
