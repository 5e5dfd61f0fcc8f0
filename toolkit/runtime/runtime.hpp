#pragma once
// Drives an App without owning a window: the windowing layer feeds it events and frames and
// implements Platform. Single-threaded: every call comes from the host's GUI thread, and the
// runtime starts no thread.
//
// Units: events and draw() sizes come in physical pixels; the runtime divides by the content
// scale, so widgets, layout and event filters work in logical pixels.
#include "toolkit/text/text_defaults.hpp"
#include <algorithm>
#include <optional>
#include <variant>

#include "toolkit/core/overlay_group.hpp"
#include "toolkit/runtime/app.hpp"
#include "toolkit/runtime/image.hpp"

namespace quorle::toolkit {

template <App A> class Runtime {
public:
    using Message = typename A::Message;
    using State = typename A::State;

    // Messages one event may cause, update's own tasks included; past this the rest are dropped
    // (a task that keeps answering itself must not hang the host).
    static constexpr std::size_t kMaxMessagesPerEvent = 4096;

    Runtime(Platform& platform, typename A::Init init, typename A::Context context, Size physical_size,
            float scale = 1.f)
        : platform_(platform), state_(A::create(std::move(init), context)), scale_(valid_scale(scale)) {
        logical_ = {physical_size.width / scale_, physical_size.height / scale_};
        rebuild();
    }
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    void handle(const Event& raw) {
        const Event event = to_logical(raw);
        track(event);
        std::vector<Message> messages;
        Shell<Message> shell(messages, &platform_);
        const Layout root(layout_);
        const Rect viewport{0, 0, logical_.width, logical_.height};

        Cursor base_cursor = cursor_;
        if (auto overlay = root_->overlay(tree_, root, {})) {
            const Node node = overlay->layout(logical_);
            const Layout ol(node);
            overlay->update(event, ol, cursor_, shell);
            if (cursor_.available && overlay->is_over(ol, cursor_.position)) base_cursor = Cursor::unavailable();
        }
        if (!shell.is_event_captured()) root_->update(tree_, event, root, base_cursor, shell, viewport);
        const Status status = shell.event_status();
        if (shell.redraw_requested()) request_redraw();
        if (shell.layout_invalidated()) relayout();

        subscription_.collect(event, status, messages);
        if (!messages.empty()) process(messages);
        update_cursor_shape();
    }

    // The frame timer's tick, delivered as the dedicated refresh event.
    void tick() { handle(window::Refresh{}); }

    void draw(cairo_t* cr, int physical_width, int physical_height, float scale) {
        scale = valid_scale(scale);
        const Size logical{float(physical_width) / scale, float(physical_height) / scale};
        if (scale != scale_ || logical != logical_) {
            scale_ = scale;
            logical_ = logical;
            relayout();
        }
        cairo_save(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_rgba(cr, background_.r, background_.g, background_.b, background_.a);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        cairo_scale(cr, scale_, scale_);
        Renderer renderer(cr);
        const Layout root(layout_);
        const Rect viewport{0, 0, logical_.width, logical_.height};
        Cursor base_cursor = cursor_;
        auto overlay = root_->overlay(tree_, root, {});
        std::optional<Node> overlay_node;
        if (overlay) {
            overlay_node = overlay->layout(logical_);
            if (cursor_.available && overlay->is_over(Layout(*overlay_node), cursor_.position))
                base_cursor = Cursor::unavailable();
        }
        root_->draw(tree_, renderer, InheritedStyle{}, root, base_cursor, viewport);
        if (overlay) overlay->draw(renderer, InheritedStyle{}, Layout(*overlay_node), cursor_);
        last_frame_balanced_ = renderer.finish();
        cairo_restore(cr);
        needs_redraw_ = false;
    }

    // Renders the current view into a new image (for tests and inspection).
    Image render_image() {
        Image image(int(std::lround(logical_.width * scale_)), int(std::lround(logical_.height * scale_)));
        cairo_t* cr = cairo_create(image.surface());
        draw(cr, image.width(), image.height(), scale_);
        cairo_destroy(cr);
        return image;
    }

    bool needs_redraw() const { return needs_redraw_; }
    // The text font and size used where a view sets none; applied from the next rebuild on.
    void set_text_defaults(const TextDefaults& d) {
        text_defaults_ = d;
        rebuild();
    }
    void set_background(Color c) {
        background_ = c;
        request_redraw();
    }
    const State& state() const { return state_; }
    Tree& tree() { return tree_; }
    const Node& layout() const { return layout_; }
    Size logical_size() const { return logical_; }
    // Whether the last frame popped every layer it pushed.
    bool last_frame_balanced() const { return last_frame_balanced_; }

private:
    static float valid_scale(float s) { return std::isfinite(s) && s > 0.f ? s : 1.f; }

    Event to_logical(const Event& e) const {
        Event out = e;
        if (auto* m = std::get_if<mouse::CursorMoved>(&out)) {
            m->position.x /= scale_;
            m->position.y /= scale_;
        } else if (auto* r = std::get_if<window::Resized>(&out)) {
            r->size.width /= scale_;
            r->size.height /= scale_;
        } else if (auto* w = std::get_if<mouse::WheelScrolled>(&out)) {
            if (w->delta.unit == mouse::ScrollDelta::Unit::Pixels) {
                w->delta.x /= scale_;
                w->delta.y /= scale_;
            }
        }
        return out;
    }

    void track(const Event& e) {
        if (auto* m = std::get_if<mouse::CursorMoved>(&e)) {
            cursor_ = Cursor::at(m->position);
        } else if (std::holds_alternative<mouse::CursorLeft>(e)) {
            cursor_ = Cursor::unavailable();
        } else if (auto* r = std::get_if<window::Resized>(&e)) {
            logical_ = r->size;
            relayout();
        } else if (std::holds_alternative<mouse::ButtonPressed>(e)) {
            if (buttons_held_++ == 0) platform_.capture_pointer(true);
        } else if (std::holds_alternative<mouse::ButtonReleased>(e)) {
            if (buttons_held_ > 0 && --buttons_held_ == 0) platform_.capture_pointer(false);
        }
    }

    void process(std::vector<Message>& messages) {
        std::vector<FocusAction> focus;
        for (std::size_t i = 0; i < messages.size() && i < kMaxMessagesPerEvent; ++i) {
            Message m = std::move(messages[i]);
            Task<Message> task = A::update(state_, std::move(m));
            for (auto& action : task.actions()) {
                if (action.index() == 0)
                    messages.push_back(std::move(std::get<0>(action)));
                else
                    focus.push_back(std::move(std::get<1>(action)));
            }
        }
        rebuild();
        for (auto& f : focus) {
            FocusOperation op(std::move(f.id));
            root_->operate(tree_, Layout(layout_), op);
        }
    }

    void rebuild() {
        const ScopedTextDefaults scoped(text_defaults_);
        Element<Message> next = A::view(state_);
        diff_tree(tree_, next.widget());
        root_ = std::move(next);
        subscription_ = A::subscription(state_);
        relayout();
    }

    void relayout() {
        layout_ = root_->layout(tree_, Limits{{}, logical_});
        request_redraw();
    }

    void request_redraw() {
        if (!needs_redraw_) platform_.request_redraw();
        needs_redraw_ = true;
    }

    void update_cursor_shape() {
        mouse::Interaction shape = mouse::Interaction::None;
        const Layout root(layout_);
        const Rect viewport{0, 0, logical_.width, logical_.height};
        bool over_overlay = false;
        if (auto overlay = root_->overlay(tree_, root, {})) {
            const Node node = overlay->layout(logical_);
            if (cursor_.available && overlay->is_over(Layout(node), cursor_.position)) {
                over_overlay = true;
                shape = overlay->mouse_interaction(Layout(node), cursor_);
            }
        }
        if (!over_overlay) shape = root_->mouse_interaction(tree_, root, cursor_, viewport);
        if (shape != shape_) {
            shape_ = shape;
            platform_.set_cursor(shape);
        }
    }

    Platform& platform_;
    TextDefaults text_defaults_ = text_defaults();
    State state_;
    float scale_;
    Size logical_;
    Element<Message> root_;
    Tree tree_;
    Node layout_;
    Subscription<Message> subscription_;
    Cursor cursor_;
    Color background_ = kBlack;
    mouse::Interaction shape_ = mouse::Interaction::None;
    int buttons_held_ = 0;
    bool needs_redraw_ = true;
    bool last_frame_balanced_ = true;
};

}  // namespace quorle::toolkit
