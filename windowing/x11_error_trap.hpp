// Keeps X protocol errors on our own connections from reaching Xlib's default handler, which
// ends the process: a host may destroy its window (and with it ours) before closing the
// editor. While a trap is alive, errors on a registered display are recorded on it; errors on
// any other display (the host's) go to the handler that was installed before.
//
// GUI thread only. The handler is process-wide in Xlib, so it is installed only for the
// duration of our own calls, which is also when Xlib reads our connection.
#pragma once

#include <X11/Xlib.h>

namespace quorle::windowing {

class X11ErrorTrap {
public:
    X11ErrorTrap();
    ~X11ErrorTrap();
    X11ErrorTrap(const X11ErrorTrap&) = delete;
    X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;

    // Displays whose errors are ours; each records the last error code and failing resource.
    static void register_display(Display* display);
    static void unregister_display(Display* display);
    // The last error seen on `display` since the previous call (0 = none), and its resource.
    static int take_error(Display* display, unsigned long* resource = nullptr);
};

}  // namespace quorle::windowing
