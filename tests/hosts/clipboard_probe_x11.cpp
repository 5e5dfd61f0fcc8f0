/*
 * Reads the clipboard on a worker thread while the calling thread keeps turning the loop, so
 * callbacks registered there can still answer the request.
 */
#include <chrono>
#include <future>

#include "hosts/clipboard_probe.hpp"
#include "hosts/x11_test_display.hpp"

namespace quorle::test {

std::optional<std::string> read_clipboard_as_other_program(TestRunLoop& loop, int timeout_ms) {
    auto read = std::async(std::launch::async, [timeout_ms] { return read_clipboard_as_other_client(timeout_ms); });
    while (read.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) loop.run_for(10);
    return read.get();
}

}  // namespace quorle::test
