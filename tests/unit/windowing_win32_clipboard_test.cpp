// The clipboard of the Win32 window under Wine: UTF-8 text as CF_UNICODETEXT between two
// windows, to and from another window (on a thread of its own, as another program's would be),
// the bounded wait while another window holds the clipboard open, and malformed text either way.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "hosts/test_editor.hpp"
#include "hosts/win32_display_fixture.hpp"

namespace quorle::test {
namespace {

using namespace quorle::windowing;
using Clock = std::chrono::steady_clock;

// Non-ASCII throughout, and one character outside the BMP (a surrogate pair in UTF-16).
const std::string kText =
    "quorle-preset v1\nupper.drawbar_1 = 8\nnote = \xc3\xa4 \xe2\x85\x9b \xe2\x86\x92 \xe2\xa0\xbf \xf0\x9d\x84\x9e\n";
const std::wstring kWide = L"quorle-preset v1\nupper.drawbar_1 = 8\nnote = \u00e4 \u215b \u2192 \u283f \xd834\xdd1e\n";

// Another window on a thread of its own, as another program's.
class OtherWindow {
public:
    // Runs `job` with the clipboard opened by a window of another thread; the clipboard stays
    // open for `hold_ms` after it. `job` may be empty.
    // Meanwhile this thread runs its messages: emptying the clipboard sends WM_DESTROYCLIPBOARD
    // to the previous owner, which may be a window of ours.
    static void with_clipboard(const std::function<void()>& job, int hold_ms = 0) {
        std::atomic<bool> done{false};
        std::thread t([&] {
            HWND w = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
            if (OpenClipboard(w)) {
                if (job) job();
                Sleep(static_cast<DWORD>(hold_ms));
                CloseClipboard();
            }
            DestroyWindow(w);
            done = true;
        });
        pump_messages_until([&] { return done.load(); }, 10000);
        t.join();
    }
    // Puts `bytes` (UTF-16 units, not necessarily terminated) on the clipboard as text.
    static void put(const void* bytes, std::size_t size) {
        with_clipboard([&] {
            EmptyClipboard();
            HGLOBAL m = GlobalAlloc(GMEM_MOVEABLE, size);
            std::memcpy(GlobalLock(m), bytes, size);
            GlobalUnlock(m);
            SetClipboardData(CF_UNICODETEXT, m);
        });
    }
    static std::wstring read() {
        std::wstring out;
        with_clipboard([&] {
            if (HANDLE m = GetClipboardData(CF_UNICODETEXT)) {
                out = static_cast<const wchar_t*>(GlobalLock(m));
                GlobalUnlock(m);
            }
        });
        return out;
    }
};

class Win32ClipboardTest : public Win32DisplayTest {
protected:
    void open(TestEditor& editor) { ASSERT_TRUE(editor.open(parent().id())); }
};

TEST_F(Win32ClipboardTest, TextTravelsBetweenTwoWindowsAndStaysAfterTheWriterCloses) {
    TestEditor a, b;
    open(a);
    open(b);
    ASSERT_TRUE(a.window()->write_clipboard(kText).ok());
    const auto got = b.window()->read_clipboard();
    ASSERT_TRUE(got.ok()) << got.error;
    EXPECT_EQ(*got.text, kText);
    // The system keeps the text: it outlives the window that wrote it.
    a.close();
    EXPECT_EQ(b.window()->read_clipboard().text, kText);
    // An empty text is a text.
    ASSERT_TRUE(b.window()->write_clipboard("").ok());
    const auto empty = b.window()->read_clipboard();
    ASSERT_TRUE(empty.ok()) << empty.error;
    EXPECT_EQ(*empty.text, "");
}

TEST_F(Win32ClipboardTest, AnotherWindowReadsOurTextAsUtf16) {
    TestEditor editor;
    open(editor);
    ASSERT_TRUE(editor.window()->write_clipboard(kText).ok());
    EXPECT_EQ(OtherWindow::read(), kWide);
}

TEST_F(Win32ClipboardTest, ReadsTheTextAnotherWindowPutThere) {
    TestEditor editor;
    open(editor);
    OtherWindow::put(kWide.c_str(), (kWide.size() + 1) * sizeof(wchar_t));
    const auto got = editor.window()->read_clipboard();
    ASSERT_TRUE(got.ok()) << got.error;
    EXPECT_EQ(*got.text, kText);
}

TEST_F(Win32ClipboardTest, MalformedTextIsReplacedNotTrusted) {
    TestEditor editor;
    open(editor);
    // Invalid UTF-8 written: each bad byte becomes U+FFFD, the rest survives.
    ASSERT_TRUE(editor.window()
                    ->write_clipboard("a\xff"
                                      "b\xc3")
                    .ok());
    EXPECT_EQ(OtherWindow::read(), std::wstring(L"a\ufffdb\ufffd"));

    struct Case {
        const char* name;
        std::wstring units;
        bool terminated;
        std::string expected;
    };
    const Case cases[] = {
        {"lone high surrogate", std::wstring(L"x") + wchar_t(0xd834) + L"y", true, "x\xef\xbf\xbdy"},
        {"lone low surrogate at the end", std::wstring(L"x") + wchar_t(0xdd1e), true, "x\xef\xbf\xbd"},
        // Another program's block without its terminating zero: nothing past the block is
        // read (the system may make its last unit the terminator).
        {"no terminator", L"abc", false, "abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OtherWindow::put(c.units.c_str(), (c.units.size() + (c.terminated ? 1 : 0)) * sizeof(wchar_t));
        const auto got = editor.window()->read_clipboard();
        ASSERT_TRUE(got.ok()) << got.error;
        if (c.terminated) {
            EXPECT_EQ(*got.text, c.expected);
        } else {
            EXPECT_TRUE(c.expected.starts_with(*got.text) && got.text->size() + 1 >= c.expected.size()) << *got.text;
        }
    }
}

TEST_F(Win32ClipboardTest, ABusyClipboardIsWaitedForAtMostAboutOneSecond) {
    TestEditor editor;
    open(editor);
    ASSERT_TRUE(editor.window()->write_clipboard("before").ok());
    struct Case {
        int hold_ms;
        bool ok;
    };
    for (const Case c : {Case{300, true}, Case{1600, false}}) {
        SCOPED_TRACE(c.hold_ms);
        std::atomic<bool> opened{false};
        ClipboardResult got;
        long long waited = 0;
        std::thread holder([&] { OtherWindow::with_clipboard([&] { opened = true; }, c.hold_ms); });
        while (!opened) Sleep(1);
        const auto start = Clock::now();
        got = editor.window()->read_clipboard();
        waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        holder.join();
        EXPECT_EQ(got.ok(), c.ok) << got.error;
        if (c.ok) {
            EXPECT_EQ(got.text, "before");
            EXPECT_GE(waited, 200);
        } else {
            EXPECT_EQ("clipboard read failed: " + got.error, "clipboard read failed: timed out");
            EXPECT_GE(waited, 900);
            // Two seconds of slack past the timeout: a loaded machine may not run this thread at once.
            EXPECT_LE(waited, 3000);
        }
    }
    // The window still works afterwards.
    ASSERT_TRUE(editor.window()->write_clipboard("after").ok());
    EXPECT_EQ(editor.window()->read_clipboard().text, "after");
}

TEST_F(Win32ClipboardTest, AClipboardWithoutTextFailsAtOnce) {
    TestEditor editor;
    open(editor);
    OtherWindow::with_clipboard([] { EmptyClipboard(); });
    const auto start = Clock::now();
    const auto got = editor.window()->read_clipboard();
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(200));
    EXPECT_FALSE(got.ok());
    EXPECT_EQ(got.error, "the clipboard holds no text");
}

}  // namespace
}  // namespace quorle::test
