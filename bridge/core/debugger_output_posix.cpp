#include <cstdio>

#include "bridge/core/debugger_output.hpp"

namespace bridge::core {

bool debugger_attached() noexcept { return false; }

void write_debugger_output(const std::string& line) noexcept { std::fwrite(line.data(), 1, line.size(), stderr); }

}  // namespace bridge::core
