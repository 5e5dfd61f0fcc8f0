#include "hosts/silent_clipboard_owner.hpp"

#include <windows.h>

#include <atomic>
#include <thread>

namespace quorle::test {

// The clipboard is opened by a window of another thread, as another program's would be, and
// stays open until the owner goes: every OpenClipboard of ours fails meanwhile.
struct SilentClipboardOwner::State {
    std::atomic<int> opened{-1};  // -1 not yet known, 0 failed, 1 open
    std::atomic<bool> release{false};
    std::thread thread;
};

SilentClipboardOwner::SilentClipboardOwner() : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.thread = std::thread([&s] {
        HWND w = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
        const bool open = w && OpenClipboard(w);
        s.opened = open ? 1 : 0;
        while (open && !s.release) Sleep(5);
        if (open) CloseClipboard();
        if (w) DestroyWindow(w);
    });
    while (s.opened < 0) Sleep(1);
}

SilentClipboardOwner::~SilentClipboardOwner() {
    state_->release = true;
    state_->thread.join();
}

bool SilentClipboardOwner::ok() const { return state_->opened == 1; }

}  // namespace quorle::test
