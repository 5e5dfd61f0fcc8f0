// Another program that holds the clipboard and never gives its text, for tests of how long a
// paste may wait: on X11 a client that owns the CLIPBOARD selection and never answers a request,
// on Windows a window of another thread that keeps the clipboard open.
#pragma once

#include <memory>

namespace quorle::test {

class SilentClipboardOwner {
public:
    // Holds the clipboard from here until destruction; ok() says whether it got it.
    SilentClipboardOwner();
    ~SilentClipboardOwner();
    SilentClipboardOwner(const SilentClipboardOwner&) = delete;
    SilentClipboardOwner& operator=(const SilentClipboardOwner&) = delete;
    bool ok() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace quorle::test
