// The key of everything the editor's view is built from, so that a refresh tick whose inputs are
// all unchanged rebuilds nothing (toolkit/runtime/app.hpp). The program's own state counts
// through a generation that every message but the refresh tick moves on; what a tick brings in
// is hashed by value: the parameters (values and host modulation), the held keys, the
// modulation sources and destination offsets, the rotary speed shown and whether the sound
// differs from its preset. While a deadline runs the view reads the clock: no key then.
#pragma once

#include <cstdint>
#include <optional>

#include "src/editor/editor_message.hpp"

namespace quorle::editor {

struct QuorleGui;

std::optional<std::uint64_t> view_key(const QuorleGui& state);

// Whether the message is the frame timer's refresh tick (which changes only what the key hashes).
bool is_refresh_tick(const Message& message);

}  // namespace quorle::editor
