// The Windows clipboard for UTF-8 text, as CF_UNICODETEXT. The clipboard is one per desktop
// and held open by one window at a time: opening it is retried for up to kClipboardTimeoutMs
// while another program holds it, so a busy clipboard costs the host's GUI thread at most
// about a second, never a hang. What we write stays on the clipboard after the window closes.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <cwchar>

#include "windowing/win32_text.hpp"
#include "windowing/win32_window.hpp"

namespace quorle::windowing {

namespace {

using Clock = std::chrono::steady_clock;

ClipboardResult failure(std::string why) { return {std::nullopt, std::move(why)}; }

// Opens the clipboard for `owner`, retrying while another window has it open.
bool open_clipboard(HWND owner) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(kClipboardTimeoutMs);
    for (;;) {
        if (OpenClipboard(owner)) return true;
        if (Clock::now() >= deadline) return false;
        Sleep(10);
    }
}

}  // namespace

ClipboardResult Win32Window::write_clipboard(std::string text) {
    // Without a window of ours the clipboard would take the data and drop it (no owner).
    if (!hwnd_) return failure("the window is gone");
    const std::wstring wide = utf16_of_utf8(text);
    if (!open_clipboard(hwnd_)) return failure("timed out");
    ClipboardResult result = failure("could not take ownership of the clipboard");
    if (EmptyClipboard()) {
        const std::size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
        if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
            if (void* p = GlobalLock(memory)) {
                std::memcpy(p, wide.c_str(), bytes);
                GlobalUnlock(memory);
                // On success the clipboard owns the memory; on failure it stays ours to free.
                if (SetClipboardData(CF_UNICODETEXT, memory))
                    result = {std::move(text), {}};
                else
                    GlobalFree(memory);
            } else {
                GlobalFree(memory);
            }
        }
    }
    CloseClipboard();
    return result;
}

ClipboardResult Win32Window::read_clipboard() {
    if (!IsClipboardFormatAvailable(CF_UNICODETEXT)) return failure("the clipboard holds no text");
    if (!open_clipboard(hwnd_)) return failure("timed out");
    ClipboardResult result = failure("the clipboard holds no text");
    if (HANDLE memory = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* p = static_cast<const wchar_t*>(GlobalLock(memory))) {
            // Another program's data: never read past its block, terminated or not.
            const std::size_t units = GlobalSize(memory) / sizeof(wchar_t);
            result = {utf8_of_utf16(std::wstring_view(p, wcsnlen(p, units))), {}};
            GlobalUnlock(memory);
        }
    }
    CloseClipboard();
    return result;
}

}  // namespace quorle::windowing
