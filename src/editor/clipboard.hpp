// Clipboard access for copy and paste of the whole sound: one call into the clipboard facility
// each, with any failure turned into a message text. GUI thread; both block until the facility
// answers (the windowing layer bounds a read to about one second).
#pragma once

#include <optional>
#include <string>

#include "kestrune/src/presets/text_result.hpp"
#include "toolkit/runtime/platform.hpp"

namespace quorle::editor {

// The facility: the editor window's clipboard, or a fake in tests.
class ClipboardFacility {
public:
    virtual ~ClipboardFacility() = default;
    virtual toolkit::ClipboardText get_text() = 0;
    // Empty on success, else the facility's error description.
    virtual std::string set_text(const std::string& text) = 0;
};

// None on success, else "clipboard write failed: " and the facility's error.
std::optional<std::string> clipboard_write(ClipboardFacility& facility, std::string text);
// The clipboard's text (empty or not), else "clipboard read failed: " and the facility's error.
kestrune::presets::TextResult<std::string> clipboard_read(ClipboardFacility& facility);

}  // namespace quorle::editor
