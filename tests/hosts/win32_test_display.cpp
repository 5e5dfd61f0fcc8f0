/*
 * Opens a real top-level window to play the host's frame, sends it synthetic mouse and key input,
 * and reads back what reached the screen. Input leaves through SendInput and returns as messages
 * on this thread's queue, so windows see it once a pump function dispatches it; the pump functions
 * share the loop in pump_messages_until. Keys that reach the parent are recorded by its window
 * procedure under its handle until take_keys collects them. A small command interpreter in the
 * style of xdotool maps words onto the same input calls. The key record and the list of held
 * modifiers are process-wide statics without a lock, so calls belong on the thread that owns the
 * windows.
 */
#include "hosts/win32_test_display.hpp"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <sstream>
#include <thread>

namespace quorle::test {

namespace {

using Clock = std::chrono::steady_clock;

HWND hwnd_of(std::uintptr_t id) { return reinterpret_cast<HWND>(id); }

std::optional<WORD> virtual_key_of(const std::string& name);
// Declared early because parent_proc names keys before the key table is defined.
std::string x_name_of(WORD vk);

// The keys each parent window received, as take_keys() gives them.
std::map<HWND, std::vector<std::string>>& received_keys() {
    static std::map<HWND, std::vector<std::string>> keys;
    return keys;
}

// Key presses are recorded and then still passed to DefWindowProcW, which turns Alt combinations
// into system commands. A key that a focused child keeps to itself does not come through here.
LRESULT CALLBACK parent_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN) {
        std::string key;
        // Control comes from the key state that goes with this message, Alt from a bit in lparam.
        // Shift adds no prefix: shift+b is recorded as the Shift press and then "b".
        if (GetKeyState(VK_CONTROL) < 0) key += "ctrl+";
        if (HIWORD(lparam) & KF_ALTDOWN) key += "alt+";
        received_keys()[hwnd].push_back(key + x_name_of(static_cast<WORD>(wparam)));
    } else if (message == WM_SYSCOMMAND && (wparam & 0xFFF0) == SC_KEYMENU && lparam > 0x20) {
        // Alt and a character in a child: the menu key of this, its top-level window. There is
        // no menu to open.
        received_keys()[hwnd].push_back("alt+" + x_name_of(LOBYTE(VkKeyScanW(static_cast<WCHAR>(lparam)))));
        // Lone Alt (lparam 0) and Alt+Space (0x20) fail the test above and take the default route.
        // The mask there drops the low four bits, which Windows uses internally. Returning here
        // keeps menu mode from starting.
        return 0;
    }
    if (message == WM_ERASEBKGND) {
        // A dark frame, so that what the child paints stands out in screenshots.
        RECT r;
        GetClientRect(hwnd, &r);
        // Must stay the same colour as kParentBackground, which the constructor waits to see on
        // the screen.
        HBRUSH brush = CreateSolidBrush(RGB(0x20, 0x20, 0x20));  // kParentBackground
        FillRect(reinterpret_cast<HDC>(wparam), &r, brush);
        DeleteObject(brush);
        // Nonzero tells Windows that the background is done.
        return 1;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

const wchar_t* parent_class() {
    // A static initialised by a lambda, so the class is registered once per process, at the first
    // window.
    static const wchar_t* name = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = parent_proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        wc.lpszClassName = L"QuorleTestParent";
        RegisterClassExW(&wc);
        return L"QuorleTestParent";
    }();
    return name;
}

// SendInput returns how many events it inserted; a partial insert counts as failure.
bool send(INPUT* inputs, UINT n) { return SendInput(n, inputs, sizeof(INPUT)) == n; }

INPUT key_input(WORD vk, bool down) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
    in.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    switch (vk) {
        case VK_LEFT:
        case VK_RIGHT:
        case VK_UP:
        case VK_DOWN:
        case VK_HOME:
        case VK_END:
        case VK_PRIOR:
        case VK_NEXT:
        case VK_INSERT:
        case VK_DELETE:
        case VK_RCONTROL:
        case VK_RMENU:
            // These keys share scan codes with others, the arrows with the numeric keypad for
            // example. The extended flag tells them apart.
            in.ki.dwFlags |= KEYEVENTF_EXTENDEDKEY;
            break;
        default:
            break;
    }
    return in;
}

bool is_modifier(WORD vk) {
    switch (vk) {
        case VK_SHIFT:
        case VK_LSHIFT:
        case VK_RSHIFT:
        case VK_CONTROL:
        case VK_LCONTROL:
        case VK_RCONTROL:
        case VK_MENU:
        case VK_LMENU:
        case VK_RMENU:
        case VK_LWIN:
        case VK_RWIN:
            return true;
        default:
            return false;
    }
}

// Modifiers pressed with keydown and not yet released. Wine takes the modifiers' state from the
// X server's keyboard when the pointer moves, and SendInput's keys never reach the X server: a
// held modifier is pressed again just before each mouse input, as a held key repeats.
std::vector<WORD>& held_modifiers() {
    static std::vector<WORD> held;
    return held;
}

bool send_mouse_input(INPUT mouse) {
    std::vector<INPUT> inputs;
    // The modifiers go into the same SendInput call, ahead of the mouse event: with Ctrl and Shift
    // held, one click-down sends three inputs. No releases are added, so the modifiers stay down.
    for (const WORD vk : held_modifiers()) inputs.push_back(key_input(vk, true));
    inputs.push_back(mouse);
    return send(inputs.data(), static_cast<UINT>(inputs.size()));
}

bool send_mouse(DWORD flags, DWORD data = 0) {
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = flags;
    in.mi.mouseData = data;
    return send_mouse_input(in);
}

bool send_key(WORD vk, bool down) {
    if (is_modifier(vk)) {
        auto& held = held_modifiers();
        // Removing before adding keeps one entry per key when a keydown is repeated. Entries go by
        // exact virtual key, so a modifier pressed as Shift_L has to be released as Shift_L, not
        // as shift.
        held.erase(std::remove(held.begin(), held.end(), vk), held.end());
        if (down) held.push_back(vk);
    }
    INPUT in = key_input(vk, down);
    return send(&in, 1);
}

// X key names (as xdotool takes them) to virtual keys.
std::optional<WORD> virtual_key_of(const std::string& name) {
    // Several names may share a key, as Return and KP_Enter do. The plus key needs its word,
    // because '+' separates the parts of a chord.
    static const std::map<std::string, WORD> named = {
        {"shift", VK_SHIFT},
        {"Shift_L", VK_LSHIFT},
        {"Shift_R", VK_RSHIFT},
        {"ctrl", VK_CONTROL},
        {"Control_L", VK_LCONTROL},
        {"Control_R", VK_RCONTROL},
        {"alt", VK_MENU},
        {"Alt_L", VK_LMENU},
        {"super", VK_LWIN},
        {"Super_L", VK_LWIN},
        {"Return", VK_RETURN},
        {"KP_Enter", VK_RETURN},
        {"Tab", VK_TAB},
        {"BackSpace", VK_BACK},
        {"Escape", VK_ESCAPE},
        {"Delete", VK_DELETE},
        {"Insert", VK_INSERT},
        {"Home", VK_HOME},
        {"End", VK_END},
        {"Prior", VK_PRIOR},
        {"Page_Up", VK_PRIOR},
        {"Next", VK_NEXT},
        {"Page_Down", VK_NEXT},
        {"Left", VK_LEFT},
        {"Right", VK_RIGHT},
        {"Up", VK_UP},
        {"Down", VK_DOWN},
        {"space", VK_SPACE},
        {"minus", VK_OEM_MINUS},
        {"plus", VK_OEM_PLUS},
        {"comma", VK_OEM_COMMA},
        {"period", VK_OEM_PERIOD},
    };
    if (const auto it = named.find(name); it != named.end()) return it->second;
    if (name.size() == 1) {
        const char c = name[0];
        // Virtual keys of letters and digits equal their upper-case ASCII codes. 'b' and 'B'
        // therefore give the same key, and a capital needs shift+b.
        if (c >= 'a' && c <= 'z') return static_cast<WORD>(c - 'a' + 'A');
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return static_cast<WORD>(c);
    }
    // A lone "F" was already taken as the letter above. "F5" gives VK_F1 + 4; "F0" and "F13" give
    // nothing.
    if (name.size() >= 2 && name[0] == 'F') {
        const int n = std::atoi(name.c_str() + 1);
        if (n >= 1 && n <= 12) return static_cast<WORD>(VK_F1 + n - 1);
    }
    return std::nullopt;
}

// The X name of a virtual key, as virtual_key_of takes it (letters in lower case).
std::string x_name_of(WORD vk) {
    if (vk >= 'A' && vk <= 'Z') return std::string(1, char(vk - 'A' + 'a'));
    if (vk >= '0' && vk <= '9') return std::string(1, char(vk));
    // The first name that maps to the key wins, so the order decides between aliases.
    for (const char* name : {"space", "Escape", "Return", "Tab", "BackSpace", "Delete", "Left", "Right", "Up", "Down",
                             "Home", "End", "Control_L", "Alt_L", "Shift_L", "ctrl", "alt", "shift"}) {
        if (virtual_key_of(name) == vk) return name;
    }
    // Keys outside the list get a readable fallback, which virtual_key_of does not accept: VK_F5
    // (0x74) becomes "vk116".
    return "vk" + std::to_string(vk);
}

// "shift+b": the modifiers go down first and up last.
bool key_chord(const std::string& chord, bool down, bool up) {
    // The whole chord is parsed before any key is sent, so an unknown part fails with nothing
    // pressed. An empty chord or a trailing '+' yields an empty part and fails the same way.
    std::vector<WORD> keys;
    std::size_t start = 0;
    while (start <= chord.size()) {
        const auto end = chord.find('+', start);
        const auto part = chord.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const auto vk = virtual_key_of(part);
        if (!vk) return false;
        keys.push_back(*vk);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    // send_key stands on the left of && below so that it runs even after a failure; otherwise one
    // failed key would leave the later ones unreleased.
    bool ok = true;
    if (down)
        for (WORD vk : keys) ok = send_key(vk, true) && ok;
    if (up)
        for (auto it = keys.rbegin(); it != keys.rend(); ++it) ok = send_key(*it, false) && ok;
    return ok;
}

// What pump_pending_messages waits to see gone from the queue.
constexpr UINT kPendingMessages = QS_INPUT | QS_POSTMESSAGE | QS_SENDMESSAGE;

// In the 0xRRGGBB form that read_pixels returns. If it differed from the erase brush, the
// constructor would wait until its deadline.
constexpr std::uint32_t kParentBackground = 0x202020;

}  // namespace

std::string win32_display_missing() {
    // Wine draws through X: without a display it has nowhere to put windows.
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    // Wine's ntdll exports this function and the one in Windows does not. On Windows the result is
    // empty, meaning that nothing is missing.
    const bool wine = ntdll && GetProcAddress(ntdll, "wine_get_version");
    if (!wine) return {};
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        return "DISPLAY is not set: Windows window tests run through CTest, which starts a private Xvfb";
    }
    return {};
}

Win32ParentWindow::Win32ParentWindow(int width, int height, int x, int y) {
    // WS_POPUP without a border makes the client area cover the whole window, so client point (0,
    // 0) lies at screen point (x, y). WS_CLIPCHILDREN keeps the dark erase from painting over the
    // child.
    HWND w = CreateWindowExW(0, parent_class(), L"Quorle test host", WS_POPUP | WS_CLIPCHILDREN, x, y, width, height,
                             nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!w) return;
    window_ = reinterpret_cast<std::uintptr_t>(w);
    ShowWindow(w, SW_SHOW);
    SetForegroundWindow(w);
    // Paints now instead of when the queue next runs dry.
    UpdateWindow(w);
    // Until its frame is on the screen, pixels read there are whatever was there before.
    pump_messages_until([&] { return pixel(window_, 0, 0) == kParentBackground; });
}

Win32ParentWindow::~Win32ParentWindow() { destroy(); }

// May be called repeatedly: the handle is cleared, so a later call, the destructor's included,
// returns at once.
void Win32ParentWindow::destroy() {
    if (!window_) return;
    DestroyWindow(hwnd_of(window_));
    // Windows may reuse a handle value; a record left behind would show up as keys of a later
    // window. The pump at the end dispatches what the destruction left in the queue.
    received_keys().erase(hwnd_of(window_));
    window_ = 0;
    pump_pending_messages();
}

void Win32ParentWindow::set_visible(bool visible) {
    if (window_) ShowWindow(hwnd_of(window_), visible ? SW_SHOW : SW_HIDE);
}

void Win32ParentWindow::take_focus() {
    if (window_) SetFocus(hwnd_of(window_));
}

bool Win32ParentWindow::has_focus() const { return window_ && GetFocus() == hwnd_of(window_); }

// True for a descendant at any depth, but not for the parent itself.
bool Win32ParentWindow::child_has_focus() const {
    const HWND focus = GetFocus();
    return window_ && focus && IsChild(hwnd_of(window_), focus);
}

std::vector<std::string> Win32ParentWindow::take_keys() {
    std::vector<std::string> keys;
    if (!window_) return keys;
    // Keys already sent may still be queued, and they are recorded on dispatch. The swap then
    // hands over the record and leaves an empty one, so a second call returns only newer keys.
    pump_pending_messages();
    keys.swap(received_keys()[hwnd_of(window_)]);
    return keys;
}

std::vector<std::uintptr_t> Win32ParentWindow::children() const {
    std::vector<std::uintptr_t> out;
    if (!window_) return out;
    // Walks the direct children in z-order, topmost first.
    for (HWND c = GetWindow(hwnd_of(window_), GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        out.push_back(reinterpret_cast<std::uintptr_t>(c));
    }
    return out;
}

std::optional<Win32ParentWindow::Geometry> Win32ParentWindow::geometry(std::uintptr_t window) const {
    HWND w = hwnd_of(window);
    if (!IsWindow(w)) return std::nullopt;
    RECT r;
    GetWindowRect(w, &r);
    POINT origin{r.left, r.top};
    HWND parent = GetParent(w);
    // With a parent the position becomes relative to its client area: a child at screen (130, 70)
    // in a parent at (100, 50) reports (30, 20). Without one it stays in screen coordinates.
    if (parent) ScreenToClient(parent, &origin);
    return Geometry{origin.x, origin.y, static_cast<unsigned>(r.right - r.left),
                    static_cast<unsigned>(r.bottom - r.top), IsWindowVisible(w) != FALSE};
}

void Win32ParentWindow::move_child(std::uintptr_t window, int x, int y) {
    // The flags make Windows ignore the null sibling and the zero size, so the call changes the
    // position alone and activates nothing.
    SetWindowPos(hwnd_of(window), nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

std::optional<std::pair<int, int>> Win32ParentWindow::pointer() const {
    POINT p;
    if (!GetCursorPos(&p)) return std::nullopt;
    return std::make_pair(static_cast<int>(p.x), static_cast<int>(p.y));
}

std::vector<std::uint32_t> Win32ParentWindow::read_pixels(std::uintptr_t window, int x, int y, int width,
                                                          int height) const {
    HWND w = hwnd_of(window);
    // An empty result stands for failure throughout, since an empty rectangle is refused here.
    if (!IsWindow(w) || width <= 0 || height <= 0) return {};
    // Read from the screen, not from the window: what reached it, whoever drew there.
    POINT origin{x, y};
    // x and y are client coordinates of the window, while the copy below reads from the screen.
    ClientToScreen(w, &origin);
    HDC screen = GetDC(nullptr);
    if (!screen) return {};
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    std::vector<std::uint32_t> out;
    if (dib && bits) {
        HDC memory = CreateCompatibleDC(screen);
        HGDIOBJ old = SelectObject(memory, dib);
        if (BitBlt(memory, 0, 0, width, height, screen, origin.x, origin.y, SRCCOPY)) {
            // GDI may batch its drawing. The copy has to be finished before the bitmap's memory is
            // read directly.
            GdiFlush();
            const auto* p = static_cast<const std::uint32_t*>(bits);
            out.reserve(static_cast<std::size_t>(width) * height);
            // The top byte of a 32-bit BI_RGB pixel carries no colour and is masked off, leaving
            // 0xRRGGBB. Rows of 32-bit pixels have no padding, so pixel (column, row) ends up at
            // row * width + column.
            for (int i = 0; i < width * height; ++i) out.push_back(p[i] & 0xffffff);
        }
        // A bitmap still selected into a device context cannot be deleted, so the old one goes
        // back first.
        SelectObject(memory, old);
        DeleteDC(memory);
    }
    if (dib) DeleteObject(dib);
    ReleaseDC(nullptr, screen);
    return out;
}

std::optional<std::uint32_t> Win32ParentWindow::pixel(std::uintptr_t window, int x, int y) const {
    const auto p = read_pixels(window, x, y, 1, 1);
    if (p.empty()) return std::nullopt;
    return p[0];
}

int Win32ParentWindow::count_pixels(std::uintptr_t window, int x, int y, int width, int height,
                                    const std::function<bool(std::uint32_t)>& pred) const {
    const auto p = read_pixels(window, x, y, width, height);
    // -1 means that nothing could be read, as opposed to 0 for no matching pixel.
    if (p.empty()) return -1;
    int n = 0;
    for (const std::uint32_t c : p) n += pred(c) ? 1 : 0;
    return n;
}

// Each pass empties the queue, runs step, then asks done, and looks at the clock last. So there is
// at least one full pass even with ms at 0, and a condition met in the final pass still counts as
// success.
bool pump_messages_until(const std::function<bool()>& done, int ms, const std::function<void()>& step) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (step) step();
        if (done()) return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        // Wakes for a new message, or after 5 ms at the latest, because step and done may depend
        // on things that post no message. With 12 ms left it waits up to 5, with 3 left up to 3.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(std::min<long long>(left, 5)), QS_ALLINPUT);
    }
}

void pump_messages(int ms) {
    // The condition is never met, so this runs for the full time; the false result means nothing
    // here.
    pump_messages_until([] { return false; }, ms);
}

// The high word of GetQueueStatus tells what is in the queue now, the low word what was added
// since the last look. Timer and paint messages are not in the mask, so a window's running timer
// cannot hold this up. False means that messages kept arriving until the deadline.
bool pump_pending_messages(int ms) {
    // The pass dispatches everything queued so far; what is left then arrived meanwhile.
    return pump_messages_until([] { return HIWORD(GetQueueStatus(kPendingMessages)) == 0; }, ms);
}

bool pump_timer_ticks(int ticks, unsigned period_ms, int ms) {
    // A thread timer: its WM_TIMER has no window, DispatchMessage calls the procedure.
    static int fired = 0;
    // The counter is static because the timer procedure must be a plain function and so cannot
    // capture. Calls share it and must not nest.
    fired = 0;
    // Without a window Windows picks the timer's id itself, and KillTimer below needs that
    // returned value.
    const UINT_PTR timer = SetTimer(nullptr, 0, period_ms, [](HWND, UINT, UINT_PTR, DWORD) { ++fired; });
    if (!timer) return false;
    const bool done = pump_messages_until([&] { return fired >= ticks; }, ms);
    KillTimer(nullptr, timer);
    return done;
}

bool move_pointer_to(int screen_x, int screen_y) {
    // Absolute coordinates run 0..65535 over the primary screen.
    const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    // Guards the divisions by w - 1 and h - 1.
    if (w <= 1 || h <= 1) return false;
    INPUT in{};
    in.type = INPUT_MOUSE;
    // Adding half the divisor rounds to the nearest step. On a screen 1920 wide, x = 0 gives 0, x
    // = 960 gives 32785 and x = 1919 gives 65535.
    in.mi.dx = static_cast<LONG>((screen_x * 65535 + (w - 1) / 2) / (w - 1));
    in.mi.dy = static_cast<LONG>((screen_y * 65535 + (h - 1) / 2) / (h - 1));
    in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    return send_mouse_input(in);
}

// Takes X button numbers: 1 to 3 are left, middle and right, 4 to 7 are wheel steps up, down, left
// and right. The wheel turns on the press; other numbers fail.
bool press_button(int button) {
    switch (button) {
        case 1:
            return send_mouse(MOUSEEVENTF_LEFTDOWN);
        case 2:
            return send_mouse(MOUSEEVENTF_MIDDLEDOWN);
        case 3:
            return send_mouse(MOUSEEVENTF_RIGHTDOWN);
        case 4:
            return turn_wheel(1);
        case 5:
            return turn_wheel(-1);
        case 6:
            return turn_wheel(-1, true);
        case 7:
            return turn_wheel(1, true);
        default:
            return false;
    }
}

bool release_button(int button) {
    switch (button) {
        case 1:
            return send_mouse(MOUSEEVENTF_LEFTUP);
        case 2:
            return send_mouse(MOUSEEVENTF_MIDDLEUP);
        case 3:
            return send_mouse(MOUSEEVENTF_RIGHTUP);
        case 4:
        case 5:
        case 6:
        case 7:
            return true;  // a wheel step has no release
        default:
            return false;
    }
}

bool turn_wheel(int steps, bool horizontal) {
    // One step is WHEEL_DELTA, 120. A step of -1 is stored as the unsigned form of -120, which
    // receivers read back as signed.
    return send_mouse(horizontal ? MOUSEEVENTF_HWHEEL : MOUSEEVENTF_WHEEL, static_cast<DWORD>(steps * WHEEL_DELTA));
}

bool press_key(unsigned short virtual_key) { return send_key(virtual_key, true); }
bool release_key(unsigned short virtual_key) { return send_key(virtual_key, false); }

bool type_text(const std::string& utf8) {
    // The first call measures, the second converts. The length is passed explicitly, so no
    // terminator is counted.
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    std::vector<INPUT> inputs;
    for (const wchar_t unit : wide) {
        for (const DWORD up : {DWORD{0}, DWORD{KEYEVENTF_KEYUP}}) {
            INPUT in{};
            in.type = INPUT_KEYBOARD;
            // With KEYEVENTF_UNICODE the scan code field carries the UTF-16 unit and the virtual
            // key stays 0, so the keyboard layout plays no part. A character beyond the basic
            // plane goes out as its two surrogates, one after the other.
            in.ki.wScan = static_cast<WORD>(unit);
            in.ki.dwFlags = KEYEVENTF_UNICODE | up;
            inputs.push_back(in);
        }
    }
    // Empty text succeeds without a SendInput call.
    return inputs.empty() || send(inputs.data(), static_cast<UINT>(inputs.size()));
}

// Runs the commands from left to right and stops with false at the first unknown or failed one;
// earlier commands keep their effect. Words are split at white space with no quoting, so type
// takes a single word.
bool xdotool(const std::string& arguments) {
    std::istringstream in(arguments);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    std::size_t i = 0;
    auto next = [&](std::string& out) {
        if (i >= words.size()) return false;
        out = words[i++];
        return true;
    };
    // xdotool's pause between key strokes: ours wait until each is handled instead.
    auto skip_delay = [&] {
        if (i + 1 < words.size() && words[i] == "--delay") i += 2;
    };
    std::string command;
    while (next(command)) {
        std::string a, b;
        bool ok = false;
        if (command == "mousemove") {
            if (!next(a)) return false;
            // Moves are synchronous here: the pointer is where it was sent once this returns.
            if (a == "--sync" && !next(a)) return false;
            if (!next(b)) return false;
            const int x = std::atoi(a.c_str()), y = std::atoi(b.c_str());
            ok = move_pointer_to(x, y);
            pump_messages_until(
                [&] {
                    POINT p;
                    return GetCursorPos(&p) && p.x == x && p.y == y;
                },
                500);
        } else if (command == "mousedown" || command == "mouseup" || command == "click") {
            // click [--repeat N] [--delay MS] BUTTON: N clicks MS apart.
            int repeat = 1, delay_ms = 0;
            for (;;) {
                if (i + 1 < words.size() && words[i] == "--repeat") {
                    // The count is at least 1, so "--repeat 0" still clicks once. The two options
                    // may come in either order.
                    repeat = std::max(1, std::atoi(words[i + 1].c_str()));
                } else if (i + 1 < words.size() && words[i] == "--delay") {
                    delay_ms = std::max(0, std::atoi(words[i + 1].c_str()));
                } else {
                    break;
                }
                i += 2;
            }
            if (!next(a)) return false;
            const int button = std::atoi(a.c_str());
            ok = true;
            for (int n = 0; n < repeat; ++n) {
                // The spacing the caller asked for (a double click's, say), not a wait.
                if (n > 0) pump_messages(delay_ms);
                // mousedown does the first half, mouseup the second, click both. The release is
                // sent even if the press failed.
                if (command != "mouseup") ok = press_button(button) && ok;
                if (command != "mousedown") ok = release_button(button) && ok;
            }
        } else if (command == "key" || command == "keydown" || command == "keyup") {
            // One or more chords, up to the next command word.
            ok = true;
            bool any = false;
            skip_delay();
            // The part before the first '+' decides whether a word belongs to this command: in
            // "key a Tab click 1" the loop takes a and Tab and stops at click. A word like
            // "ctrl+nokey" is taken and then fails in key_chord.
            while (i < words.size() && virtual_key_of(words[i].substr(0, words[i].find('+'))).has_value()) {
                ok = key_chord(words[i++], command != "keyup", command != "keydown") && ok;
                // Each chord is handled before the next is sent, so a key may act on what the
                // previous one changed.
                ok = pump_pending_messages() && ok;
                any = true;
            }
            // A key command without any usable chord is a failure.
            ok = ok && any;
        } else if (command == "type") {
            skip_delay();
            ok = next(a) && type_text(a);
        } else {
            return false;
        }
        // Draining the queue after each command lets the next one meet windows that have already
        // reacted.
        if (!ok || !pump_pending_messages()) return false;
    }
    return true;
}

}  // namespace quorle::test
