// Routing of the saved state's persisted fields through the nested parameter sets. No set
// keeps a field, so loading only reports every key each set receives (at trace level, under
// the set's module path), which keeps restored states from older versions diagnosable.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "bridge/params/param_set.hpp"

namespace quorle::params {

using FieldEntry = std::pair<std::string, std::string>;

// The entry with `prefix` removed from the key, or none when the key does not begin with it.
std::optional<FieldEntry> strip_field_prefix(std::string_view prefix, std::string_view key, std::string_view value);
// The entry with `suffix` removed from the key, or none when the key does not end with it.
std::optional<FieldEntry> strip_field_suffix(std::string_view suffix, std::string_view key, std::string_view value);

inline constexpr std::string_view kUnknownFieldMessagePrefix = "Unknown serialized field name: ";
inline constexpr std::string_view kUnknownFieldMessageSuffix =
    " (this may not be accurate when using nested param structs)";

inline constexpr std::string_view kOrganLogTarget = "quorle::params";
inline constexpr std::string_view kFxLogTarget = "kestrune::params::fx";
inline constexpr std::string_view kMatrixLogTarget = "kestrune::params::matrix";

// Hands `fields` to the whole parameter tree, as `QuorleParams::load_fields` does.
void load_tree_fields(const bridge::params::FieldMap& fields);

}  // namespace quorle::params
