/*
 * Applies browser messages to the open flag, the remembered preset and the filter, and answers
 * with what the caller should do: load a preset, focus the search field, or nothing. It loads no
 * preset itself; the caller passes in the current one with each message. Confirming, stepping and
 * the visible list all use filtered_presets, so they follow the same order and filter.
 */
#include "pallidor/src/shell/browser_state.hpp"

#include <algorithm>

#include "kestrune/src/presets/unicode_text.hpp"

namespace quorle::pallidor::shell {

namespace {

// Merges the lambdas into one overload set, from which std::visit picks by message type. A message
// type that no lambda accepts fails to compile.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// A number that is not a factory preset becomes kNoPreset.
BrowserResult load(std::uint8_t preset) { return {is_factory_preset(preset) ? preset : kNoPreset, std::nullopt}; }

std::uint8_t step(const BrowserState& state, StepDirection direction, std::uint8_t current) {
    PresetList list = filtered_presets(state.presets, state.filter);
    // A filter that matches nothing does not block stepping: the full list is walked instead.
    if (list.empty()) list = state.presets;
    if (list.empty()) return kNoPreset;
    const auto it = std::find(list.begin(), list.end(), current);
    // A current preset outside the list leads to the first entry in either direction. Otherwise
    // the ends wrap: in 4, 7, 9, forward from 9 gives 4 and back from 4 gives 9.
    if (it == list.end()) return list.front();
    if (direction == StepDirection::Forward) return std::next(it) == list.end() ? list.front() : *std::next(it);
    return it == list.begin() ? list.back() : *std::prev(it);
}

}  // namespace

BrowserState browser_state_new(std::span<const std::uint8_t> factory_presets) {
    BrowserState s;
    s.presets = presets_by_category(factory_presets);
    return s;
}

BrowserResult browser_update(BrowserState& state, const BrowserMessage& message, std::uint8_t current) {
    return std::visit(
        Overloaded{
            [&](const browser::Toggle& m) -> BrowserResult {
                state.open = !state.open;
                if (!state.open) return {};
                // Remembered so that Cancel can return to it. Closing with Toggle requests no load
                // and so keeps the current preset.
                state.preset_at_open = m.preset;
                return {kNoPreset, kSearchFieldId};
            },
            [&](const browser::Cancel&) -> BrowserResult {
                // Copied first because the field is reset before the comparison. No load is
                // requested when the preset has not changed since opening.
                const std::uint8_t remembered = state.preset_at_open;
                state.open = false;
                state.preset_at_open = kNoPreset;
                return remembered == current ? BrowserResult{} : load(remembered);
            },
            [&](const browser::Search& m) -> BrowserResult {
                state.filter.search = m.text;
                return {};
            },
            [&](const browser::Confirm&) -> BrowserResult {
                if (!state.open) return {};
                state.open = false;
                const PresetList list = filtered_presets(state.presets, state.filter);
                // A current preset that passes the filter is kept; only when it is filtered out is
                // the first match loaded.
                if (list.empty() || std::find(list.begin(), list.end(), current) != list.end()) return {};
                return load(list.front());
            },
            [&](const browser::Select& m) -> BrowserResult { return load(m.preset); },
            [&](const browser::Step& m) -> BrowserResult { return load(step(state, m.direction, current)); },
            [&](const browser::SetCategory& m) -> BrowserResult {
                state.filter.category = m.category;
                return {};
            },
            [&](const browser::ToggleTag& m) -> BrowserResult {
                // Flips one tag, so bit 3 toggles the value 8 and a second message undoes it. Bits
                // from 16 up are ignored.
                if (m.bit < 16) state.filter.tags ^= static_cast<TagSet>(1u << m.bit);
                return {};
            },
            [&](const browser::ClearFilters&) -> BrowserResult {
                state.filter = BrowserFilter{};
                return {};
            },
        },
        message);
}

PresetList browser_visible_presets(const BrowserState& state) { return filtered_presets(state.presets, state.filter); }

bool browser_has_filters(const BrowserState& state) {
    // The search text is trimmed first, so one made only of spaces does not count as a filter.
    return !kestrune::presets::trim_unicode(state.filter.search).empty() || state.filter.category != kAllCategories ||
           state.filter.tags != 0;
}

}  // namespace quorle::pallidor::shell
