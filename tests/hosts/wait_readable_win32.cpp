#include <windows.h>

#include <chrono>

#include "hosts/wait_readable.hpp"

namespace quorle::test {

// A Windows host's GUI thread waits in its message loop: the editor's window timer and input
// arrive as messages on this thread, so the wait dispatches them until the time is up.
std::vector<int> wait_readable(const std::vector<int>& /*fds*/, int timeout_ms) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms > 0 ? timeout_ms : 0);
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return {};
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(left), QS_ALLINPUT);
    }
}

}  // namespace quorle::test
