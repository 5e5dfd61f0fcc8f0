// Everything under the window's title row: the header, then the preset browser while it is
// open or else the page with the keyboard split strip, and the on-screen keyboard at the
// bottom. Rebuilt on every view rebuild; keeps nothing. GUI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "pallidor/src/shell/editor_shell.hpp"
#include "pallidor/src/widgets/keyboard.hpp"
#include "src/editor/editor_message.hpp"
#include "toolkit/toolkit.hpp"

namespace quorle::editor {

struct PageBodyProps {
    toolkit::Element<Message> header;
    toolkit::Element<Message> page;
    std::optional<toolkit::Element<Message>> above_page;
    std::optional<toolkit::Element<Message>> footer;
    std::optional<toolkit::Element<Message>> zone_bar;
};

inline constexpr float kBodyGap = 3;  // logical px between and around the body's rows

// `current` is the Preset parameter's value when it lies in 1..54, else 0; `map` wraps a shell
// message into the editor's message. With the browser open, the page, `above_page`, `footer`
// and `zone_bar` are dropped; the keyboard stays.
toolkit::Element<Message> page_body(const pallidor::shell::EditorShell& shell, PageBodyProps props,
                                    std::uint8_t current, const std::function<Message(ShellMessage)>& map);

// The on-screen keyboard as the shell sets it up: its range (the upper note cut to 127), held
// keys, zones and height; presses and releases become NoteOn and NoteOff.
pallidor::widgets::Keyboard<ShellMessage> shell_keyboard(const pallidor::shell::EditorShell& shell);

}  // namespace quorle::editor
