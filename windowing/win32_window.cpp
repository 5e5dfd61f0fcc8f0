#include "windowing/win32_window.hpp"

#include <windowsx.h>

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <mutex>

#include "windowing/win32_drop_target.hpp"
#include "windowing/win32_keyboard_hook.hpp"
#include "windowing/win32_keys.hpp"
#include "windowing/win32_text.hpp"
#include "windowing/win32_wheel_hook.hpp"

namespace quorle::windowing {

namespace {

constexpr UINT_PTR kFrameTimerId = 1;

unsigned bit(MouseButton b) { return 1u << static_cast<unsigned>(b); }

// This code lives in a DLL: its module is the one holding this function, not the host's exe.
HMODULE own_module() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&own_module), &module);
    return module;
}

// The window class, registered while windows of this module exist: no class outlives the
// last window, so the module can be unloaded without leaving one behind (and no user32 call
// is needed at unload, under the loader lock). The name holds the module's address, so two
// copies of the plug-in in one process never share a class.
// Hosts that give each editor a GUI thread of its own share it too: hence the lock.
struct WindowClass {
    std::mutex lock;
    std::wstring name;
    int users = 0;
};

WindowClass& window_class() {
    static WindowClass c;
    return c;
}

const wchar_t* acquire_class(WNDPROC proc) {
    WindowClass& c = window_class();
    std::lock_guard guard(c.lock);
    if (c.users == 0) {
        wchar_t name[64];
        std::swprintf(name, 64, L"QuorleWindow-%p", static_cast<void*>(own_module()));
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = proc;
        wc.hInstance = own_module();
        wc.lpszClassName = name;
        // No background brush and no class cursor: WM_ERASEBKGND and WM_SETCURSOR are ours.
        if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return nullptr;
        c.name = name;
    }
    ++c.users;
    return c.name.c_str();
}

void release_class() {
    WindowClass& c = window_class();
    std::lock_guard guard(c.lock);
    if (c.users == 0) return;
    if (--c.users == 0) UnregisterClassW(c.name.c_str(), own_module());
}

LPCSTR cursor_id_of(CursorIcon shape) {
    // Windows has no open or closed hand: the hand and the four-way arrow stand in.
    switch (shape) {
        case CursorIcon::Default:
            return IDC_ARROW;
        case CursorIcon::Pointer:
            return IDC_HAND;
        case CursorIcon::Text:
            return IDC_IBEAM;
        case CursorIcon::Crosshair:
            return IDC_CROSS;
        case CursorIcon::Grab:
            return IDC_HAND;
        case CursorIcon::Grabbing:
            return IDC_SIZEALL;
        case CursorIcon::ResizeHorizontal:
            return IDC_SIZEWE;
        case CursorIcon::ResizeVertical:
            return IDC_SIZENS;
        case CursorIcon::Move:
            return IDC_SIZEALL;
        case CursorIcon::NotAllowed:
            return IDC_NO;
    }
    return IDC_ARROW;
}

bool is_text(wchar_t unit) { return unit >= 0x20 && unit != 0x7f && !(unit >= 0x80 && unit < 0xa0); }

}  // namespace

std::unique_ptr<Window> Window::open_child(std::uintptr_t parent, const WindowOptions& options, WindowHandler& handler,
                                           std::string* error) {
    return Win32Window::open(parent, options, handler, error);
}

// ---- construction and teardown -------------------------------------------------------------

Win32Window::Win32Window(WindowHandler& handler, const WindowOptions& options) : handler_(handler), core_(options) {}

std::unique_ptr<Win32Window> Win32Window::open(std::uintptr_t parent, const WindowOptions& options,
                                               WindowHandler& handler, std::string* error) {
    auto fail = [&](const char* why) {
        if (error) *error = why;
        return nullptr;
    };
    if (parent == 0) return fail("no parent window");
    if (options.size.width == 0 || options.size.height == 0) return fail("empty window size");
    HWND parent_hwnd = reinterpret_cast<HWND>(parent);
    if (!IsWindow(parent_hwnd)) return fail("the parent window does not exist");
    std::unique_ptr<Win32Window> w(new Win32Window(handler, options));
    if (!w->create(parent_hwnd, error)) return nullptr;
    return w;
}

bool Win32Window::create(HWND parent, std::string* error) {
    const wchar_t* class_name = acquire_class(&Win32Window::window_proc);
    if (!class_name) {
        if (error) *error = "cannot register the window class";
        return false;
    }
    holds_class_ = true;  // given back by the destructor, whatever happens next
    // WM_NCCREATE stores `this` and hwnd_ before any other message arrives.
    const PixelSize size = core_.physical_size();
    CreateWindowExW(0, class_name, L"Quorle", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0,
                    size.width, size.height, parent, nullptr, own_module(), this);
    if (!hwnd_) {
        if (error) *error = "cannot create the window";
        return false;
    }
    timer_ = SetTimer(hwnd_, kFrameTimerId, kFrameMs, nullptr) != 0;
    hook_wheel_for(hwnd_);
    set_cursor(CursorIcon::Default);
    register_drop_target();
    return true;
}

void Win32Window::register_drop_target() {
    const HRESULT ole = OleInitialize(nullptr);
    if (ole == RPC_E_CHANGED_MODE) {
        // The host runs this thread's COM in another mode: no drag and drop onto the editor.
        OutputDebugStringA("quorle windowing: the host's COM mode rules out OLE; dropping onto the editor is off\n");
        return;
    }
    if (FAILED(ole)) {
        OutputDebugStringA("quorle windowing: OleInitialize failed; dropping onto the editor is off\n");
        return;
    }
    ole_ = true;
    auto* target = new Win32DropTarget([this](std::string text) { emit(TextDropped{std::move(text)}); });
    if (RegisterDragDrop(hwnd_, target) != S_OK) {
        OutputDebugStringA("quorle windowing: RegisterDragDrop failed; dropping onto the editor is off\n");
        target->Release();
        return;
    }
    drop_target_ = target;
}

void Win32Window::revoke_drop_target() {
    if (drop_target_) {
        if (hwnd_) RevokeDragDrop(hwnd_);
        drop_target_->Release();
        drop_target_ = nullptr;
    }
    if (ole_) OleUninitialize();
    ole_ = false;
}

Win32Window::~Win32Window() {
    if (hwnd_) {
        lose_capture();
        pending_.clear();
        // From here on the window calls nothing of ours: it is going, and so is the handler's
        // interest in it.
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        unhook_keyboard_for(hwnd_);
        unhook_wheel_for(hwnd_);
        if (GetCapture() == hwnd_) ReleaseCapture();
        if (timer_) KillTimer(hwnd_, kFrameTimerId);
        revoke_drop_target();
        DestroyWindow(hwnd_);
        hwnd_ = nullptr;
    }
    revoke_drop_target();  // after the host destroyed the window: OLE still to be balanced
    // The display counter is the thread's: leave it as we found it.
    if (cursor_hidden_) ShowCursor(TRUE);
    if (holds_class_) release_class();
}

// ---- messages ------------------------------------------------------------------------------

LRESULT CALLBACK Win32Window::window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto* self = static_cast<Win32Window*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        self->hwnd_ = hwnd;
    }
    auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self) return DefWindowProcW(hwnd, message, wparam, lparam);
    return self->handle(message, wparam, lparam);
}

LRESULT Win32Window::handle(UINT message, WPARAM wparam, LPARAM lparam) {
    HWND hwnd = hwnd_;
    switch (message) {
        case WM_TIMER:
            if (wparam == kFrameTimerId) {
                tick();
                return 0;
            }
            break;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            if (core_.expose()) {
                const RECT& r = ps.rcPaint;
                blit(dc, {{r.left, r.top, r.right - r.left, r.bottom - r.top}});
            }
            EndPaint(hwnd, &ps);
            emit(Exposed{});
            return 0;
        }
        case WM_ERASEBKGND:
            return 1;  // the back buffer covers everything
        case WM_SIZE: {
            if (core_.native_resized({LOWORD(lparam), HIWORD(lparam)})) report_size();
            return 0;
        }
        case WM_MOUSEMOVE:
            on_move(wparam, lparam);
            return 0;
        case WM_MOUSELEAVE:
            hover_tracked_ = false;
            if (entered_ && held_buttons_ == 0 && !explicit_capture_) {
                entered_ = false;
                emit(CursorLeft{});
            }
            return 0;
        case WM_LBUTTONDOWN:
            on_button(MouseButton::Left, true, wparam, lparam);
            return 0;
        case WM_LBUTTONUP:
            on_button(MouseButton::Left, false, wparam, lparam);
            return 0;
        case WM_RBUTTONDOWN:
            on_button(MouseButton::Right, true, wparam, lparam);
            return 0;
        case WM_RBUTTONUP:
            on_button(MouseButton::Right, false, wparam, lparam);
            return 0;
        case WM_MBUTTONDOWN:
            on_button(MouseButton::Middle, true, wparam, lparam);
            return 0;
        case WM_MBUTTONUP:
            on_button(MouseButton::Middle, false, wparam, lparam);
            return 0;
        case WM_MOUSEWHEEL:
            on_wheel(false, wparam, lparam);
            return 0;
        case WM_MOUSEHWHEEL:
            on_wheel(true, wparam, lparam);
            return 0;
        case WM_CAPTURECHANGED:
            // Another window took the pointer, or the system ended our capture: a held button's
            // release will never reach us.
            if (!releasing_capture_ && reinterpret_cast<HWND>(lparam) != hwnd) {
                explicit_capture_ = false;
                lose_capture();
            }
            return 0;
        case WM_SETFOCUS:
            hook_keyboard_for(hwnd, &key_use_);
            if (!focused_) {
                focused_ = true;
                emit(FocusChanged{true});
            }
            return 0;
        case WM_KILLFOCUS:
            // Focus moving into a child of ours stays the editor's: the keys are still ours.
            if (!IsChild(hwnd, reinterpret_cast<HWND>(wparam))) unhook_keyboard_for(hwnd);
            if (focused_) {
                focused_ = false;
                emit(FocusChanged{false});
            }
            return 0;
        case WM_KEYDOWN:
        case WM_KEYUP:
            // A key of the host's that came to us because we hold the focus goes on to where it
            // would have gone without us (the keyboard hook let it pass the host's loop).
            if (!uses(wparam)) {
                note_modifiers(modifiers_now());
                SendMessageW(host_focus(), message, wparam, lparam);
                return 0;
            }
            on_key(wparam, message == WM_KEYDOWN);
            return 0;
        case WM_SYSKEYDOWN:
        case WM_SYSKEYUP:
        case WM_SYSCHAR:
            // Alt combinations (and F10) are the host's and the system's (Alt+F4, the host's
            // menu): on to the window that would have had them without us.
            note_modifiers(modifiers_now());
            return SendMessageW(host_focus(), message, wparam, lparam);
        case WM_CHAR:
            if (!key_use_.typing) {
                SendMessageW(host_focus(), message, wparam, lparam);
                return 0;
            }
            on_char(static_cast<wchar_t>(wparam));
            return 0;
        case WM_UNICHAR:
            if (wparam == UNICODE_NOCHAR) return TRUE;
            if (wparam >= 0x10000 && wparam < 0x110000) {
                on_char(static_cast<wchar_t>(0xd800 + ((wparam - 0x10000) >> 10)));
                on_char(static_cast<wchar_t>(0xdc00 + ((wparam - 0x10000) & 0x3ff)));
            } else if (wparam < 0x10000) {
                on_char(static_cast<wchar_t>(wparam));
            }
            return 0;
        case WM_GETDLGCODE:
            // Inside a host's dialog the keys are ours, Tab, Enter and the arrows included, while
            // the editor uses keys; else they are the dialog's.
            return key_use_.any() ? DLGC_WANTALLKEYS | DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_WANTTAB : 0;
        case WM_SETCURSOR:
            if (LOWORD(lparam) == HTCLIENT) {
                SetCursor(cursor_hidden_ ? nullptr : cursor_);
                return TRUE;
            }
            break;
        case WM_DESTROY:
            // The host destroyed its window, and ours with it.
            lose_capture();
            unhook_keyboard_for(hwnd);
            unhook_wheel_for(hwnd);
            revoke_drop_target();
            if (timer_) KillTimer(hwnd, kFrameTimerId);
            timer_ = false;
            return 0;
        case WM_NCDESTROY:
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
            hwnd_ = nullptr;
            core_.drop_back_buffer();
            break;
        default:
            break;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

void Win32Window::emit(Event event) {
    pending_.push_back(std::move(event));
    deliver();
}

void Win32Window::deliver() {
    // Events raised inside a handler call (its SetFocus, SetCapture, ...) wait for it to return.
    if (in_handler_ > 0) return;
    while (!pending_.empty()) {
        Event e = std::move(pending_.front());
        pending_.pop_front();
        ++in_handler_;
        handler_.on_event(*this, e);
        --in_handler_;
    }
}

void Win32Window::on_timer() { tick(); }

void Win32Window::tick() {
    // A host timer or a nested message loop inside a handler call: that frame is not over yet.
    if (!hwnd_ || in_handler_ > 0) return;
    deliver();
    // Capture can end without a WM_CAPTURECHANGED reaching us (a window of another thread).
    if (held_buttons_ != 0 && GetCapture() != hwnd_) lose_capture();
    ++in_handler_;
    handler_.on_frame(*this);
    --in_handler_;
    deliver();
    report_size();
    if (hwnd_ && core_.frame_due()) draw();
}

void Win32Window::report_size() {
    if (const auto size = core_.take_size_report()) emit(Resized{*size});
}

// ---- pointer and keys ----------------------------------------------------------------------

void Win32Window::note_modifiers(Modifiers m) {
    if (m == modifiers_) return;
    modifiers_ = m;
    emit(ModifiersChanged{m});
}

void Win32Window::on_move(WPARAM wparam, LPARAM lparam) {
    note_modifiers(mouse_modifiers(static_cast<unsigned>(wparam)));
    const int x = GET_X_LPARAM(lparam), y = GET_Y_LPARAM(lparam);
    RECT client;
    GetClientRect(hwnd_, &client);
    const bool inside = x >= client.left && x < client.right && y >= client.top && y < client.bottom;
    bool entering = false;
    if (inside) {
        if (!hover_tracked_) {
            TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, hwnd_, 0};
            hover_tracked_ = TrackMouseEvent(&track) != FALSE;
        }
        if (!entered_) {
            entered_ = entering = true;
            emit(CursorEntered{});
        }
    }
    const Point p = core_.logical(x, y);
    // Windows repeats a move when windows change under a still pointer: nothing moved.
    if (p == last_position_ && !entering) return;
    last_position_ = p;
    emit(CursorMoved{p, modifiers_});
}

void Win32Window::on_button(MouseButton button, bool pressed, WPARAM wparam, LPARAM lparam) {
    note_modifiers(mouse_modifiers(static_cast<unsigned>(wparam)));
    last_position_ = core_.logical(GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
    if (pressed) {
        // The keyboard stays the host's unless the editor uses keys (it says so as the press
        // takes effect, when that is what starts the use).
        if (key_use_.any() && GetFocus() != hwnd_) take_focus();
        // A held button keeps the pointer: moves and the release reach us outside the window.
        if (held_buttons_ == 0 && GetCapture() != hwnd_) SetCapture(hwnd_);
        held_buttons_ |= bit(button);
        emit(ButtonPressed{button, last_position_, modifiers_});
        return;
    }
    // A release after a capture loss was already delivered.
    if (!(held_buttons_ & bit(button))) return;
    held_buttons_ &= ~bit(button);
    emit(ButtonReleased{button, last_position_, modifiers_, false});
    if (held_buttons_ != 0 || !hwnd_) return;
    if (!explicit_capture_ && GetCapture() == hwnd_) {
        releasing_capture_ = true;
        ReleaseCapture();
        releasing_capture_ = false;
    }
    end_hover_if_outside();
}

void Win32Window::end_hover_if_outside() {
    if (!entered_ || !hwnd_ || held_buttons_ != 0 || explicit_capture_) return;
    POINT p;
    if (!GetCursorPos(&p) || WindowFromPoint(p) == hwnd_) return;
    entered_ = false;
    emit(CursorLeft{});
}

void Win32Window::on_wheel(bool horizontal, WPARAM wparam, LPARAM lparam) {
    note_modifiers(mouse_modifiers(GET_KEYSTATE_WPARAM(wparam)));
    // Wheel messages carry screen coordinates.
    POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
    ScreenToClient(hwnd_, &p);
    // One notch is WHEEL_DELTA; finer wheels send parts of it. Positive: away from the user
    // (up), or to the right.
    const double steps = static_cast<double>(GET_WHEEL_DELTA_WPARAM(wparam)) / WHEEL_DELTA;
    WheelScrolled w;
    w.unit = ScrollUnit::Lines;
    (horizontal ? w.dx : w.dy) = steps;
    w.position = core_.logical(p.x, p.y);
    w.modifiers = modifiers_;
    emit(w);
}

void Win32Window::lose_capture() {
    for (auto b : {MouseButton::Left, MouseButton::Right, MouseButton::Middle}) {
        if (held_buttons_ & bit(b)) {
            held_buttons_ &= ~bit(b);
            emit(ButtonReleased{b, last_position_, modifiers_, true});
        }
    }
}

void Win32Window::on_key(WPARAM vk, bool pressed) {
    // GetKeyState already counts this key: pressing Shift reports Shift held.
    note_modifiers(modifiers_now());
    const unsigned key_code = static_cast<unsigned>(vk);
    // Text typed as Unicode (input methods, SendInput) names no key.
    const bool packet = key_code == VK_PACKET;
    const NamedKey key = named_key_of_virtual_key(key_code);
    std::string character = character_of_virtual_key(key_code);
    if (!pressed) {
        if (!packet) emit(KeyReleased{key, character, modifiers_});
        return;
    }
    // The host's TranslateMessage has queued this key's characters already: take them now,
    // so that the key and its text arrive as one event.
    MSG m;
    while (PeekMessageW(&m, hwnd_, WM_CHAR, WM_DEADCHAR, PM_NOREMOVE) &&
           (m.message == WM_CHAR || m.message == WM_DEADCHAR)) {
        PeekMessageW(&m, hwnd_, m.message, m.message, PM_REMOVE);
        if (m.message == WM_CHAR) pending_text_ += static_cast<wchar_t>(m.wParam);
    }
    // A high surrogate waits for its other half (the next WM_CHAR).
    std::wstring units;
    units.swap(pending_text_);
    if (!units.empty() && units.back() >= 0xd800 && units.back() <= 0xdbff) {
        pending_text_ = units.back();
        units.pop_back();
    }
    std::erase_if(units, [](wchar_t u) { return !is_text(u); });
    std::string text = utf8_of_utf16(units);
    if (packet) {
        if (text.empty()) return;
        character = text;
    }
    KeyPressed k;
    k.key = key;
    k.character = character;
    k.modifiers = modifiers_;
    // Control and Alt make shortcuts, not text; AltGr (Control + right Alt) types the layout's
    // third level.
    const bool typing = (!modifiers_.control && !modifiers_.alt) || alt_graph_held();
    if (key == NamedKey::Space)
        text = " ";
    else if (key != NamedKey::Unnamed)
        text.clear();
    if (typing) k.text = std::move(text);
    emit(k);
}

void Win32Window::on_char(wchar_t unit) {
    // A character without a key press of ours before it (posted text, an input method).
    pending_text_ += unit;
    if (unit >= 0xd800 && unit <= 0xdbff) return;
    std::wstring units;
    units.swap(pending_text_);
    std::erase_if(units, [](wchar_t u) { return !is_text(u); });
    if (units.empty()) return;
    KeyPressed k;
    k.text = utf8_of_utf16(units);
    k.character = k.text;
    k.modifiers = modifiers_;
    emit(k);
}

void Win32Window::set_key_use(const KeyUse& use) {
    const bool had = key_use_.any();
    key_use_ = use;
    if (use.any() == had) return;
    if (use.any())
        take_focus();
    else
        give_back_focus();
}

void Win32Window::take_focus() {
    if (!hwnd_) return;
    const HWND focus = GetFocus();
    if (focus != hwnd_ && !IsChild(hwnd_, focus)) prior_focus_ = focus;
    SetFocus(hwnd_);
}

bool Win32Window::uses(WPARAM vk) const {
    const auto key = static_cast<unsigned>(vk);
    // Text typed as Unicode names no key: it is typing.
    if (key == VK_PACKET) return key_use_.typing;
    return uses_key(key_use_, named_key_of_virtual_key(key), character_of_virtual_key(key), modifiers_now());
}

HWND Win32Window::host_focus() const {
    const HWND prior = prior_focus_;
    if (prior && prior != hwnd_ && IsWindow(prior) && !IsChild(hwnd_, prior) && IsWindowVisible(prior) &&
        IsWindowEnabled(prior))
        return prior;
    return GetParent(hwnd_);
}

void Win32Window::give_back_focus() {
    if (!hwnd_ || GetFocus() != hwnd_) return;  // the host has taken it already
    SetFocus(host_focus());
}

void Win32Window::capture_pointer() {
    if (!hwnd_) return;
    if (GetCapture() != hwnd_) SetCapture(hwnd_);
    explicit_capture_ = GetCapture() == hwnd_;
}

void Win32Window::release_pointer() {
    if (!explicit_capture_) return;
    explicit_capture_ = false;
    if (!hwnd_ || held_buttons_ != 0) return;  // the held button keeps it until its release
    if (GetCapture() == hwnd_) {
        releasing_capture_ = true;
        ReleaseCapture();
        releasing_capture_ = false;
    }
    end_hover_if_outside();
}

// ---- geometry and drawing ------------------------------------------------------------------

void Win32Window::set_size(Size size) {
    if (core_.set_size(size)) resize_to_size();
}

void Win32Window::set_scale(double scale) {
    if (core_.set_scale(scale)) resize_to_size();
}

void Win32Window::resize_to_size() {
    if (!hwnd_) return;
    // WM_SIZE then finds the size it expects: the change is reported at the next frame.
    const PixelSize size = core_.physical_size();
    SetWindowPos(hwnd_, nullptr, 0, 0, size.width, size.height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32Window::set_visible(bool visible) {
    if (!core_.set_visible(visible) || !hwnd_) return;
    if (visible) {
        ShowWindow(hwnd_, SW_SHOWNA);
    } else {
        lose_capture();
        if (GetCapture() == hwnd_) {
            releasing_capture_ = true;
            ReleaseCapture();
            releasing_capture_ = false;
        }
        explicit_capture_ = false;
        ShowWindow(hwnd_, SW_HIDE);
    }
}

void Win32Window::draw() {
    ++in_handler_;
    const std::vector<PixelRect> changed = core_.draw_frame(*this, handler_);
    --in_handler_;
    blit(changed);
    deliver();
}

void Win32Window::blit(const std::vector<PixelRect>& rects) {
    if (!hwnd_ || rects.empty() || !core_.back_buffer()) return;
    HDC dc = GetDC(hwnd_);
    if (!dc) return;
    blit(dc, rects);
    ReleaseDC(hwnd_, dc);
}

void Win32Window::blit(HDC dc, const std::vector<PixelRect>& rects) {
    cairo_surface_t* back = core_.back_buffer();
    if (!back) return;
    unsigned char* data = cairo_image_surface_get_data(back);
    const int stride = cairo_image_surface_get_stride(back);
    if (!data) return;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = stride / 4;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    for (const PixelRect& rect : rects) {
        // A paint message's rectangle may reach past the buffer.
        const auto r = core_.clip(rect);
        if (!r) continue;
        // The rows of the rectangle as a top-down DIB of their own: no doubt about which end
        // of the image a source row counts from.
        info.bmiHeader.biHeight = -r->height;
        SetDIBitsToDevice(dc, r->x, r->y, static_cast<DWORD>(r->width), static_cast<DWORD>(r->height), r->x, 0, 0,
                          static_cast<UINT>(r->height), data + static_cast<std::ptrdiff_t>(r->y) * stride, &info,
                          DIB_RGB_COLORS);
    }
    GdiFlush();
}

// ---- cursor --------------------------------------------------------------------------------

void Win32Window::set_cursor(CursorIcon shape) {
    if (cursor_ && shape == shape_) return;
    cursor_ = LoadCursorA(nullptr, cursor_id_of(shape));  // system cursors: never destroyed
    shape_ = shape;
    // Over us now: show it at once rather than at the next move.
    if (!cursor_hidden_ && pointer_over()) SetCursor(cursor_);
}

bool Win32Window::pointer_over() const {
    if (!hwnd_) return false;
    POINT p;
    return GetCapture() == hwnd_ || (GetCursorPos(&p) && WindowFromPoint(p) == hwnd_);
}

void Win32Window::hide_cursor() {
    if (cursor_hidden_) return;
    ShowCursor(FALSE);
    cursor_hidden_ = true;
}

void Win32Window::show_cursor() {
    if (!cursor_hidden_) return;
    ShowCursor(TRUE);
    cursor_hidden_ = false;
    if (pointer_over()) SetCursor(cursor_);
}

std::optional<ScreenPoint> Win32Window::cursor_screen_position() const {
    POINT p;
    if (!GetCursorPos(&p)) return std::nullopt;
    return ScreenPoint{p.x, p.y};
}

void Win32Window::warp_cursor(ScreenPoint to) { SetCursorPos(to.x, to.y); }

}  // namespace quorle::windowing
