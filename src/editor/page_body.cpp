/*
 * Assembles the window's body by moving the ready-made elements of props into one column and
 * letting shell.browser.open choose what stands between header and keyboard. The elements in props
 * already speak the editor's Message, while the browser and the keyboard produce shell messages
 * that go through map. Props is used up by the call, and elements that are not shown are destroyed
 * with it.
 */
#include "src/editor/page_body.hpp"

#include <algorithm>
#include <memory>
#include <utility>

#include "src/editor/browser/preset_browser.hpp"
#include "src/editor/theme.hpp"
#include "src/editor/ui_scale.hpp"

namespace quorle::editor {

namespace tk = quorle::toolkit;
namespace sh = quorle::pallidor::shell;
namespace pw = quorle::pallidor::widgets;

namespace {
// The top of the MIDI note range.
constexpr std::uint8_t kHighestNote = 127;
}

pw::Keyboard<ShellMessage> shell_keyboard(const sh::EditorShell& shell) {
    pw::Keyboard<ShellMessage> kb;
    // Without a range in the shell, the widget keeps its own default.
    if (shell.keyboard_range) {
        const auto [a, b] = *shell.keyboard_range;
        // The ends may come in either order: 84 and 36 give 36..84. An upper end of 200 is cut to
        // 127.
        kb.range = pw::NoteRange{std::min(a, b), std::min<std::uint8_t>(std::max(a, b), kHighestNote)};
    }
    kb.held = shell.held;
    kb.inverted = shell.keyboard_inverted;
    // Zone ends are put in order too, but not cut to the highest note.
    for (const pw::KeyZone& z : shell.keyboard_zones)
        kb.zones.push_back({z.colour, std::min(z.low, z.high), std::max(z.low, z.high), z.label});
    kb.width = tk::Length::fill();
    kb.height = tk::Length::fixed(shell.keyboard_height);
    kb.accent = theme::ACCENT;
    kb.on_press = sh::note_on_message;
    kb.on_release = sh::note_off_message;
    // A key held while the keyboard leaves the tree or the window closes still ends its note.
    kb.release_on_drop = [queue = std::weak_ptr<kestrune::channels::NoteQueue>(shell.note_queue)](std::uint8_t note) {
        // The weak pointer does not keep the queue alive; once the queue is gone, the release is
        // simply skipped.
        if (auto q = queue.lock())
            kestrune::channels::push_queued_note(*q, {kestrune::channels::QueuedNote::NoteOff, note, 0.0f});
    };
    return kb;
}

tk::Element<Message> page_body(const sh::EditorShell& shell, PageBodyProps props, std::uint8_t current,
                               const std::function<Message(ShellMessage)>& map) {
    const bool browsing = shell.browser.open;
    tk::Column<Message> body = tk::Column<Message>()
                                   .width(tk::Length::shrink())
                                   .height(tk::Length::fill())
                                   .padding(tk::Padding(0, kBodyGap, kBodyGap, kBodyGap))
                                   .spacing(kBodyGap);
    body.add(std::move(props.header));
    if (browsing) {
        // The closure copies map, because the parameter is only a reference and the element is
        // used after this function returns.
        body.add(browser::preset_browser(shell.browser, current).map([map](sh::BrowserMessage m) {
            return map(sh::shell_msg::Browser{std::move(m)});
        }));
    } else {
        tk::Column<Message> content =
            tk::Column<Message>().width(tk::Length::shrink()).height(tk::Length::fill()).spacing(kBodyGap);
        if (props.above_page) content.add(std::move(*props.above_page));
        content.add(std::move(props.page));
        body.add(std::move(content));
        if (props.footer)
            body.add(tk::Container<Message>(std::move(*props.footer))
                         .padding(tk::Padding(scaled(4), scaled(8)))
                         .style(theme::card_text_style));
        if (props.zone_bar) body.add(std::move(*props.zone_bar));
    }
    // Stands after the branch, so the keyboard is the last row whether or not the browser is open.
    body.add(pw::keyboard_element(shell_keyboard(shell)).map(map));

    // The column shrinks to its content's width, so this outer box is what fills the window with
    // the background.
    return tk::Container<Message>(std::move(body))
        .width(tk::Length::fill())
        .height(tk::Length::fill())
        .style([](tk::ContainerStatus s) { return theme::fill_style(theme::BACKGROUND, s); });
}

}  // namespace quorle::editor
