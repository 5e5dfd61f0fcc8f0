/*
 * Spawns a virtual X server for window tests and plays both the host's frame and a second X client
 * against it. The pieces meet in the DISPLAY variable: starting the server sets it, and the parent
 * window, the clipboard reader and the xdotool child process all find their display through it, so
 * the server has to be up before they are used. Window requests are followed by XSync, so the
 * server has carried them out before a test looks at the result. Probes of windows that may be
 * gone swap Xlib's process-wide error handler for the length of the request.
 */
#include "hosts/x11_test_display.hpp"
#include <chrono>
#include <optional>

#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

extern char** environ;

namespace quorle::test {

namespace {

// Walks PATH by hand, taking an empty entry as the current directory: "/a::/b" tries /a, then ".",
// then /b. The first executable match wins.
std::optional<std::string> find_program(const char* name) {
    const char* path = std::getenv("PATH");
    std::string all = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= all.size()) {
        const auto end = all.find(':', start);
        const auto dir = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const auto candidate = std::filesystem::path(dir.empty() ? "." : dir) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return std::nullopt;
}

}  // namespace

// The server reports its display number through a pipe, so nothing has to guess a free number or
// poll for readiness. DISPLAY changes only once that number has arrived; a failed start leaves it
// as it was.
std::unique_ptr<XvfbServer> XvfbServer::start(std::string* why) {
    const auto xvfb = find_program("Xvfb");
    if (!xvfb) {
        if (why) *why = "Xvfb is not installed (apt-get install xvfb)";
        return nullptr;
    }
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
        if (why) *why = "pipe failed";
        return nullptr;
    }
    // The write end must survive exec in the child; the read end stays ours.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 3);
    const int devnull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    posix_spawn_file_actions_adddup2(&actions, devnull, 1);
    posix_spawn_file_actions_adddup2(&actions, devnull, 2);
    // The 3 after -displayfd is the descriptor the pipe's write end was duplicated onto above; the
    // two must change together.
    std::vector<std::string> args{*xvfb, "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                                  // No reset when the last client leaves: the next test connects at once.
                                  "-noreset"};
    std::vector<char*> argv;
    // These pointers reach into the strings of `args`, which must stay alive and unmodified until
    // posix_spawn returns.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, xvfb->c_str(), &actions, nullptr, argv.data(), environ);
    // Our copy of the write end is closed as well: while it stayed open, a server that died early
    // would never give end of file on the read end.
    posix_spawn_file_actions_destroy(&actions);
    ::close(devnull);
    ::close(pipe_fds[1]);
    if (rc != 0) {
        ::close(pipe_fds[0]);
        if (why) *why = "Xvfb did not start";
        return nullptr;
    }
    // From here the object owns the process, so each later return stops it through the destructor.
    std::unique_ptr<XvfbServer> server(new XvfbServer);
    server->pid_ = pid;
    // Xvfb writes its display number once it accepts connections.
    std::string number;
    pollfd p{pipe_fds[0], POLLIN, 0};
    // The ten seconds apply to each wait for a byte, not to the whole number. A newline, end of
    // file or a read error ends the loop.
    while (::poll(&p, 1, 10000) > 0) {
        char c;
        if (::read(pipe_fds[0], &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    ::close(pipe_fds[0]);
    if (number.empty()) {
        if (why) *why = "Xvfb did not report a display";
        return nullptr;  // the destructor stops it
    }
    server->name_ = ":" + number;
    // Saved before it is overwritten; left empty when DISPLAY was unset, so that the destructor
    // unsets it again instead of setting an empty value.
    if (const char* d = std::getenv("DISPLAY")) server->previous_display_ = d;
    ::setenv("DISPLAY", server->name_.c_str(), 1);
    return server;
}

XvfbServer::~XvfbServer() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        // Waiting reaps the child, so no zombie remains and the server is gone before the next
        // suite starts one.
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    // An empty name means the start failed before DISPLAY was touched, so there is nothing to
    // restore.
    if (!name_.empty()) {
        if (previous_display_)
            ::setenv("DISPLAY", previous_display_->c_str(), 1);
        else
            ::unsetenv("DISPLAY");
    }
}

X11ParentWindow::X11ParentWindow(unsigned width, unsigned height, int x, int y) {
    display_ = XOpenDisplay(nullptr);
    if (!display_) return;
    const int screen = DefaultScreen(display_);
    window_ = XCreateSimpleWindow(display_, RootWindow(display_, screen), x, y, width, height, 0,
                                  BlackPixel(display_, screen), 0x202020);
    // Keys too: a host's window gets those its editor does not take.
    XSelectInput(display_, window_, StructureNotifyMask | SubstructureNotifyMask | KeyPressMask);
    XMapWindow(display_, window_);
    // Wait until it is on screen, so children map at once.
    XEvent e;
    // The window is compared too, because SubstructureNotifyMask also delivers the MapNotify of
    // children.
    do {
        XNextEvent(display_, &e);
    } while (!(e.type == MapNotify && e.xmap.window == window_));
}

X11ParentWindow::~X11ParentWindow() {
    if (!display_) return;
    if (window_) XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
}

void X11ParentWindow::destroy() {
    if (!display_ || !window_) return;
    XDestroyWindow(display_, window_);
    XSync(display_, False);
    // Cleared so that the destructor does not destroy the window a second time and ok() turns
    // false.
    window_ = 0;
}

void X11ParentWindow::take_focus() {
    if (!display_ || !window_) return;
    XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
    XSync(display_, False);
}

bool X11ParentWindow::has_focus() const {
    if (!display_ || !window_) return false;
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(display_, &focus, &revert);
    return focus == window_;
}

bool X11ParentWindow::child_has_focus() const {
    if (!display_ || !window_) return false;
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(display_, &focus, &revert);
    // Only direct children count; focus on a window nested deeper inside the editor answers false.
    const auto kids = children();
    return std::find(kids.begin(), kids.end(), focus) != kids.end();
}

std::vector<std::string> X11ParentWindow::take_keys() {
    std::vector<std::string> keys;
    if (!display_ || !window_) return keys;
    // Brings the key events the server has already sent into the local queue, which the loop below
    // then empties without blocking.
    XSync(display_, False);
    XEvent e;
    while (XCheckWindowEvent(display_, window_, KeyPressMask, &e)) {
        // Index 0 is the key's unshifted symbol, so Shift does not show in the name: Shift+A
        // yields "a", Ctrl+Alt+X yields "ctrl+alt+x".
        const KeySym sym = XLookupKeysym(&e.xkey, 0);
        const char* name = XKeysymToString(sym);
        std::string key;
        if (e.xkey.state & ControlMask) key += "ctrl+";
        if (e.xkey.state & Mod1Mask) key += "alt+";
        key += name ? name : "?";
        keys.push_back(key);
    }
    return keys;
}

std::vector<unsigned long> X11ParentWindow::children() const {
    std::vector<unsigned long> out;
    ::Window root = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    if (XQueryTree(display_, window_, &root, &parent, &kids, &n)) {
        out.assign(kids, kids + n);
        if (kids) XFree(kids);
    }
    return out;
}

std::optional<X11ParentWindow::Geometry> X11ParentWindow::geometry(unsigned long window) const {
    XWindowAttributes a{};
    // Xlib's default handler ends the process on an error such as BadWindow, which a closed
    // editor's id would cause here.
    auto* old = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    const Status ok = XGetWindowAttributes(display_, window, &a);
    // Flushes out any pending error while the quiet handler is still installed.
    XSync(display_, False);
    XSetErrorHandler(old);
    if (!ok) return std::nullopt;
    return Geometry{a.x, a.y, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height),
                    a.map_state == IsViewable};
}

void X11ParentWindow::move_child(unsigned long window, int x, int y) {
    XMoveWindow(display_, window, x, y);
    XSync(display_, False);
}

std::optional<std::pair<int, int>> X11ParentWindow::pointer() const {
    ::Window root = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &rx, &ry, &wx, &wy, &mask))
        return std::nullopt;
    return std::make_pair(rx, ry);
}

std::optional<std::uint32_t> X11ParentWindow::pixel(unsigned long window, int x, int y) const {
    auto* old = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    // The request fails when the point lies outside the window or the window is not viewable; the
    // result is then null.
    XImage* image = XGetImage(display_, window, x, y, 1, 1, AllPlanes, ZPixmap);
    XSync(display_, False);
    XSetErrorHandler(old);
    if (!image) return std::nullopt;
    const unsigned long p = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return static_cast<std::uint32_t>(p & 0xffffff);
}

int X11ParentWindow::count_pixels(unsigned long window, int x, int y, int width, int height,
                                  const std::function<bool(std::uint32_t)>& pred) const {
    auto* old = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    XImage* image = XGetImage(display_, window, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
    XSync(display_, False);
    XSetErrorHandler(old);
    if (!image) return -1;
    int n = 0;
    // Rows and columns are relative to the requested area, not to the window.
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col)
            if (pred(static_cast<std::uint32_t>(XGetPixel(image, col, row) & 0xffffff))) ++n;
    XDestroyImage(image);
    return n;
}

bool xdotool_installed() { return find_program("xdotool").has_value(); }

bool xdotool(const std::string& arguments) {
    // The shell splits the string into words, so one call can chain several xdotool commands.
    const std::string command = "xdotool " + arguments + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

std::optional<std::string> read_clipboard_as_other_client(int timeout_ms) {
    using Clock = std::chrono::steady_clock;
    Display* d = XOpenDisplay(nullptr);
    if (!d) return std::nullopt;
    const ::Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    const Atom property = XInternAtom(d, "TEST_PASTE", False);
    // Asks the owner to convert the selection and store it in our window's property; the answer
    // comes as a SelectionNotify event.
    XConvertSelection(d, clipboard, utf8, property, w, CurrentTime);
    XFlush(d);
    std::optional<std::string> result;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (Clock::now() < deadline) {
        XEvent e;
        if (XCheckTypedWindowEvent(d, w, SelectionNotify, &e)) {
            // None here means that there is no owner or it refused the format; the loop then ends
            // at once without a result.
            if (e.xselection.property != None) {
                Atom type;
                int format;
                unsigned long n, after;
                unsigned char* data = nullptr;
                // The length counts 32-bit units, so 1 << 20 reads up to 4 MiB.
                XGetWindowProperty(d, w, property, 0, 1 << 20, True, AnyPropertyType, &type, &format, &n, &after,
                                   &data);
                if (data) {
                    result = std::string(reinterpret_cast<char*>(data), n);
                    XFree(data);
                }
            }
            break;
        }
        // Sleeps at most 10 ms at a time, so the deadline is checked even when nothing arrives.
        pollfd p{ConnectionNumber(d), POLLIN, 0};
        ::poll(&p, 1, 10);
    }
    XDestroyWindow(d, w);
    XCloseDisplay(d);
    return result;
}

}  // namespace quorle::test
