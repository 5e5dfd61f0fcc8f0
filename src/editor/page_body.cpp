#include "src/editor/page_body.hpp"

#include <utility>

#include "src/editor/browser/preset_browser.hpp"
#include "src/editor/theme.hpp"
#include "src/editor/ui_scale.hpp"

namespace quorle::editor {

namespace tk = quorle::toolkit;
namespace sh = quorle::pallidor::shell;

tk::Element<Message> split_strip_placeholder() {
    return tk::Space{tk::Length::fill(), tk::Length::fixed(kZoneBarHeight)};
}

tk::Element<Message> keyboard_placeholder(const sh::EditorShell& shell) {
    return tk::Space{tk::Length::fill(), tk::Length::fixed(shell.keyboard_height)};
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
    body.add(keyboard_placeholder(shell));

    return tk::Container<Message>(std::move(body))
        .width(tk::Length::fill())
        .height(tk::Length::fill())
        .style([](tk::ContainerStatus s) { return theme::fill_style(theme::BACKGROUND, s); });
}

}  // namespace quorle::editor
