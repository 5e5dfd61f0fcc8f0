#include "windowing/x11_window.hpp"

#include <X11/Xatom.h>
#include <X11/Xcursor/Xcursor.h>
#include <X11/extensions/Xfixes.h>
#include <X11/keysym.h>
#include <cairo-xlib.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "windowing/x11_error_trap.hpp"
#include "windowing/x11_keys.hpp"

namespace quorle::windowing {

namespace {

// Keys are selected only while the editor uses some: otherwise a key pressed with the pointer
// over us goes on to the host's window, the focus window's ancestor it comes from.
constexpr long kEventMask = ExposureMask | StructureNotifyMask | PointerMotionMask | ButtonPressMask |
                            ButtonReleaseMask | EnterWindowMask | LeaveWindowMask | FocusChangeMask |
                            PropertyChangeMask;
constexpr long kKeyMask = KeyPressMask | KeyReleaseMask;
constexpr unsigned kPointerGrabMask =
    ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask | LeaveWindowMask;
constexpr std::size_t kMaxOwnResizes = 64;  // resize requests awaiting the server's report

// The order of bytes in this machine's 32-bit words, as XImage names it.
constexpr int kHostByteOrder = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;

unsigned bit(MouseButton b) { return 1u << static_cast<unsigned>(b); }

std::optional<MouseButton> button_of(unsigned x_button) {
    switch (x_button) {
        case Button1:
            return MouseButton::Left;
        case Button2:
            return MouseButton::Middle;
        case Button3:
            return MouseButton::Right;
        default:
            return std::nullopt;
    }
}

// Freedesktop cursor names first, then the classic X cursor-font names.
struct CursorNames {
    const char* primary;
    const char* fallback;
    unsigned font_shape;
};

CursorNames names_of(CursorIcon shape) {
    switch (shape) {
        case CursorIcon::Default:
            return {"default", "left_ptr", 68};
        case CursorIcon::Pointer:
            return {"pointer", "hand2", 60};
        case CursorIcon::Text:
            return {"text", "xterm", 152};
        case CursorIcon::Crosshair:
            return {"crosshair", "crosshair", 34};
        case CursorIcon::Grab:
            return {"grab", "hand1", 58};
        case CursorIcon::Grabbing:
            return {"grabbing", "fleur", 52};
        case CursorIcon::ResizeHorizontal:
            return {"ew-resize", "sb_h_double_arrow", 108};
        case CursorIcon::ResizeVertical:
            return {"ns-resize", "sb_v_double_arrow", 116};
        case CursorIcon::Move:
            return {"move", "fleur", 52};
        case CursorIcon::NotAllowed:
            return {"not-allowed", "circle", 24};
    }
    return {"default", "left_ptr", 68};
}

}  // namespace

std::unique_ptr<Window> Window::open_child(std::uintptr_t parent, const WindowOptions& options, WindowHandler& handler,
                                           std::string* error) {
    return X11Window::open(parent, options, handler, error);
}

std::vector<X11Window*>& X11Window::instances() {
    static std::vector<X11Window*> windows;
    return windows;
}

// ---- construction and teardown -------------------------------------------------------------

X11Window::X11Window(Display* display, WindowHandler& handler, const WindowOptions& options)
    : display_(display), handler_(handler), core_(options) {}

std::unique_ptr<X11Window> X11Window::open(std::uintptr_t parent, const WindowOptions& options, WindowHandler& handler,
                                           std::string* error) {
    auto fail = [&](const char* why) {
        if (error) *error = why;
        return nullptr;
    };
    if (parent == 0) return fail("no parent window");
    if (options.size.width == 0 || options.size.height == 0) return fail("empty window size");
    Display* display = XOpenDisplay(nullptr);
    if (!display) return fail("cannot open the X display");
    X11ErrorTrap::register_display(display);
    std::unique_ptr<X11Window> w(new X11Window(display, handler, options));
    if (!w->create(static_cast<::Window>(parent), error)) return nullptr;  // the destructor closes
    instances().push_back(w.get());
    return w;
}

bool X11Window::create(::Window parent, std::string* error) {
    X11ErrorTrap trap;
    XWindowAttributes parent_attributes{};
    if (!XGetWindowAttributes(display_, parent, &parent_attributes) || X11ErrorTrap::take_error(display_)) {
        if (error) *error = "the parent window does not exist";
        return false;
    }
    root_ = parent_attributes.root;
    parent_ = parent;

    XSetWindowAttributes a{};
    a.event_mask = kEventMask;
    a.background_pixmap = None;  // no server-side clearing: the back buffer covers everything
    a.bit_gravity = NorthWestGravity;
    const PixelSize size = core_.physical_size();
    window_ =
        XCreateWindow(display_, parent, 0, 0, static_cast<unsigned>(size.width), static_cast<unsigned>(size.height), 0,
                      CopyFromParent, InputOutput, CopyFromParent, CWEventMask | CWBackPixmap | CWBitGravity, &a);
    XSync(display_, False);
    if (X11ErrorTrap::take_error(display_) || window_ == 0) {
        window_ = 0;
        if (error) *error = "cannot create the window";
        return false;
    }
    XWindowAttributes own{};
    XGetWindowAttributes(display_, window_, &own);
    visual_ = own.visual;
    depth_ = own.depth;
    // The back buffer's pixels (cairo RGB24: a 32-bit xRRGGBB word each) are the window's own on
    // the usual 24-bit true-colour visual. Not on a 32-bit one: its alpha would be the unused byte.
    direct_pixels_ = visual_ && visual_->c_class == TrueColor && depth_ == 24 && visual_->red_mask == 0xff0000 &&
                     visual_->green_mask == 0x00ff00 && visual_->blue_mask == 0x0000ff;
    gc_ = XCreateGC(display_, window_, 0, nullptr);

    atoms_.clipboard = XInternAtom(display_, "CLIPBOARD", False);
    atoms_.utf8_string = XInternAtom(display_, "UTF8_STRING", False);
    atoms_.targets = XInternAtom(display_, "TARGETS", False);
    atoms_.incr = XInternAtom(display_, "INCR", False);
    atoms_.text = XInternAtom(display_, "TEXT", False);
    atoms_.string = XA_STRING;
    atoms_.property = XInternAtom(display_, "QUORLE_CLIPBOARD", False);
    atoms_.wm_protocols = XInternAtom(display_, "WM_PROTOCOLS", False);

    int event_base = 0, error_base = 0;
    if (XFixesQueryExtension(display_, &event_base, &error_base)) {
        int major = 4, minor = 0;
        has_xfixes_ = XFixesQueryVersion(display_, &major, &minor) && major >= 4;
    }

    // An input method gives composed and non-Latin text; without one, key symbols still work.
    im_ = XOpenIM(display_, nullptr, nullptr, nullptr);
    if (im_) {
        ic_ = XCreateIC(im_, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, window_, XNFocusWindow,
                        window_, nullptr);
    }

    set_cursor(CursorIcon::Default);
    XMapWindow(display_, window_);
    XFlush(display_);
    return true;
}

X11Window::~X11Window() {
    {
        X11ErrorTrap trap;
        if (window_ != 0) {
            lose_capture();
            if (explicit_capture_) XUngrabPointer(display_, CurrentTime);
            if (cursor_hidden_ && has_xfixes_) XFixesShowCursor(display_, window_);
            if (clipboard_ && XGetSelectionOwner(display_, atoms_.clipboard) == window_) {
                XSetSelectionOwner(display_, atoms_.clipboard, None, CurrentTime);
            }
        }
        drop_surfaces();
        if (ic_) XDestroyIC(ic_);
        if (im_) XCloseIM(im_);
        if (cursor_) XFreeCursor(display_, cursor_);
        if (blank_cursor_) XFreeCursor(display_, blank_cursor_);
        if (gc_) XFreeGC(display_, gc_);
        // The host may have destroyed its window, and ours with it: the trap absorbs that.
        if (window_ != 0 && !lost_) XDestroyWindow(display_, window_);
        XSync(display_, False);
        X11ErrorTrap::take_error(display_);
    }
    std::erase(instances(), this);
    X11ErrorTrap::unregister_display(display_);
    XCloseDisplay(display_);
}

// ---- run loop ------------------------------------------------------------------------------

void X11Window::on_fd() {
    X11ErrorTrap trap;
    pump();
}

void X11Window::on_timer() {
    X11ErrorTrap trap;
    pump();
    if (lost_) return;
    check_held_buttons();
    handler_.on_frame(*this);
    report_size();
    if (core_.frame_due()) draw();
    XFlush(display_);
    unsigned long resource = 0;
    if (X11ErrorTrap::take_error(display_, &resource) && resource == window_) lost_ = true;
}

void X11Window::pump() {
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        if (XFilterEvent(&event, None)) continue;  // consumed by the input method
        dispatch(event);
    }
    report_size();
}

void X11Window::emit(const Event& event) { handler_.on_event(*this, event); }

void X11Window::report_size() {
    if (const auto size = core_.take_size_report()) emit(Resized{*size});
}

void X11Window::dispatch(XEvent& e) {
    if (e.xany.window != window_ && e.type != SelectionRequest) return;
    switch (e.type) {
        case Expose:
            if (e.xexpose.count == 0) {
                if (const auto all = core_.expose()) blit({*all});
                emit(Exposed{});
            }
            break;
        case ConfigureNotify: {
            const PixelSize size{e.xconfigure.width, e.xconfigure.height};
            // The report of a resize of our own, perhaps at a scale since changed, is no news.
            if (is_own_resize(size)) break;
            if (core_.native_resized(size)) report_size();
            break;
        }
        case UnmapNotify:
            lose_capture();
            break;
        case DestroyNotify:
            lose_capture();
            lost_ = true;
            drop_surfaces();
            break;
        case MotionNotify:
            last_time_ = e.xmotion.time;
            note_modifiers(modifiers_of_state(e.xmotion.state));
            last_position_ = core_.logical(e.xmotion.x, e.xmotion.y);
            emit(CursorMoved{last_position_, modifiers_});
            break;
        case EnterNotify:
            note_modifiers(modifiers_of_state(e.xcrossing.state));
            if (e.xcrossing.mode == NotifyNormal || e.xcrossing.mode == NotifyUngrab) {
                last_position_ = core_.logical(e.xcrossing.x, e.xcrossing.y);
                emit(CursorEntered{});
                emit(CursorMoved{last_position_, modifiers_});
            }
            break;
        case LeaveNotify:
            // Another client's grab took the pointer, or our grab ended without a release (the
            // window became unviewable) while a button was held: the release will never reach us.
            if (e.xcrossing.mode != NotifyNormal) lose_capture();
            if (held_buttons_ == 0) emit(CursorLeft{});
            break;
        case ButtonPress:
            on_button(e.xbutton, true);
            break;
        case ButtonRelease:
            on_button(e.xbutton, false);
            break;
        case KeyPress:
            on_key(e.xkey, true);
            break;
        case KeyRelease:
            on_key(e.xkey, false);
            break;
        case FocusIn:
            if (e.xfocus.detail == NotifyPointer) break;
            if (!focused_) {
                focused_ = true;
                if (ic_) XSetICFocus(ic_);
                emit(FocusChanged{true});
            }
            break;
        case FocusOut:
            if (e.xfocus.detail == NotifyPointer) break;
            if (focused_) {
                focused_ = false;
                if (ic_) XUnsetICFocus(ic_);
                emit(FocusChanged{false});
            }
            break;
        case SelectionRequest:
            on_selection_request(e.xselectionrequest);
            break;
        case SelectionClear:
            if (e.xselectionclear.selection == atoms_.clipboard) clipboard_.reset();
            break;
        default:
            break;
    }
}

// ---- pointer and keys ----------------------------------------------------------------------

void X11Window::note_modifiers(Modifiers m) {
    if (m == modifiers_) return;
    modifiers_ = m;
    emit(ModifiersChanged{m});
}

void X11Window::on_button(const XButtonEvent& e, bool pressed) {
    last_time_ = e.time;
    note_modifiers(modifiers_of_state(e.state));
    last_position_ = core_.logical(e.x, e.y);
    if (e.button >= 4 && e.button <= 7) {
        if (!pressed) return;
        WheelScrolled w;
        w.unit = ScrollUnit::Lines;
        w.dy = e.button == 4 ? 1.0 : e.button == 5 ? -1.0 : 0.0;
        w.dx = e.button == 6 ? -1.0 : e.button == 7 ? 1.0 : 0.0;
        w.position = last_position_;
        w.modifiers = modifiers_;
        emit(w);
        return;
    }
    const auto button = button_of(e.button);
    if (!button) return;
    if (pressed) {
        // The keyboard stays the host's unless the editor uses keys (it says so as the press
        // takes effect, when that is what starts the use).
        if (key_use_.any() && !focused_) take_focus();
        held_buttons_ |= bit(*button);
        emit(ButtonPressed{*button, last_position_, modifiers_});
    } else {
        // A release after a capture loss was already delivered.
        if (!(held_buttons_ & bit(*button))) return;
        held_buttons_ &= ~bit(*button);
        emit(ButtonReleased{*button, last_position_, modifiers_, false});
    }
}

void X11Window::check_held_buttons() {
    if (held_buttons_ == 0) return;
    // Our grab can end without a word to us (the host hid its window): a button the server
    // no longer sees held was released where we could not hear it.
    ::Window root = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    if (!XQueryPointer(display_, window_, &root, &child, &rx, &ry, &wx, &wy, &mask)) return;
    if (XPending(display_) > 0) return;  // a release may be queued; judge on the next tick
    const struct {
        MouseButton button;
        unsigned mask;
    } buttons[] = {
        {MouseButton::Left, Button1Mask}, {MouseButton::Middle, Button2Mask}, {MouseButton::Right, Button3Mask}};
    for (const auto& b : buttons) {
        if ((held_buttons_ & bit(b.button)) && !(mask & b.mask)) {
            held_buttons_ &= ~bit(b.button);
            emit(ButtonReleased{b.button, last_position_, modifiers_, true});
        }
    }
}

void X11Window::lose_capture() {
    for (auto b : {MouseButton::Left, MouseButton::Right, MouseButton::Middle}) {
        if (held_buttons_ & bit(b)) {
            held_buttons_ &= ~bit(b);
            emit(ButtonReleased{b, last_position_, modifiers_, true});
        }
    }
}

void X11Window::on_key(XKeyEvent& e, bool pressed) {
    last_time_ = e.time;
    KeySym keysym = NoSymbol;
    std::string text;
    if (pressed && ic_) {
        char buffer[64];
        Status status = 0;
        int n = Xutf8LookupString(ic_, &e, buffer, sizeof(buffer), &keysym, &status);
        if (status == XBufferOverflow) {
            std::string big(static_cast<std::size_t>(n), '\0');
            n = Xutf8LookupString(ic_, &e, big.data(), n, &keysym, &status);
            if (status == XLookupChars || status == XLookupBoth) text.assign(big.data(), static_cast<std::size_t>(n));
        } else if (status == XLookupChars || status == XLookupBoth) {
            text.assign(buffer, static_cast<std::size_t>(n));
        }
        if (status == XLookupChars) keysym = NoSymbol;
    } else {
        char buffer[32];
        XLookupString(&e, buffer, sizeof(buffer), &keysym, nullptr);
        text = utf8_of_keysym(keysym);
    }
    if (keysym == NoSymbol) keysym = XLookupKeysym(&e, 0);

    const Modifiers before = modifiers_of_state(e.state);
    note_modifiers(modifiers_after_key(before, keysym, pressed));

    const NamedKey key = named_key_of(keysym);
    const std::string character = key == NamedKey::Unnamed ? utf8_of_keysym(XLookupKeysym(&e, 0)) : std::string();
    if (!uses_key(key_use_, key, character, before)) {
        forward_key(e);
        return;
    }
    if (!pressed) {
        emit(KeyReleased{key, character, modifiers_});
        return;
    }
    KeyPressed k;
    k.key = key;
    k.character = character;
    k.modifiers = modifiers_;
    const bool typing = !modifiers_.control && !modifiers_.alt;
    if (key == NamedKey::Space)
        text = " ";
    else if (key != NamedKey::Unnamed)
        text.clear();
    // Control characters (Ctrl+C gives 0x03 in some lookups) are never text.
    std::erase_if(text, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
    if (typing) k.text = std::move(text);
    emit(k);
}

void X11Window::set_key_use(const KeyUse& use) {
    const bool had = key_use_.any();
    key_use_ = use;
    if (use.any() == had) return;
    X11ErrorTrap trap;
    XSelectInput(display_, window_, use.any() ? kEventMask | kKeyMask : kEventMask);
    if (use.any())
        take_focus();
    else
        give_back_focus();
    XFlush(display_);
}

void X11Window::take_focus() {
    X11ErrorTrap trap;
    ::Window focus = None;
    int revert = 0;
    XGetInputFocus(display_, &focus, &revert);
    if (focus != window_) prior_focus_ = focus;
    XSetInputFocus(display_, window_, RevertToParent, last_time_);
    XFlush(display_);
}

::Window X11Window::host_focus() const {
    if (prior_focus_ != None && prior_focus_ != PointerRoot && prior_focus_ != window_) {
        // It may have gone, or been hidden, since.
        X11ErrorTrap trap;
        XWindowAttributes a{};
        if (XGetWindowAttributes(display_, prior_focus_, &a) && !X11ErrorTrap::take_error(display_) &&
            a.map_state == IsViewable)
            return prior_focus_;
    }
    return parent_;
}

void X11Window::give_back_focus() {
    X11ErrorTrap trap;
    ::Window focus = None;
    int revert = 0;
    XGetInputFocus(display_, &focus, &revert);
    if (focus != window_) return;  // the host has taken it already
    // Our focus is still the newest, whatever the time of the last event we saw.
    if (prior_focus_ == PointerRoot)
        XSetInputFocus(display_, PointerRoot, RevertToPointerRoot, CurrentTime);
    else
        XSetInputFocus(display_, host_focus(), RevertToParent, CurrentTime);
    XFlush(display_);
}

void X11Window::forward_key(const XKeyEvent& e) {
    // A key of the host's that reached us while we hold the focus: on to the focus we took over
    // (the host's window when that was the pointer root), as if we had never had it.
    X11ErrorTrap trap;
    const ::Window to = host_focus();
    XEvent out{};
    out.xkey = e;
    out.xkey.window = to;
    out.xkey.subwindow = None;
    XSendEvent(display_, to, True, e.type == KeyPress ? KeyPressMask : KeyReleaseMask, &out);
    XFlush(display_);
}

void X11Window::capture_pointer() {
    X11ErrorTrap trap;
    explicit_capture_ = XGrabPointer(display_, window_, True, kPointerGrabMask, GrabModeAsync, GrabModeAsync, None,
                                     None, CurrentTime) == GrabSuccess;
    XFlush(display_);
}

void X11Window::release_pointer() {
    X11ErrorTrap trap;
    if (explicit_capture_) XUngrabPointer(display_, CurrentTime);
    explicit_capture_ = false;
    XFlush(display_);
}

// ---- geometry and drawing ------------------------------------------------------------------

void X11Window::set_size(Size size) {
    if (core_.set_size(size)) resize_window();
}

void X11Window::set_scale(double scale) {
    if (core_.set_scale(scale)) resize_window();
}

void X11Window::resize_window() {
    X11ErrorTrap trap;
    const PixelSize to = core_.physical_size();
    if (own_resizes_.empty() || own_resizes_.back() != to) own_resizes_.push_back(to);
    // A window whose reports stopped (it is gone) keeps no growing list.
    if (own_resizes_.size() > kMaxOwnResizes) own_resizes_.pop_front();
    XResizeWindow(display_, window_, static_cast<unsigned>(to.width), static_cast<unsigned>(to.height));
    XFlush(display_);
}

bool X11Window::is_own_resize(PixelSize size) {
    // The server reports our resizes in the order they were asked for; one that is not among
    // them came from elsewhere (the host). Entries before a match had no report of their own.
    const auto match = std::find(own_resizes_.begin(), own_resizes_.end(), size);
    if (match == own_resizes_.end()) return false;
    own_resizes_.erase(own_resizes_.begin(), match + 1);
    return true;
}

void X11Window::set_visible(bool visible) {
    if (!core_.set_visible(visible)) return;
    X11ErrorTrap trap;
    if (visible) {
        XMapWindow(display_, window_);
    } else {
        lose_capture();
        XUnmapWindow(display_, window_);
    }
    XFlush(display_);
}

void X11Window::drop_surfaces() {
    core_.drop_back_buffer();
    if (front_) cairo_surface_destroy(front_);
    front_ = nullptr;
}

void X11Window::draw() {
    const std::vector<PixelRect> changed = core_.draw_frame(*this, handler_);
    if (changed.empty()) return;
    if (!direct_pixels_) {
        const PixelSize size = core_.physical_size();
        if (!front_)
            front_ = cairo_xlib_surface_create(display_, window_, visual_, size.width, size.height);
        else
            cairo_xlib_surface_set_size(front_, size.width, size.height);
    }
    blit(changed);
}

void X11Window::blit(const std::vector<PixelRect>& rects) {
    cairo_surface_t* back = core_.back_buffer();
    if (!back || lost_ || rects.empty()) return;
    if (!direct_pixels_) {
        // Another pixel layout: cairo converts. Always the whole buffer: a clipped paint onto an
        // xlib surface leaves blocks inside cairo that are never released.
        if (!front_) return;
        cairo_t* cr = cairo_create(front_);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr, back, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_flush(front_);
        XFlush(display_);
        return;
    }
    // The image describes the back buffer's memory in place; nothing is allocated or copied
    // on this side (Xlib splits a large image into requests the server takes).
    XImage image{};
    image.width = cairo_image_surface_get_width(back);
    image.height = cairo_image_surface_get_height(back);
    image.format = ZPixmap;
    image.data = reinterpret_cast<char*>(cairo_image_surface_get_data(back));
    image.byte_order = kHostByteOrder;
    image.bitmap_unit = 32;
    image.bitmap_bit_order = kHostByteOrder;
    image.bitmap_pad = 32;
    image.depth = depth_;
    image.bytes_per_line = cairo_image_surface_get_stride(back);
    image.bits_per_pixel = 32;
    image.red_mask = visual_->red_mask;
    image.green_mask = visual_->green_mask;
    image.blue_mask = visual_->blue_mask;
    if (!image.data || !XInitImage(&image)) return;
    for (const PixelRect& rect : rects) {
        // Clipped again: an expose's rectangle is the whole buffer, a frame's already inside.
        const auto r = core_.clip(rect);
        if (r)
            XPutImage(display_, window_, gc_, &image, r->x, r->y, r->x, r->y, static_cast<unsigned>(r->width),
                      static_cast<unsigned>(r->height));
    }
    XFlush(display_);
}

// ---- cursor --------------------------------------------------------------------------------

void X11Window::set_cursor(CursorIcon shape) {
    if (cursor_ && shape == shape_) return;
    X11ErrorTrap trap;
    const auto names = names_of(shape);
    Cursor c = XcursorLibraryLoadCursor(display_, names.primary);
    if (!c) c = XcursorLibraryLoadCursor(display_, names.fallback);
    if (!c) c = XCreateFontCursor(display_, names.font_shape);
    if (cursor_) XFreeCursor(display_, cursor_);
    cursor_ = c;
    shape_ = shape;
    if (!cursor_hidden_ || has_xfixes_) XDefineCursor(display_, window_, cursor_);
    XFlush(display_);
}

void X11Window::hide_cursor() {
    if (cursor_hidden_) return;
    X11ErrorTrap trap;
    if (has_xfixes_) {
        XFixesHideCursor(display_, window_);
    } else {
        // Without XFixes, an empty cursor over our window does the same while the pointer is
        // on it (a hidden-cursor drag warps it back onto the window anyway).
        if (!blank_cursor_) {
            char empty = 0;
            XColor black{};
            Pixmap p = XCreateBitmapFromData(display_, window_, &empty, 1, 1);
            blank_cursor_ = XCreatePixmapCursor(display_, p, p, &black, &black, 0, 0);
            XFreePixmap(display_, p);
        }
        XDefineCursor(display_, window_, blank_cursor_);
    }
    cursor_hidden_ = true;
    XFlush(display_);
}

void X11Window::show_cursor() {
    if (!cursor_hidden_) return;
    X11ErrorTrap trap;
    if (has_xfixes_)
        XFixesShowCursor(display_, window_);
    else
        XDefineCursor(display_, window_, cursor_);
    cursor_hidden_ = false;
    XFlush(display_);
}

std::optional<ScreenPoint> X11Window::cursor_screen_position() const {
    X11ErrorTrap trap;
    ::Window root_return = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    if (!XQueryPointer(display_, root_, &root_return, &child, &rx, &ry, &wx, &wy, &mask)) return std::nullopt;
    return ScreenPoint{rx, ry};
}

void X11Window::warp_cursor(ScreenPoint to) {
    X11ErrorTrap trap;
    XWarpPointer(display_, None, root_, 0, 0, 0, 0, to.x, to.y);
    XFlush(display_);
}

}  // namespace quorle::windowing
