/*
 * Translates raw toolkit events into editor messages through small stateless filters, each giving
 * at most one message per event. gui_subscription wraps the filters so that they all yield the
 * editor's Message and joins them into one batch. What depends on the editor's state (browser
 * open, drag running, window size) is copied in when the batch is built, so a change takes effect
 * only with the next build. subscription_keys is the counterpart for the keyboard: it declares the
 * keys that the filters act on.
 */
#include "src/editor/editor_subscriptions.hpp"

namespace quorle::editor {

namespace tk = quorle::toolkit;
namespace sh = quorle::pallidor::shell;

std::optional<ShellMessage> refresh_tick_filter(const tk::Event& event, tk::Status) {
    if (std::holds_alternative<tk::window::Refresh>(event)) return sh::shell_msg::Tick{};
    return std::nullopt;
}

std::optional<ShellMessage> window_resize_filter(const tk::Event& event, tk::Status) {
    // The runtime hands the application logical sizes; the window's scale comes with them.
    if (const auto* r = std::get_if<tk::window::Resized>(&event))
        return sh::shell_msg::WindowResized{r->size.width, r->size.height, r->scale};
    return std::nullopt;
}

// Does not test whether the browser is open: gui_subscription leaves this filter out of the batch
// while it is closed. Of the four keys only Enter looks at the status, since a captured Enter has
// already been handled by the widget that took it.
std::optional<sh::BrowserMessage> browser_key_filter(const tk::Event& event, tk::Status status) {
    const auto* key = std::get_if<tk::keyboard::KeyPressed>(&event);
    if (!key) return std::nullopt;
    using N = tk::keyboard::Named;
    if (key->key.is(N::Enter)) {
        if (status == tk::Status::Captured) return std::nullopt;
        return sh::browser::Confirm{};
    }
    if (key->key.is(N::ArrowDown)) return sh::browser::Step{sh::StepDirection::Forward};
    if (key->key.is(N::ArrowUp)) return sh::browser::Step{sh::StepDirection::Backward};
    if (key->key.is(N::Escape)) return sh::browser::Cancel{};
    return std::nullopt;
}

std::optional<pallidor::modulation::ModulationMessage> mod_event_filter(const tk::Event& event, tk::Status,
                                                                        tk::Size window) {
    namespace mm = pallidor::modulation::mod_msg;
    if (const auto* key = std::get_if<tk::keyboard::KeyPressed>(&event)) {
        // Sent for every Escape press, as the filter knows nothing of a running drag or a selected
        // source; the receiver has to cope with a Released when there is neither.
        if (key->key.is(tk::keyboard::Named::Escape)) return mm::Released{};
        return std::nullopt;
    }
    if (std::holds_alternative<tk::mouse::CursorLeft>(event)) return mm::DragCancelled{};
    if (const auto* m = std::get_if<tk::mouse::CursorMoved>(&event)) {
        // A held button keeps the pointer ours past the window's edge, so the window reports no
        // leaving: a position outside it is the pointer gone.
        const tk::Point at = m->position;
        // A zero width or height means the size is not known, and the edge test is skipped. The
        // inside is half open: in a 900 by 580 window x = 899.5 still gives CursorMoved, while x =
        // 900 or x = -1 cancels the drag.
        if (window.width > 0 && window.height > 0 &&
            (at.x < 0 || at.y < 0 || at.x >= window.width || at.y >= window.height))
            return mm::DragCancelled{};
        return mm::CursorMoved{at.x, at.y};
    }
    if (const auto* r = std::get_if<tk::mouse::ButtonReleased>(&event); r && r->button == tk::mouse::Button::Left) {
        if (r->capture_lost) return mm::DragCancelled{};
        return mm::DragEnded{};
    }
    return std::nullopt;
}

std::optional<pallidor::fx_rack::FxRackMessage> rack_release_filter(const tk::Event& event, tk::Status) {
    // Wherever the pointer is: the window also sends a left release when it loses the pointer.
    const auto* r = std::get_if<tk::mouse::ButtonReleased>(&event);
    // capture_lost is not looked at here, unlike in mod_event_filter: a real release and a lost
    // capture both become the same DragReleased.
    if (r && r->button == tk::mouse::Button::Left) return pallidor::fx_rack::rack_msg::DragReleased{};
    return std::nullopt;
}

// Keep in step with browser_key_filter and mod_event_filter: a key they handle but that is not
// added here is not requested from the window, so it may never reach them.
tk::KeyUse subscription_keys(const sh::EditorShell& shell, bool mod_drag_running, bool mod_source_selected) {
    using N = tk::keyboard::Named;
    tk::KeyUse use;
    if (shell.browser.open) use.add(N::Enter).add(N::Escape).add(N::ArrowUp).add(N::ArrowDown);
    if (mod_drag_running || mod_source_selected) use.add(N::Escape);
    return use;
}

tk::Subscription<Message> gui_subscription(const sh::EditorShell& shell, bool mod_drag_running, tk::Size window) {
    using Sub = tk::Subscription<Message>;
    // Adapts a filter giving an optional ShellMessage to the editor's Message. The filter is
    // copied into the event closure, which outlives this call, so function pointers and lambdas
    // both work.
    auto shell_filter = [](auto filter) {
        return Sub::events([filter](const tk::Event& e, tk::Status s) -> std::optional<Message> {
            if (auto m = filter(e, s)) return to_shell_message(std::move(*m));
            return std::nullopt;
        });
    };
    std::vector<Sub> shell_events;
    shell_events.push_back(shell_filter(refresh_tick_filter));
    shell_events.push_back(shell_filter(window_resize_filter));
    if (shell.browser.open)
        shell_events.push_back(shell_filter([](const tk::Event& e, tk::Status s) -> std::optional<ShellMessage> {
            // A BrowserMessage needs one more wrapping than the other shell filters: first into
            // the shell's Browser message, then by shell_filter into the editor's.
            if (auto m = browser_key_filter(e, s)) return sh::shell_msg::Browser{std::move(*m)};
            return std::nullopt;
        }));
    std::vector<Sub> all;
    all.push_back(Sub::batch(std::move(shell_events)));
    // The flag and the size are copies from the time of the build. Without a drag only pointer
    // moves are dropped, and with them the edge test; Escape, a left release and the pointer
    // leaving still get through.
    all.push_back(Sub::events([mod_drag_running, window](const tk::Event& e, tk::Status s) -> std::optional<Message> {
        // Pointer moves matter only to a running drag (a chip's press gives its own point);
        // following every move would rebuild the view on each one.
        if (!mod_drag_running && std::holds_alternative<tk::mouse::CursorMoved>(e)) return std::nullopt;
        if (auto m = mod_event_filter(e, s, window)) return to_modulation_message(std::move(*m));
        return std::nullopt;
    }));
    // Not tied to a running rack drag, so ordinary clicks produce DragReleased as well. One left
    // release matches both this filter and mod_event_filter.
    all.push_back(Sub::events([](const tk::Event& e, tk::Status s) -> std::optional<Message> {
        if (auto m = rack_release_filter(e, s)) return to_fx_rack_message(std::move(*m));
        return std::nullopt;
    }));
    return Sub::batch(std::move(all));
}

}  // namespace quorle::editor
