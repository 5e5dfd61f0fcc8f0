// Queries over a recorded list of window events, for tests.
#pragma once

#include <optional>
#include <vector>

#include "windowing/events.hpp"

namespace quorle::test {

// Copies the events that hold a T, in recorded order; the result is empty when there are none.
template <class T>
std::vector<T> events_of(const std::vector<windowing::Event>& events) {
    std::vector<T> out;
    for (const auto& e : events) {
        if (const auto* t = std::get_if<T>(&e)) out.push_back(*t);
    }
    return out;
}

// Searches from the back, so the first match is the newest and older ones are not visited.
template <class T>
std::optional<T> last_of(const std::vector<windowing::Event>& events) {
    for (auto it = events.rbegin(); it != events.rend(); ++it) {
        if (const auto* t = std::get_if<T>(&*it)) return *t;
    }
    return std::nullopt;
}

}  // namespace quorle::test
