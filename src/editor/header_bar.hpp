// The row at the top of the editor: title, preset panel (preset bar, copy and paste), page tabs
// and the small oscilloscope. A pure view: everything comes from the props, the shell and the
// two values beside them; nothing here keeps state.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kestrune/src/osc_buffer/osc_buffer.hpp"
#include "src/editor/editor_message.hpp"
#include "toolkit/core/widget.hpp"

namespace quorle::editor {

using Element = toolkit::Element<Message>;

// The glyphs of the header's icon buttons in the Phosphor font.
enum class IconKind : char32_t { Copy = 0xE1CA, Paste = 0xE198 };

struct HeaderBarProps {
    std::optional<Message> copy_message;
    std::optional<Message> paste_message;
    std::vector<std::pair<std::string, Message>> extra_buttons;
    std::optional<std::string> subtitle;
    std::optional<float> preset_width;
    std::string title;
    std::optional<Element> title_extra;
    std::vector<std::string> tabs;
    std::function<Message(Page)> on_tab;
    Page selected_tab = 0;
    float tabs_width = 130;
    kestrune::osc_buffer::OscBufferHandle scope;
    float title_width = 110;
};

inline constexpr float kHeaderHeight = 44;
inline constexpr float kPresetPanelHeight = 32;
inline constexpr float kPresetPanelWidthWithButtons = 360;
inline constexpr float kPresetPanelWidth = 300;
inline constexpr float kScopeWidth = 112;
inline constexpr float kScopeHeight = 32;

Element header_bar(const pallidor::shell::EditorShell& shell, HeaderBarProps props, std::uint8_t current_preset,
                   bool modified, const std::function<Message(ShellMessage)>& map);

Element icon_button(IconKind kind, const std::string& label, Message message);

// The label of a tooltip, in the chip style.
Element tooltip_label(const std::string& label);

// UTF-8 of one code point.
std::string utf8(char32_t cp);

}  // namespace quorle::editor
