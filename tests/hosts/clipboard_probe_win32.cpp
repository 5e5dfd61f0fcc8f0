#include <windows.h>

#include <chrono>

#include "hosts/clipboard_probe.hpp"

namespace quorle::test {

namespace {

std::optional<std::string> utf8_of(const wchar_t* text, std::size_t max_units) {
    std::size_t n = 0;
    while (n < max_units && text[n] != 0) ++n;
    if (n == 0) return std::string();
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return std::nullopt;
    std::string out(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(n), out.data(), bytes, nullptr, nullptr);
    return out;
}

// The text on the open clipboard; none without CF_UNICODETEXT.
std::optional<std::string> unicode_text() {
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    if (!data) return std::nullopt;
    const auto* text = static_cast<const wchar_t*>(GlobalLock(data));
    if (!text) return std::nullopt;
    auto out = utf8_of(text, GlobalSize(data) / sizeof(wchar_t));
    GlobalUnlock(data);
    return out;
}

}  // namespace

// The clipboard is opened for no window, as a program without one does; while another holds it
// open, this retries with the loop running.
std::optional<std::string> read_clipboard_as_other_program(TestRunLoop& loop, int timeout_ms) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        if (OpenClipboard(nullptr)) {
            auto text = unicode_text();
            CloseClipboard();
            return text;
        }
        if (Clock::now() > deadline) return std::nullopt;
        loop.run_for(10);
    }
}

}  // namespace quorle::test
