/*
 * Routes X protocol errors by connection, using one process-wide handler and a list of registered
 * displays. The handler files an error under its display, where take_error later collects it.
 * Since Xlib runs handlers only as it reads replies, a caller needs a round trip such as XSync
 * first.
 */
#include "windowing/x11_error_trap.hpp"

#include <vector>

namespace quorle::windowing {

namespace {

struct Recorded {
    Display* display;
    int error;
    unsigned long resource;
};

// GUI thread only, like every caller.
std::vector<Recorded> g_displays;
int g_depth = 0;
XErrorHandler g_previous = nullptr;

int on_error(Display* display, XErrorEvent* event) {
    for (auto& r : g_displays) {
        if (r.display == display) {
            // An unread earlier error is overwritten.
            r.error = event->error_code;
            r.resource = event->resourceid;
            return 0;
        }
    }
    return g_previous ? g_previous(display, event) : 0;
}

}  // namespace

X11ErrorTrap::X11ErrorTrap() {
    // Only the outermost trap swaps handlers: a nested one would save on_error as its own
    // predecessor, which would then recurse endlessly.
    if (g_depth++ == 0) g_previous = XSetErrorHandler(on_error);
}

X11ErrorTrap::~X11ErrorTrap() {
    if (--g_depth == 0) {
        XSetErrorHandler(g_previous);
        g_previous = nullptr;
    }
}

void X11ErrorTrap::register_display(Display* display) { g_displays.push_back({display, 0, 0}); }

void X11ErrorTrap::unregister_display(Display* display) {
    std::erase_if(g_displays, [&](const Recorded& r) { return r.display == display; });
}

int X11ErrorTrap::take_error(Display* display, unsigned long* resource) {
    for (auto& r : g_displays) {
        if (r.display == display) {
            const int e = r.error;
            if (resource) *resource = r.resource;
            r.error = 0;
            return e;
        }
    }
    return 0;
}

}  // namespace quorle::windowing
