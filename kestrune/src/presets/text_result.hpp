// TextResult: a value read from user text, or the message of the first error found.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace kestrune::presets {

template <typename T>
struct TextResult {
    std::optional<T> value;
    std::string error;  // set when there is no value

    static TextResult ok(T v) { return {std::optional<T>(std::move(v)), {}}; }
    static TextResult fail(std::string message) { return {std::nullopt, std::move(message)}; }
    explicit operator bool() const noexcept { return value.has_value(); }
};

}  // namespace kestrune::presets
