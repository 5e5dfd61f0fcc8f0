#include "src/editor/clipboard.hpp"

namespace quorle::editor {

std::optional<std::string> clipboard_write(ClipboardFacility& facility, std::string text) {
    std::string error = facility.set_text(text);
    if (error.empty()) return std::nullopt;
    return "clipboard write failed: " + error;
}

kestrune::presets::TextResult<std::string> clipboard_read(ClipboardFacility& facility) {
    toolkit::ClipboardText got = facility.get_text();
    if (got.text) return kestrune::presets::TextResult<std::string>::ok(std::move(*got.text));
    return kestrune::presets::TextResult<std::string>::fail("clipboard read failed: " + got.error);
}

}  // namespace quorle::editor
