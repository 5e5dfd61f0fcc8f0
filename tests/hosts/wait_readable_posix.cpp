/*
 * Builds the ready list from a single poll call; a timeout or a failed poll gives an empty list.
 */
#include <poll.h>

#include "hosts/wait_readable.hpp"

namespace quorle::test {

std::vector<int> wait_readable(const std::vector<int>& fds, int timeout_ms) {
    std::vector<pollfd> polled;
    for (const int fd : fds) polled.push_back({fd, POLLIN, 0});
    std::vector<int> ready;
    if (::poll(polled.data(), polled.size(), timeout_ms) > 0) {
        for (const auto& p : polled) {
            // POLLERR and POLLHUP are reported though only POLLIN was requested.
            if (p.revents & (POLLIN | POLLERR | POLLHUP)) ready.push_back(p.fd);
        }
    }
    return ready;
}

}  // namespace quorle::test
