// Reads the clipboard's text as another program would, for tests of an editor's copy: from an
// X connection of its own on Linux (the editor's loop keeps running to answer it), from the
// Windows clipboard (CF_UNICODETEXT) on Windows.
#pragma once

#include <optional>
#include <string>

#include "hosts/run_loop.hpp"

namespace quorle::test {

// The clipboard as UTF-8; none when nobody answers within `timeout_ms` or it holds no text.
// `loop` runs while the reader waits.
std::optional<std::string> read_clipboard_as_other_program(TestRunLoop& loop, int timeout_ms = 3000);

}  // namespace quorle::test
