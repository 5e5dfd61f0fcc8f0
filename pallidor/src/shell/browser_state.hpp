// The preset browser's state machine. Browsing auditions: every step or click returns a preset
// to load at once; Escape goes back to the preset that was loaded when the browser opened.
// `browser_update` only decides which factory preset to load; loading is the editor's.
// GUI thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "pallidor/src/shell/preset_list.hpp"

namespace quorle::pallidor::shell {

// Widget id of the search field, focused when the browser opens.
inline constexpr std::string_view kSearchFieldId = "preset-browser-search";

// The browser's part of the editor shell. Filters and search text survive closing and
// reopening; only ClearFilters or a new window resets them.
struct BrowserState {
    PresetList presets;  // all factory presets, category order
    BrowserFilter filter;
    bool open = false;
    std::uint8_t preset_at_open = kNoPreset;
};

enum class StepDirection : std::uint8_t { Forward, Backward };

namespace browser {
struct Toggle {
    std::uint8_t preset = kNoPreset;
};                 // open remembering `preset`, or close
struct Cancel {};  // close and go back
struct Search {
    std::string text;
};                  // the whole new search text
struct Confirm {};  // close and keep
struct Select {
    std::uint8_t preset = kNoPreset;
};
struct Step {
    StepDirection direction = StepDirection::Forward;
};
struct SetCategory {
    std::uint8_t category = kAllCategories;
};
struct ToggleTag {
    std::uint8_t bit = 0;
};
struct ClearFilters {};
}  // namespace browser

using BrowserMessage =
    std::variant<browser::Toggle, browser::Cancel, browser::Search, browser::Confirm, browser::Select, browser::Step,
                 browser::SetCategory, browser::ToggleTag, browser::ClearFilters>;

struct BrowserResult {
    std::uint8_t preset = kNoPreset;        // factory preset to load, or kNoPreset
    std::optional<std::string_view> focus;  // widget id to give the keyboard focus
};

BrowserState browser_state_new(std::span<const std::uint8_t> factory_presets);

// `current` is the preset the browser starts from (the pending one while a choice is pending).
// A returned preset is always a factory preset (0..54).
BrowserResult browser_update(BrowserState& state, const BrowserMessage& message, std::uint8_t current);

// The list the browser shows and steps through.
PresetList browser_visible_presets(const BrowserState& state);
// True while a category, a tag or a non-blank search narrows the list.
bool browser_has_filters(const BrowserState& state);

}  // namespace quorle::pallidor::shell
