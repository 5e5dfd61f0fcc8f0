// The editor's subscriptions: which window events become messages, with the browser closed
// and open, and with or without a widget having captured the key.
#include <gtest/gtest.h>

#include "src/editor/editor_subscriptions.hpp"

namespace quorle::editor {
namespace {

namespace sh = quorle::pallidor::shell;
namespace tk = quorle::toolkit;
using N = tk::keyboard::Named;

tk::keyboard::KeyPressed key(N n) { return {tk::keyboard::Key{n}, {}, {}}; }

// The shell's messages among what the subscription answers (the modulation drag's filter
// answers pointer events and Escape as well; it has its own test below).
std::vector<Message> collect(const sh::EditorShell& shell, const tk::Event& e, tk::Status s = tk::Status::Ignored) {
    std::vector<Message> all, out;
    gui_subscription(shell).collect(e, s, all);
    for (auto& m : all)
        if (!std::holds_alternative<Modulation>(m)) out.push_back(std::move(m));
    return out;
}

std::optional<sh::BrowserMessage> browser_message(const std::vector<Message>& out) {
    if (out.size() != 1) return std::nullopt;
    const auto* shell = std::get_if<Shell>(&out[0]);
    if (!shell) return std::nullopt;
    const auto* b = std::get_if<sh::shell_msg::Browser>(&shell->message);
    if (!b) return std::nullopt;
    return b->message;
}

TEST(EditorSubscriptions, BrowserKeysExistOnlyWhileTheBrowserIsOpen) {
    sh::EditorShell shell;
    for (N n : {N::ArrowDown, N::ArrowUp, N::Enter, N::Escape}) EXPECT_TRUE(collect(shell, key(n)).empty());
    shell.browser.open = true;
    const auto down = browser_message(collect(shell, key(N::ArrowDown)));
    ASSERT_TRUE(down && std::holds_alternative<sh::browser::Step>(*down));
    EXPECT_EQ(std::get<sh::browser::Step>(*down).direction, sh::StepDirection::Forward);
    const auto up = browser_message(collect(shell, key(N::ArrowUp)));
    ASSERT_TRUE(up && std::holds_alternative<sh::browser::Step>(*up));
    EXPECT_EQ(std::get<sh::browser::Step>(*up).direction, sh::StepDirection::Backward);
    EXPECT_TRUE(collect(shell, key(N::Tab)).empty());
    EXPECT_TRUE(collect(shell, tk::keyboard::KeyPressed{tk::keyboard::Key{std::string("a")}, {}, "a"}).empty());
}

// The keys the window takes from the host are exactly those the subscriptions act on in the
// state: none at rest, so every key of a player who clicked a control stays the host's.
TEST(EditorSubscriptions, TheKeysInUseAreThoseTheFiltersActOn) {
    struct Case {
        const char* what;
        bool browser_open, dragging, selected;
        std::vector<N> keys;
    };
    const Case cases[] = {
        {"at rest", false, false, false, {}},
        {"browser open", true, false, false, {N::Enter, N::Escape, N::ArrowUp, N::ArrowDown}},
        {"a modulation drag", false, true, false, {N::Escape}},
        {"a source selected", false, false, true, {N::Escape}},
        {"browser open with a source selected", true, false, true, {N::Enter, N::Escape, N::ArrowUp, N::ArrowDown}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sh::EditorShell shell;
        shell.browser.open = c.browser_open;
        const tk::KeyUse use = subscription_keys(shell, c.dragging, c.selected);
        EXPECT_FALSE(use.typing) << "typing is the search field's own";
        tk::KeyUse expected;
        for (N n : c.keys) expected.add(n);
        EXPECT_EQ(use, expected);
        // Every key in use is one a filter answers in that state.
        for (N n : c.keys) {
            std::vector<Message> all;
            gui_subscription(shell, c.dragging).collect(key(n), tk::Status::Ignored, all);
            EXPECT_FALSE(all.empty()) << int(n);
        }
    }
}

TEST(EditorSubscriptions, EnterConfirmsOnceWhileArrowsAndEscapeActEvenWhenCaptured) {
    sh::EditorShell shell;
    shell.browser.open = true;
    const auto enter = browser_message(collect(shell, key(N::Enter)));
    ASSERT_TRUE(enter && std::holds_alternative<sh::browser::Confirm>(*enter));
    // The search field took Enter and confirmed by itself.
    EXPECT_TRUE(collect(shell, key(N::Enter), tk::Status::Captured).empty());
    const auto down = browser_message(collect(shell, key(N::ArrowDown), tk::Status::Captured));
    EXPECT_TRUE(down && std::holds_alternative<sh::browser::Step>(*down));
    const auto esc = browser_message(collect(shell, key(N::Escape), tk::Status::Captured));
    EXPECT_TRUE(esc && std::holds_alternative<sh::browser::Cancel>(*esc));
}

TEST(EditorSubscriptions, OnlyTheRefreshEventTicks) {
    sh::EditorShell shell;
    const auto tick = collect(shell, tk::window::Refresh{});
    ASSERT_EQ(tick.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<sh::shell_msg::Tick>(std::get<Shell>(tick[0]).message));
    EXPECT_TRUE(collect(shell, tk::mouse::CursorMoved{{0, 0}}).empty());
    // A left release is the rack's drag end, not a tick.
    const auto released = collect(shell, tk::mouse::ButtonReleased{tk::mouse::Button::Left});
    ASSERT_EQ(released.size(), 1u);
    EXPECT_TRUE(
        std::holds_alternative<pallidor::fx_rack::rack_msg::DragReleased>(std::get<FxRack>(released[0]).message));
    const auto resized = collect(shell, tk::window::Resized{{1000, 640}});
    ASSERT_EQ(resized.size(), 1u);
    const auto& r = std::get<sh::shell_msg::WindowResized>(std::get<Shell>(resized[0]).message);
    EXPECT_EQ(r.width, 1000);
    EXPECT_EQ(r.height, 640);
}

TEST(EditorSubscriptions, TheModulationFilterTurnsPointerAndEscapeIntoDragMessages) {
    namespace mm = pallidor::modulation::mod_msg;
    struct Case {
        const char* what;
        tk::Event event;
        std::optional<std::size_t> message;  // the ModulationMessage's alternative
    };
    const Case cases[] = {
        {"move", tk::mouse::CursorMoved{{12.5f, 40}}, 1},
        {"left release", tk::mouse::ButtonReleased{tk::mouse::Button::Left}, 2},
        {"lost capture", tk::mouse::ButtonReleased{tk::mouse::Button::Left, true}, 3},
        {"left the window", tk::mouse::CursorLeft{}, 3},
        {"escape", key(N::Escape), 4},
        {"right release", tk::mouse::ButtonReleased{tk::mouse::Button::Right}, std::nullopt},
        {"press", tk::mouse::ButtonPressed{tk::mouse::Button::Left}, std::nullopt},
        {"enter key", key(N::Enter), std::nullopt},
        {"refresh", tk::window::Refresh{}, std::nullopt},
    };
    for (const Case& c : cases) {
        for (tk::Status status : {tk::Status::Ignored, tk::Status::Captured}) {
            const auto m = mod_event_filter(c.event, status);
            ASSERT_EQ(m.has_value(), c.message.has_value()) << c.what;
            if (m) {
                EXPECT_EQ(m->index(), *c.message) << c.what;
            }
        }
    }
    const auto moved = mod_event_filter(tk::mouse::CursorMoved{{12.5f, 40}}, tk::Status::Ignored);
    EXPECT_EQ(std::get<mm::CursorMoved>(*moved).x, 12.5f);
    EXPECT_EQ(std::get<mm::CursorMoved>(*moved).y, 40.0f);
    // With the window's size known, a move past any of its edges is the pointer leaving it (a
    // held button keeps the window from reporting that).
    struct Edge {
        const char* what;
        tk::Point at;
        bool cancels;
    };
    const Edge edges[] = {
        {"inside", {450, 290}, false},     {"top-left corner", {0, 0}, false},
        {"right of it", {950, 290}, true}, {"on the right edge", {900, 290}, true},
        {"left of it", {-1, 290}, true},   {"above", {450, -0.5f}, true},
        {"below", {450, 600}, true},
    };
    for (const Edge& e : edges) {
        const auto m = mod_event_filter(tk::mouse::CursorMoved{e.at}, tk::Status::Captured, tk::Size{900, 580});
        ASSERT_TRUE(m) << e.what;
        EXPECT_EQ(std::holds_alternative<mm::DragCancelled>(*m), e.cancels) << e.what;
    }
    EXPECT_TRUE(std::holds_alternative<mm::CursorMoved>(
        *mod_event_filter(tk::mouse::CursorMoved{{950, 290}}, tk::Status::Ignored)))
        << "no size known: only the window's own leaving cancels";
    // Always subscribed, wrapped into the program's message.
    sh::EditorShell shell;
    std::vector<Message> out;
    gui_subscription(shell).collect(key(N::Escape), tk::Status::Ignored, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<mm::Released>(std::get<Modulation>(out[0]).message));
}

}  // namespace
}  // namespace quorle::editor
