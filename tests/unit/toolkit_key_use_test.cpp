// Which keys an application uses, as the runtime tells its platform: a focused text field types,
// an open menu takes Escape, and the app adds the keys of its subscriptions; nothing is told
// while nothing changes, and the use ends with what started it.
#include <gtest/gtest.h>

#include "toolkit_support.hpp"

namespace tk = quorle::toolkit;

namespace {

using KeyUseMsg = std::string;

// Runs a small application on a fake platform and checks which keys that platform is told are in
// use. A table of steps clicks and types through the window, each step starting from the focus,
// open menu and selection the previous one left. After a step the set in use joins what the
// widgets take with what the app's key_use returns, and the platform's key_uses list grows by one
// entry only if that set changed.
tk::Element<KeyUseMsg> key_use_space(float w, float h) { return tk::Space{tk::Length::fixed(w), tk::Length::fixed(h)}; }

// A text field (0..200 x 0..28.2), a pick list below it (at y 40) and a button (at y 100) that
// selects something Escape clears, as the app's own key.
struct KeyUseApp {
    using Message = KeyUseMsg;
    struct State {
        bool selected = false;
        std::string text;
    };
    struct Init {};
    struct Context {};
    static State create(Init, Context) { return {}; }
    static tk::Task<KeyUseMsg> update(State& s, KeyUseMsg m) {
        if (m == "select") s.selected = true;
        if (m == "escape") s.selected = false;
        // A search from position 0 can match only at the start, so this is a prefix test;
        // substr(6) then drops "input:", leaving "a" of "input:a".
        if (m.rfind("input:", 0) == 0) s.text = m.substr(6);
        return tk::Task<KeyUseMsg>::none();
    }
    static tk::Element<KeyUseMsg> view(const State& s) {
        tk::Stack<KeyUseMsg> st;
        st.add(key_use_space(300, 300));
        st.add(tk::text_input<KeyUseMsg>("Search", s.text)
                   .on_input([](std::string v) { return "input:" + v; })
                   .width(tk::Length::fixed(200)));
        st.add(tk::pick_list<KeyUseMsg, int>(
                   {0, 1}, 0, [](int v) { return "pick:" + std::to_string(v); },
                   [](const int& v) { return "Option " + std::to_string(v); })
                   .width(tk::Length::fixed(120)),
               tk::Placement{tk::Point{0, 40}});
        st.add(tk::button<KeyUseMsg>(key_use_space(40, 20)).on_press("select"), tk::Placement{tk::Point{200, 250}});
        return st;
    }
    static tk::Subscription<KeyUseMsg> subscription(const State&) {
        // The status is ignored, so Escape publishes "escape" even if a widget captured the press;
        // with nothing selected that message changes nothing.
        return tk::Subscription<KeyUseMsg>::events([](const tk::Event& e, tk::Status) -> std::optional<KeyUseMsg> {
            const auto* k = std::get_if<tk::keyboard::KeyPressed>(&e);
            if (k && k->key.is(tk::keyboard::Named::Escape)) return KeyUseMsg{"escape"};
            return std::nullopt;
        });
    }
    // Reports only the app's own share, from the state alone. It names the key the subscription
    // listens for, so the two must change together.
    static tk::KeyUse key_use(const State& s) {
        return s.selected ? tk::KeyUse{}.add(tk::keyboard::Named::Escape) : tk::KeyUse{};
    }
};
static_assert(tk::UsesKeys<KeyUseApp>);

TEST(ToolkitKeyUse, TheRuntimeTellsEachChangeOfTheKeysInUse) {
    using N = tk::keyboard::Named;
    tk::testing::FakePlatform platform;
    tk::Runtime<KeyUseApp> rt(platform, {}, {}, {300, 300});
    // The move comes first because the press and release carry no position of their own.
    auto click = [&](float x, float y) {
        rt.handle(tk::mouse::CursorMoved{{x, y}});
        rt.handle(tk::mouse::ButtonPressed{});
        rt.handle(tk::mouse::ButtonReleased{});
    };
    auto press = [&](tk::keyboard::Key k, std::string text = "") {
        rt.handle(tk::keyboard::KeyPressed{std::move(k), {}, std::move(text)});
    };
    const tk::KeyUse none, typing = tk::KeyUse::text(), escape = tk::KeyUse{}.add(N::Escape);

    EXPECT_TRUE(platform.key_uses.empty()) << "at rest the keys are the host's";
    click(150, 200);
    EXPECT_TRUE(platform.key_uses.empty()) << "a click on nothing that uses keys changes nothing";

    struct Step {
        const char* what;
        std::function<void()> act;
        tk::KeyUse use;
    };
    // Order matters: the selection made in the sixth step lasts until the last one, which is why
    // focusing the field in between expects text and Escape together.
    const Step steps[] = {
        {"a click in the field focuses it", [&] { click(20, 10); }, typing},
        {"typing keeps it", [&] { press({"a"}, "a"); }, typing},
        {"Escape leaves the field", [&] { press({N::Escape}); }, none},
        {"the menu opens", [&] { click(20, 45); }, escape},
        {"Escape closes it", [&] { press({N::Escape}); }, none},
        {"the app selects", [&] { click(210, 255); }, escape},
        {"and the field types as well", [&] { click(20, 10); }, tk::KeyUse::text().add(N::Escape)},
        {"a press elsewhere leaves the field, the selection stays", [&] { click(150, 200); }, escape},
        {"the app's Escape clears the selection", [&] { press({N::Escape}); }, none},
    };
    std::size_t told = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // Taken before the step acts; afterwards both sides should be equal and no change would
        // ever be expected.
        const bool changes = rt.key_use() != s.use;
        s.act();
        EXPECT_EQ(rt.key_use(), s.use);
        if (changes) {
            // Asserted rather than expected, so that back() is not reached on an empty list.
            ASSERT_EQ(platform.key_uses.size(), ++told) << "told once per change";
            EXPECT_EQ(platform.key_uses.back(), s.use);
        } else {
            EXPECT_EQ(platform.key_uses.size(), told) << "nothing told without a change";
        }
    }
    // The Escape presses carry no text, so the single typed letter is all the field has reported.
    EXPECT_EQ(rt.state().text, "a");
}

}  // namespace
