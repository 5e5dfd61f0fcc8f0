// The clipboard of the X11 window under a private Xvfb: UTF-8 text between two windows of
// this process, to and from another X client, and the bounded wait on an owner that never
// answers.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "hosts/test_editor.hpp"
#include "hosts/xvfb_fixture.hpp"

namespace quorle::test {
namespace {

using namespace quorle::windowing;
using Clock = std::chrono::steady_clock;

const std::string kText = "quorle-preset v1\nupper.drawbar_1 = 8\nnote = ä ⅛ → ⠿\n";

// Another X client on a thread of its own: owns the CLIPBOARD and answers UTF8_STRING
// requests with `text`, or stays silent.
class ForeignOwner {
public:
    ForeignOwner(std::string text, bool answers) : text_(std::move(text)), answers_(answers) {
        display_ = XOpenDisplay(nullptr);
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
        clipboard_ = XInternAtom(display_, "CLIPBOARD", False);
        utf8_ = XInternAtom(display_, "UTF8_STRING", False);
        XSetSelectionOwner(display_, clipboard_, window_, CurrentTime);
        XSync(display_, False);
        thread_ = std::thread([this] { serve(); });
    }
    ~ForeignOwner() {
        stop_ = true;
        thread_.join();
        XDestroyWindow(display_, window_);
        XCloseDisplay(display_);
    }
    int requests() const { return requests_; }

private:
    void serve() {
        while (!stop_) {
            while (XPending(display_)) {
                XEvent e;
                XNextEvent(display_, &e);
                if (e.type != SelectionRequest) continue;
                ++requests_;
                if (!answers_) continue;
                const auto& r = e.xselectionrequest;
                XSelectionEvent reply{};
                reply.type = SelectionNotify;
                reply.requestor = r.requestor;
                reply.selection = r.selection;
                reply.target = r.target;
                reply.time = r.time;
                reply.property = None;
                if (r.target == utf8_) {
                    XChangeProperty(display_, r.requestor, r.property, utf8_, 8, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(text_.data()),
                                    static_cast<int>(text_.size()));
                    reply.property = r.property;
                }
                XSendEvent(display_, r.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
                XFlush(display_);
            }
            pollfd p{ConnectionNumber(display_), POLLIN, 0};
            ::poll(&p, 1, 10);
        }
    }

    std::string text_;
    bool answers_;
    Display* display_;
    ::Window window_;
    Atom clipboard_, utf8_;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    std::thread thread_;
};

class WindowingClipboardTest : public XvfbTest {
protected:
    void open(TestEditor& editor) { ASSERT_TRUE(editor.open(parent().id())); }
};

TEST_F(WindowingClipboardTest, TextTravelsBetweenTwoWindowsOfOneProcess) {
    TestEditor a, b;
    open(a);
    open(b);
    ASSERT_TRUE(a.window()->write_clipboard(kText).ok());
    // b asks the X server who owns the clipboard, and a (same thread) cannot answer: the read
    // must neither wait for it nor fail.
    const auto start = Clock::now();
    const auto got = b.window()->read_clipboard();
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(200));
    ASSERT_TRUE(got.ok()) << got.error;
    EXPECT_EQ(*got.text, kText);
    // The owner reads its own text too, and an empty text is a text.
    ASSERT_TRUE(b.window()->write_clipboard("").ok());
    const auto empty = a.window()->read_clipboard();
    ASSERT_TRUE(empty.ok()) << empty.error;
    EXPECT_EQ(*empty.text, "");
}

TEST_F(WindowingClipboardTest, ReadsTheTextOfAnotherClient) {
    TestEditor editor;
    open(editor);
    ForeignOwner owner(kText, true);
    const auto got = editor.window()->read_clipboard();
    ASSERT_TRUE(got.ok()) << got.error;
    EXPECT_EQ(*got.text, kText);
    EXPECT_GE(owner.requests(), 1);
}

TEST_F(WindowingClipboardTest, AnotherClientReadsOurText) {
    TestEditor editor;
    open(editor);
    ASSERT_TRUE(editor.window()->write_clipboard(kText).ok());
    std::optional<std::string> pasted;
    std::atomic<bool> answered{false};
    std::thread reader([&] {
        pasted = read_clipboard_as_other_client(3000);
        answered = true;
    });
    // The host's loop keeps running while the other program asks.
    pump_until(
        [&] {
            editor.on_fd();
            editor.on_timer();
        },
        [&] { return answered.load(); }, 3000);
    reader.join();
    ASSERT_TRUE(pasted);
    EXPECT_EQ(*pasted, kText);
}

TEST_F(WindowingClipboardTest, ASilentOwnerTimesOutWithinAboutOneSecond) {
    TestEditor editor;
    open(editor);
    ForeignOwner silent("never sent", false);
    const auto start = Clock::now();
    const auto got = editor.window()->read_clipboard();
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    EXPECT_FALSE(got.ok());
    EXPECT_EQ("clipboard read failed: " + got.error, "clipboard read failed: timed out");
    EXPECT_GE(waited, 900);
    // Two seconds of slack past the timeout: a loaded machine may not run this thread at once.
    EXPECT_LE(waited, 3000);
    // The window still works afterwards.
    ASSERT_TRUE(editor.window()->write_clipboard("after").ok());
    EXPECT_EQ(editor.window()->read_clipboard().text, "after");
}

TEST_F(WindowingClipboardTest, AnEmptyClipboardFailsAtOnce) {
    TestEditor editor;
    open(editor);
    const auto start = Clock::now();
    const auto got = editor.window()->read_clipboard();
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(200));
    EXPECT_FALSE(got.ok());
    EXPECT_EQ(got.error, "the clipboard holds no text");
}

TEST_F(WindowingClipboardTest, ClosingGivesUpTheClipboard) {
    TestEditor a, b;
    open(a);
    open(b);
    ASSERT_TRUE(a.window()->write_clipboard(kText).ok());
    a.close();
    const auto got = b.window()->read_clipboard();
    EXPECT_FALSE(got.ok());
}

}  // namespace
}  // namespace quorle::test
