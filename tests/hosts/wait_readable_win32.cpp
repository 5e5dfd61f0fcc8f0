#include <windows.h>

#include "hosts/wait_readable.hpp"

namespace quorle::test {

std::vector<int> wait_readable(const std::vector<int>& /*fds*/, int timeout_ms) {
    if (timeout_ms > 0) Sleep(static_cast<DWORD>(timeout_ms));
    return {};
}

}  // namespace quorle::test
