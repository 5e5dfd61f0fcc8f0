/*
 * An event first goes to the view's overlay, if it has one, then to the view itself unless the
 * overlay captured it. Messages come back to the test instead of being acted on, so a test that
 * wants a changed view passes one to the harness. The widget tree lives through such a change and
 * carries state over, while the layout node is computed anew.
 */
#pragma once
// Shared pieces of the toolkit tests: a recording platform and a harness that lays out one view
// and feeds it events without a runtime.
#include <string>
#include <vector>

#include "toolkit/toolkit.hpp"

namespace quorle::toolkit::testing {

struct FakePlatform final : Platform {
    std::vector<mouse::Interaction> cursors;
    std::vector<bool> captures;
    std::string clipboard;
    // Fails reads only; writes still store their text and report success.
    bool clipboard_fails = false;
    int redraws = 0;
    std::vector<KeyUse> key_uses;  // every change the runtime told

    void set_cursor(mouse::Interaction s) override { cursors.push_back(s); }
    ClipboardText read_clipboard() override {
        if (clipboard_fails) return {std::nullopt, "clipboard read failed: no owner"};
        return {clipboard, {}};
    }
    std::string write_clipboard(const std::string& t) override {
        clipboard = t;
        return {};
    }
    void capture_pointer(bool c) override { captures.push_back(c); }
    void request_redraw() override { ++redraws; }
    void use_keys(const KeyUse& keys) override { key_uses.push_back(keys); }
};

template <class M>
struct Harness {
    // Declared before the tree because members are initialised in this order and the tree is built
    // from the view.
    Element<M> view;
    Tree tree;
    Node node;
    Size size;
    FakePlatform platform;
    Cursor cursor;

    Harness(Element<M> v, Size s) : view(std::move(v)), tree(make_tree(view.widget())), size(s) { relayout(); }
    void relayout() { node = view->layout(tree, Limits{{}, size}); }
    // The tree is matched against the new view before the move empties `next`; the old node
    // describes the old view, so layout comes last.
    void rebuild(Element<M> next) {
        diff_tree(tree, next.widget());
        view = std::move(next);
        relayout();
    }
    // Follows child indexes down from the root: {} is the view itself, {0, 2} the third child of
    // its first child.
    Rect bounds(std::vector<std::size_t> path) const {
        Layout l(node);
        for (auto i : path) l = l.child(i);
        return l.bounds();
    }
    struct Result {
        std::vector<M> messages;
        Status status;
        bool redraw;
    };
    Result send(const Event& e) {
        // The position stays for later events, so a press lands where the last move went.
        if (auto* m = std::get_if<mouse::CursorMoved>(&e)) cursor = Cursor::at(m->position);
        std::vector<M> out;
        Shell<M> shell(out, &platform);
        const Layout l(node);
        if (auto ov = view->overlay(tree, l, {})) {
            const Node on = ov->layout(size);
            ov->update(e, Layout(on), cursor, shell);
        }
        if (!shell.is_event_captured()) view->update(tree, e, l, cursor, shell, {0, 0, size.width, size.height});
        if (shell.layout_invalidated()) relayout();
        return {std::move(out), shell.event_status(), shell.redraw_requested()};
    }
    Result move(float x, float y) { return send(mouse::CursorMoved{{x, y}}); }
    Result press(mouse::Button b = mouse::Button::Left) { return send(mouse::ButtonPressed{b}); }
    Result release(mouse::Button b = mouse::Button::Left) { return send(mouse::ButtonReleased{b}); }
    // Messages from the move are dropped, and status and redraw are those of the press; only the
    // release's messages are added.
    Result click(float x, float y) {
        move(x, y);
        auto a = press();
        auto b = release();
        a.messages.insert(a.messages.end(), b.messages.begin(), b.messages.end());
        return a;
    }
    Image render(float scale = 1.f, Color bg = kBlack) { return render_offscreen(view, size, scale, bg, cursor); }
    // Renders with the harness's own tree and layout, so that the widgets' states show (an open
    // menu, a scrolled list).
    Image render_current(Color bg = kBlack) { return render_offscreen(view, tree, node, size, 1.f, bg, cursor); }
};

// True when two colours agree within a tolerance on every channel.
inline bool near(Color a, Color b, float tol = 0.02f) {
    return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol &&
           std::abs(a.a - b.a) <= tol;
}

}  // namespace quorle::toolkit::testing
