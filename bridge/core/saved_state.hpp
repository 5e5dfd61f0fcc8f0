// Saved state as compact JSON: {"version": ..., "params": {id: {"f32"|"i32"|"bool"|"string": v}},
// "fields": {key: text}}. An enumeration is saved as its variant id under "string".
//
// Loading treats the bytes as untrusted: malformed or oversized documents are refused whole;
// within a valid document an entry with an unknown id, a wrong tag, an unknown enum id or a
// non-finite number is skipped with one log line; numbers outside a range are clamped.
//
// Saving and loading each come in two steps, so that the text is handled on the main thread and
// only the cheap step touches the values: `take_snapshot` copies them and `format_state` writes
// the text; `parse_state` reads and checks the text and `apply_state` stores the values (on the
// audio thread when the plug-in is active, see StateHandoff).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "bridge/core/param_map.hpp"
#include "bridge/params/param_set.hpp"

namespace bridge::core {

inline constexpr std::size_t kMaxStateBytes = 16u * 1024u * 1024u;

// One parameter's plain value: float, integer or enumeration index, or switch.
using StateValue = std::variant<float, std::int32_t, bool>;

// The parameter values of a state, one per ParamMap entry in map order.
struct StateSnapshot {
    std::vector<StateValue> values;
};

// Copies every parameter's value into `out`. Allocates nothing when `out.values` has room for
// every parameter (reserve it before taking the lock).
void take_snapshot(const ParamMap& params, StateSnapshot& out);
std::string format_state(const ParamMap& params, const StateSnapshot& snapshot, const bridge::params::FieldMap& fields,
                         std::string_view version);
// Both steps at once.
std::string save_state(const ParamMap& params, const bridge::params::FieldMap& fields, std::string_view version);

struct LoadedState {
    std::size_t params_set = 0;
    std::size_t entries_skipped = 0;
};

// A checked state, ready to be stored.
struct ParsedState {
    std::vector<std::pair<std::size_t, StateValue>> values;  // ParamMap index, value
    bridge::params::FieldMap fields;
    LoadedState counts;
};

// None (one log line) when the document is not a usable state. Numbers are clamped into their
// ranges here, so the values are those that storing them gives.
std::optional<ParsedState> parse_state(std::string_view json, const ParamMap& params);
// The normalized value a parameter shows once `value` is stored.
double normalized_of_value(const bridge::params::ParamEntry& entry, const StateValue& value) noexcept;
// Stores the values; allocates nothing, takes no lock, logs nothing.
void apply_state(const ParsedState& state, const ParamMap& params) noexcept;

// Parses, stores the values and hands the fields to `set.load_fields`. None (nothing changed,
// one log line) when the document is not a usable state.
std::optional<LoadedState> load_state(std::string_view json, const ParamMap& params, bridge::params::ParamSet& set);

}  // namespace bridge::core
