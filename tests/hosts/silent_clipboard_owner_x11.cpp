/*
 * Takes the CLIPBOARD selection on an X connection of its own and leaves requests unanswered, so a
 * program that asks for the text waits until it gives up.
 */
#include "hosts/silent_clipboard_owner.hpp"

#include <X11/Xlib.h>

namespace quorle::test {

struct SilentClipboardOwner::State {
    Display* display = nullptr;
    ::Window window = 0;
};

SilentClipboardOwner::SilentClipboardOwner() : state_(std::make_unique<State>()) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return;
    state_->display = d;
    state_->window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
    XSetSelectionOwner(d, clipboard, state_->window, CurrentTime);
    // Sends the queued requests and waits until the server has handled them.
    XSync(d, False);
    // Owning the selection is all; the requests that arrive are never read.
    if (XGetSelectionOwner(d, clipboard) != state_->window) state_->window = 0;
}

SilentClipboardOwner::~SilentClipboardOwner() {
    if (!state_->display) return;
    // A window that failed to get the selection has its id cleared and goes with the connection.
    if (state_->window) XDestroyWindow(state_->display, state_->window);
    XCloseDisplay(state_->display);
}

bool SilentClipboardOwner::ok() const { return state_->display && state_->window; }

}  // namespace quorle::test
