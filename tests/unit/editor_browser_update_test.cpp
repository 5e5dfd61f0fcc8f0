// The preset browser's state machine: opening and closing, going back on Escape, keeping on
// Enter, stepping with wrap-around through the filtered list, and the filters.
#include <gtest/gtest.h>

#include "pallidor/src/shell/browser_state.hpp"

namespace {

using namespace quorle::pallidor::shell;
using kestrune::presets::PresetCategory;

constexpr std::uint8_t kNone = kNoPreset;

class BrowserUpdate : public ::testing::Test {
protected:
    BrowserState state = browser_state_new(all_factory_presets());

    std::uint8_t send(const BrowserMessage& m, std::uint8_t current) {
        return browser_update(state, m, current).preset;
    }
    std::uint8_t step(StepDirection d, std::uint8_t current) { return send(browser::Step{d}, current); }
    void only_category(PresetCategory c) { send(browser::SetCategory{static_cast<std::uint8_t>(c)}, 0); }
};

TEST_F(BrowserUpdate, ToggleOpensWithFocusAndClosesWithoutLoading) {
    const BrowserResult opened = browser_update(state, browser::Toggle{5}, 5);
    EXPECT_TRUE(state.open);
    EXPECT_EQ(state.preset_at_open, 5);
    EXPECT_EQ(opened.preset, kNone);
    ASSERT_TRUE(opened.focus.has_value());
    EXPECT_EQ(*opened.focus, "preset-browser-search");

    const BrowserResult closed = browser_update(state, browser::Toggle{9}, 5);
    EXPECT_FALSE(state.open);
    EXPECT_EQ(closed.preset, kNone);
    EXPECT_FALSE(closed.focus.has_value());
    EXPECT_EQ(state.preset_at_open, 5);  // kept until the next opening
}

TEST_F(BrowserUpdate, EscapeGoesBackToThePresetAtOpening) {
    send(browser::Toggle{5}, 5);
    std::uint8_t current = 5;
    for (int i = 0; i < 3; ++i) current = step(StepDirection::Forward, current);
    EXPECT_NE(current, 5);
    EXPECT_EQ(send(browser::Cancel{}, current), 5);
    EXPECT_FALSE(state.open);
    EXPECT_EQ(state.preset_at_open, kNone);

    // Escape at once loads nothing, and so does going back from a modified sound (255).
    send(browser::Toggle{5}, 5);
    EXPECT_EQ(send(browser::Cancel{}, 5), kNone);
    send(browser::Toggle{kNone}, 5);
    step(StepDirection::Forward, 5);
    EXPECT_EQ(send(browser::Cancel{}, 6), kNone);
}

TEST_F(BrowserUpdate, RememberedIndexOutsideTheTableLoadsNothing) {
    send(browser::Toggle{77}, 3);
    EXPECT_EQ(send(browser::Cancel{}, 3), kNone);
    EXPECT_EQ(send(browser::Select{55}, 3), kNone);
    EXPECT_EQ(send(browser::Select{254}, 3), kNone);
}

TEST_F(BrowserUpdate, ConfirmKeepsOrLoadsTheFirstMatch) {
    EXPECT_EQ(send(browser::Confirm{}, 2), kNone);  // closed: Enter does nothing
    EXPECT_FALSE(state.open);

    send(browser::Toggle{2}, 2);
    send(browser::Search{"bass"}, 2);
    EXPECT_EQ(send(browser::Confirm{}, 2), 21);  // Jazz filtered out: first match
    EXPECT_FALSE(state.open);

    send(browser::Toggle{43}, 43);
    EXPECT_EQ(send(browser::Confirm{}, 43), kNone);  // Driven Bass still listed: stays

    send(browser::Toggle{43}, 43);
    send(browser::Search{"zzz"}, 43);
    EXPECT_EQ(send(browser::Confirm{}, 43), kNone);  // nothing listed: nothing loaded
}

TEST_F(BrowserUpdate, SelectLoadsAndKeepsTheBrowserOpen) {
    send(browser::Toggle{0}, 0);
    only_category(PresetCategory::Bass);
    EXPECT_EQ(send(browser::Select{31}, 0), 31);
    EXPECT_EQ(send(browser::Select{0}, 0), 0);  // the current one again: reload
    EXPECT_TRUE(state.open);
    EXPECT_EQ(state.filter.category, static_cast<std::uint8_t>(PresetCategory::Bass));
}

TEST_F(BrowserUpdate, StepWrapsInsideTheFilteredList) {
    only_category(PresetCategory::Bass);  // 21, 43, 44
    struct Case {
        StepDirection d;
        std::uint8_t from, to;
    };
    const Case cases[] = {
        {StepDirection::Forward, 21, 43},  {StepDirection::Forward, 44, 21},   // wrap to first
        {StepDirection::Backward, 43, 21}, {StepDirection::Backward, 21, 44},  // wrap to last
        {StepDirection::Forward, 2, 21},   {StepDirection::Backward, 2, 21},   // not listed: first
    };
    for (const Case& c : cases) EXPECT_EQ(step(c.d, c.from), c.to) << int(c.from);
    EXPECT_FALSE(state.open);  // the bar's arrows step with the browser closed
}

TEST_F(BrowserUpdate, StepWithNoMatchesWalksAllPresetsInCategoryOrder) {
    send(browser::Search{"zzz"}, 0);
    EXPECT_EQ(step(StepDirection::Forward, 0), 21);
    EXPECT_EQ(step(StepDirection::Backward, 0), 51);  // Industrial ends the category order
    EXPECT_EQ(step(StepDirection::Forward, 54), 1);   // Vibrato Flute ends Lead, Keys follow
    EXPECT_EQ(step(StepDirection::Forward, 51), 0);

    // A list of one: stepping returns the same preset, which reloads it.
    send(browser::Search{"industrial"}, 51);
    EXPECT_EQ(step(StepDirection::Forward, 51), 51);
}

TEST_F(BrowserUpdate, FiltersChangeAndClear) {
    send(browser::ToggleTag{static_cast<std::uint8_t>(CharacterTag::Dark)}, 0);
    send(browser::ToggleTag{static_cast<std::uint8_t>(CharacterTag::Short)}, 0);
    EXPECT_EQ(state.filter.tags, tag_bit(CharacterTag::Dark) | tag_bit(CharacterTag::Short));
    send(browser::ToggleTag{static_cast<std::uint8_t>(CharacterTag::Dark)}, 0);
    EXPECT_EQ(state.filter.tags, tag_bit(CharacterTag::Short));
    send(browser::ToggleTag{40}, 0);  // not a bit of the set: ignored
    EXPECT_EQ(state.filter.tags, tag_bit(CharacterTag::Short));

    EXPECT_TRUE(browser_has_filters(state));
    send(browser::ClearFilters{}, 0);
    EXPECT_FALSE(browser_has_filters(state));
    send(browser::Search{" \t "}, 0);
    EXPECT_FALSE(browser_has_filters(state));  // a blank search filters nothing
    EXPECT_EQ(browser_visible_presets(state).size(), 55u);
    only_category(PresetCategory::Vocal);
    EXPECT_TRUE(browser_has_filters(state));
    EXPECT_TRUE(browser_visible_presets(state).empty());
}

TEST_F(BrowserUpdate, FiltersSurviveClosingAndReopening) {
    send(browser::Toggle{0}, 0);
    send(browser::Search{"lead"}, 0);
    only_category(PresetCategory::Lead);
    send(browser::Cancel{}, 0);
    send(browser::Toggle{0}, 0);
    EXPECT_EQ(state.filter.search, "lead");
    EXPECT_EQ(browser_visible_presets(state), (PresetList{9, 31, 34, 46, 54}));
}

}  // namespace
