// The run loop's wait: up to `timeout_ms` for any of `fds` to become readable (or to fail).
// Windows hosts have no descriptors to watch (there is no posix-fd-support there): the wait
// dispatches the thread's window messages instead, as a host's message loop does.
#pragma once

#include <vector>

namespace quorle::test {

// The descriptors that are ready, in the order given; empty when the time ran out.
std::vector<int> wait_readable(const std::vector<int>& fds, int timeout_ms);

}  // namespace quorle::test
