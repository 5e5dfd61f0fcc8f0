// The CLIPBOARD selection for UTF-8 text. Writing takes ownership and answers other clients'
// requests from the event loop; reading asks the owner and waits for its answer at most
// kClipboardTimeoutMs, so a silent owner costs one second of the host's GUI thread, never a
// hang. Large answers in the incremental protocol (INCR) are read within the same deadline.
#include <X11/Xatom.h>
#include <poll.h>

#include <algorithm>
#include <cstring>

#include "windowing/x11_error_trap.hpp"
#include "windowing/x11_keys.hpp"
#include "windowing/x11_window.hpp"

namespace quorle::windowing {

namespace {

ClipboardResult failure(std::string why) { return {std::nullopt, std::move(why)}; }

std::string utf8_of_latin1(const unsigned char* data, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) append_utf8(out, data[i]);
    return out;
}

}  // namespace

ClipboardResult X11Window::write_clipboard(std::string text) {
    X11ErrorTrap trap;
    clipboard_ = std::move(text);
    XSetSelectionOwner(display_, atoms_.clipboard, window_, last_time_);
    if (XGetSelectionOwner(display_, atoms_.clipboard) != window_) {
        clipboard_.reset();
        return failure("could not take ownership of the clipboard");
    }
    XFlush(display_);
    return {std::string(*clipboard_), {}};
}

ClipboardResult X11Window::read_clipboard() {
    X11ErrorTrap trap;
    const ::Window owner = XGetSelectionOwner(display_, atoms_.clipboard);
    if (owner == None) return failure("the clipboard holds no text");
    // Our own text, or another window of this process: it could not answer while we wait.
    for (X11Window* w : instances()) {
        if (w->window_ == owner && w->clipboard_) return {*w->clipboard_, {}};
    }
    return read_foreign(Clock::now() + std::chrono::milliseconds(kClipboardTimeoutMs));
}

bool X11Window::wait_event(XEvent& out, Clock::time_point deadline, const std::function<bool(const XEvent&)>& match) {
    struct Context {
        const std::function<bool(const XEvent&)>* match;
    } context{&match};
    auto predicate = [](Display*, XEvent* e, XPointer arg) -> Bool {
        return (*reinterpret_cast<Context*>(arg)->match)(*e) ? True : False;
    };
    XFlush(display_);
    for (;;) {
        if (XCheckIfEvent(display_, &out, predicate, reinterpret_cast<XPointer>(&context))) return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{ConnectionNumber(display_), POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 50)));
    }
}

ClipboardResult X11Window::read_foreign(Clock::time_point deadline) {
    const ::Window self = window_;
    const Atom property = atoms_.property;
    for (const Atom target : {atoms_.utf8_string, atoms_.string}) {
        XDeleteProperty(display_, window_, property);
        XConvertSelection(display_, atoms_.clipboard, target, property, window_, last_time_);
        XEvent notify;
        if (!wait_event(notify, deadline, [&](const XEvent& e) {
                return e.type == SelectionNotify && e.xselection.requestor == self &&
                       e.xselection.selection == atoms_.clipboard;
            })) {
            return failure("timed out");
        }
        if (notify.xselection.property == None) continue;  // refused this target; try the next

        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display_, window_, property, 0, 0x7fffffff, True, AnyPropertyType, &type, &format,
                               &count, &after, &data) != Success) {
            return failure("the clipboard owner sent no data");
        }
        std::string bytes;
        if (data && format == 8) bytes.assign(reinterpret_cast<const char*>(data), count);
        if (data) XFree(data);

        if (type == atoms_.incr) {
            // Incremental transfer: each new value of the property is the next piece, an
            // empty one ends it. Deleting the property (above) asked for the first piece.
            bytes.clear();
            for (;;) {
                XEvent e;
                if (!wait_event(e, deadline, [&](const XEvent& ev) {
                        return ev.type == PropertyNotify && ev.xproperty.window == self &&
                               ev.xproperty.atom == property && ev.xproperty.state == PropertyNewValue;
                    })) {
                    return failure("timed out");
                }
                unsigned char* piece = nullptr;
                if (XGetWindowProperty(display_, window_, property, 0, 0x7fffffff, True, AnyPropertyType, &type,
                                       &format, &count, &after, &piece) != Success) {
                    return failure("the clipboard owner sent no data");
                }
                const std::size_t n = piece && format == 8 ? count : 0;
                if (piece) {
                    bytes.append(reinterpret_cast<const char*>(piece), n);
                    XFree(piece);
                }
                if (n == 0) break;
            }
        } else if (type != atoms_.utf8_string && type != atoms_.string && type != atoms_.text) {
            continue;
        }
        if (target == atoms_.string && type == atoms_.string) {
            return {utf8_of_latin1(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()), {}};
        }
        return {std::move(bytes), {}};
    }
    return failure("the clipboard holds no text");
}

void X11Window::on_selection_request(const XSelectionRequestEvent& r) {
    if (r.owner != window_) return;
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = display_;
    reply.requestor = r.requestor;
    reply.selection = r.selection;
    reply.target = r.target;
    reply.property = None;
    reply.time = r.time;
    // Obsolete clients name no property: the target then doubles as one.
    const Atom property = r.property != None ? r.property : r.target;
    if (r.selection == atoms_.clipboard && clipboard_) {
        // One request carries the text (request sizes are in 4-byte units, less room for the
        // header); longer texts would need the incremental protocol, which preset texts never do.
        const long max_bytes = std::max(XExtendedMaxRequestSize(display_), XMaxRequestSize(display_)) * 4 - 1024;
        if (r.target == atoms_.targets) {
            const Atom offered[] = {atoms_.targets, atoms_.utf8_string, atoms_.text};
            XChangeProperty(display_, r.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(offered), 3);
            reply.property = property;
        } else if ((r.target == atoms_.utf8_string || r.target == atoms_.text) &&
                   static_cast<long>(clipboard_->size()) < max_bytes) {
            XChangeProperty(display_, r.requestor, property, atoms_.utf8_string, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(clipboard_->data()),
                            static_cast<int>(clipboard_->size()));
            reply.property = property;
        }
    }
    XSendEvent(display_, r.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    XFlush(display_);
}

}  // namespace quorle::windowing
