// Saved state as compact JSON: {"version": ..., "params": {id: {"f32"|"i32"|"bool"|"string": v}},
// "fields": {key: text}}. An enumeration is saved as its variant id under "string".
//
// Loading treats the bytes as untrusted: malformed or oversized documents are refused whole;
// within a valid document an entry with an unknown id, a wrong tag, an unknown enum id or a
// non-finite number is skipped with one log line; numbers outside a range are clamped.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/core/param_map.hpp"
#include "bridge/params/param_set.hpp"

namespace bridge::core {

inline constexpr std::size_t kMaxStateBytes = 16u * 1024u * 1024u;

std::string save_state(const ParamMap& params, const bridge::params::FieldMap& fields, std::string_view version);

struct LoadedState {
    std::size_t params_set = 0;
    std::size_t entries_skipped = 0;
};

// Sets the saved parameters and hands the fields to `set.load_fields`. None (nothing changed,
// one log line) when the document is not a usable state.
std::optional<LoadedState> load_state(std::string_view json, const ParamMap& params, bridge::params::ParamSet& set);

}  // namespace bridge::core
