#pragma once
// Drives an App without owning a window: the windowing layer feeds it events and frames and
// implements Platform. Single-threaded: every call comes from the host's GUI thread, and the
// runtime starts no thread.
//
// Units: events and draw() sizes come in physical pixels; the runtime divides by the content
// scale, so widgets, layout and event filters work in logical pixels.
#include <algorithm>
#include <optional>
#include <variant>
#include "toolkit/text/text_defaults.hpp"

#include "toolkit/core/overlay_group.hpp"
#include "toolkit/render/renderer.hpp"
#include "toolkit/render/repaint.hpp"
#include "toolkit/runtime/app.hpp"
#include "toolkit/runtime/image.hpp"
#include "toolkit/runtime/platform.hpp"

namespace quorle::toolkit {

template <App A>
class Runtime {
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
        rebuild(true);
        update_key_use();
    }
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;
    ~Runtime() {
        if (scratch_) cairo_surface_destroy(scratch_);
    }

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
        const bool updated = !messages.empty();
        if (updated) process(messages);
        update_cursor_shape();
        // Widgets take or leave keys on a button or a key (a field's focus, a menu), the app
        // through its update: the tree is asked only then, not on every move or tick.
        if (updated || changes_key_use(event)) update_key_use();
    }

    // The frame timer's tick, delivered as the dedicated refresh event.
    void tick() { handle(window::Refresh{}); }

    // A message from outside the widget tree (text dropped onto the window), processed as if a
    // widget had produced it.
    void send(Message message) {
        std::vector<Message> messages;
        messages.push_back(std::move(message));
        process(messages);
        update_key_use();
    }

    // Draws the whole frame.
    void draw(cairo_t* cr, int physical_width, int physical_height, float scale) {
        paint(cr, physical_width, physical_height, scale, false);
    }
    // Draws the frame into a surface that still holds the last frame this runtime drew there,
    // repainting only where the drawing changed (see toolkit/core/damage.hpp). Returns the
    // repainted rectangles in physical pixels: none when nothing changed, the whole surface on
    // the first frame and after a change of size, scale or background.
    std::vector<PixelRect> draw_changes(cairo_t* cr, int physical_width, int physical_height, float scale) {
        return paint(cr, physical_width, physical_height, scale, true);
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
    // The keys the widgets and the app act on, as last told to the platform.
    const KeyUse& key_use() const { return key_use_; }
    // Whether the last frame drawn showed something that moves on its own: the window should
    // draw another frame (redraw()) even when nothing else changes.
    bool animating() const { return baseline_ && baseline_->frame.animates(); }
    // Asks for a frame without rebuilding the view.
    void redraw() { request_redraw(); }
    // The text font and size used where a view sets none; applied from the next rebuild on.
    void set_text_defaults(const TextDefaults& d) {
        text_defaults_ = d;
        rebuild(true);
    }
    void set_background(Color c) {
        background_ = c;
        baseline_.reset();
        request_redraw();
    }
    const State& state() const { return state_; }
    Tree& tree() { return tree_; }
    const Node& layout() const { return layout_; }
    Size logical_size() const { return logical_; }

private:
    static float valid_scale(float s) { return std::isfinite(s) && s > 0.f ? s : 1.f; }

    // An image surface over rectangle `r` of `target` (device pixels), its device offset
    // putting the target's coordinates on it: its own memory's view into an image target, else
    // the kept scratch image (as large as the target, drawn apart and copied by the caller).
    cairo_surface_t* part_of(cairo_surface_t* target, const PixelRect& r) {
        unsigned char* data =
            cairo_surface_get_type(target) == CAIRO_SURFACE_TYPE_IMAGE ? cairo_image_surface_get_data(target) : nullptr;
        const cairo_format_t format = data ? cairo_image_surface_get_format(target) : CAIRO_FORMAT_ARGB32;
        if (data && (format == CAIRO_FORMAT_ARGB32 || format == CAIRO_FORMAT_RGB24)) {
            const int stride = cairo_image_surface_get_stride(target);
            cairo_surface_t* part = cairo_image_surface_create_for_data(
                data + std::ptrdiff_t(r.y) * stride + std::ptrdiff_t(r.x) * 4, format, r.width, r.height, stride);
            cairo_surface_set_device_offset(part, -r.x, -r.y);
            return part;
        }
        const int width = r.x + r.width, height = r.y + r.height;
        if (scratch_ &&
            (cairo_image_surface_get_width(scratch_) < width || cairo_image_surface_get_height(scratch_) < height)) {
            cairo_surface_destroy(scratch_);
            scratch_ = nullptr;
        }
        if (!scratch_) scratch_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        return scratch_;
    }

    // The background, the tree and the overlay, at the content scale; with `repaint`, subtrees
    // that reach none of those logical areas are left out and the background is laid only over
    // `backdrop` (device pixels).
    void draw_layers(cairo_t* cr, const Damage& frame, const std::vector<Rect>* repaint, const PixelRect* backdrop,
                     const Layout& root, Cursor base_cursor, const Rect& viewport, Overlay<Message>* overlay,
                     const std::optional<Node>& overlay_node) {
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_rgba(cr, background_.r, background_.g, background_.b, background_.a);
        if (backdrop) {
            cairo_rectangle(cr, backdrop->x, backdrop->y, backdrop->width, backdrop->height);
            cairo_fill(cr);
        } else {
            cairo_paint(cr);
        }
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        cairo_scale(cr, scale_, scale_);
        Renderer renderer(cr);
        if (repaint) renderer.set_repaint(&frame, repaint);
        renderer.set_kept_pixels(backdrop);
        if (!renderer.can_skip(tree_)) root_->draw(tree_, renderer, InheritedStyle{}, root, base_cursor, viewport);
        if (overlay) overlay->draw(renderer, InheritedStyle{}, Layout(*overlay_node), cursor_);
        renderer.finish();
    }

    std::vector<PixelRect> paint(cairo_t* cr, int physical_width, int physical_height, float scale, bool partial) {
        scale = valid_scale(scale);
        const Size logical{float(physical_width) / scale, float(physical_height) / scale};
        if (scale != scale_ || logical != logical_) {
            scale_ = scale;
            logical_ = logical;
            relayout();
        }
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

        // What this frame draws, against what the surface holds.
        Damage frame;
        frame.child(0, root_.widget(), tree_, InheritedStyle{}, root, base_cursor, viewport);
        if (overlay) overlay->damage(frame, InheritedStyle{}, Layout(*overlay_node), cursor_);
        const Baseline now{physical_width, physical_height, scale_, background_};
        std::vector<PixelRect> rects;
        const bool whole = !partial || !baseline_ || !(baseline_->surface == now);
        if (whole)
            rects.push_back({0, 0, physical_width, physical_height});
        else
            rects = damaged_pixels(baseline_->frame, frame, scale_, physical_width, physical_height);
        needs_redraw_ = false;
        if (rects.empty()) {
            baseline_ = Drawn{now, std::move(frame)};
            return rects;
        }

        if (whole) {
            cairo_save(cr);
            draw_layers(cr, frame, nullptr, nullptr, root, base_cursor, viewport, overlay.get(), overlay_node);
            cairo_restore(cr);
        } else {
            // Each rectangle is drawn through an image of its own size that sees the target's
            // pixels there, with the rectangle's corner as its device offset: every shape lands
            // on the device coordinates of a whole frame and the image's edges stop it, with no
            // clip. (A clip changes how cairo composites antialiased edges, even far from the
            // clip's own edge, a colour level apart at fractional scales; and drawing unclipped
            // into an image as large as the window composited every large shape reaching the
            // rectangle, a card's background and shadow, over its whole area.) Subtrees that
            // reach no repainted area are left out.
            cairo_surface_t* target = cairo_get_target(cr);
            cairo_surface_flush(target);
            for (const PixelRect& r : rects) {
                cairo_surface_t* part = part_of(target, r);
                cairo_t* pc = cairo_create(part);
                const std::vector<Rect> area = logical_rects({r}, scale_);
                draw_layers(pc, frame, &area, &r, root, base_cursor, viewport, overlay.get(), overlay_node);
                cairo_destroy(pc);
                cairo_surface_flush(part);
                if (part != scratch_) {
                    cairo_surface_finish(part);
                    cairo_surface_destroy(part);
                    continue;
                }
                // Not an image: drawn apart, then copied (whole pixels, no blending).
                cairo_save(cr);
                cairo_identity_matrix(cr);
                cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
                cairo_set_source_surface(cr, scratch_, 0, 0);
                cairo_rectangle(cr, r.x, r.y, r.width, r.height);
                cairo_fill(cr);
                cairo_restore(cr);
            }
            cairo_surface_mark_dirty(target);
        }
        baseline_ = Drawn{now, std::move(frame)};
        return rects;
    }

    Event to_logical(const Event& e) const {
        Event out = e;
        if (auto* m = std::get_if<mouse::CursorMoved>(&out)) {
            m->position.x /= scale_;
            m->position.y /= scale_;
        } else if (auto* r = std::get_if<window::Resized>(&out)) {
            // At the scale the window measured it with: a host may change the scale and the size
            // between two frames, and scale_ follows only at the next paint.
            const float k = valid_scale(r->scale);
            r->size.width /= k;
            r->size.height /= k;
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

    // `always`: rebuild even when the view's key says its inputs are unchanged (the text defaults
    // it is built with changed, or nothing was built yet).
    void rebuild(bool always = false) {
        if constexpr (KeyedView<A>) {
            const std::optional<std::uint64_t> key = A::view_key(state_);
            const bool same = key && built_key_ == key;
            built_key_ = key;
            if (same && !always) {
                subscription_ = A::subscription(state_);
                return;
            }
        }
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

    static bool changes_key_use(const Event& e) {
        return std::holds_alternative<mouse::ButtonPressed>(e) || std::holds_alternative<mouse::ButtonReleased>(e) ||
               std::holds_alternative<keyboard::KeyPressed>(e) || std::holds_alternative<keyboard::KeyReleased>(e);
    }

    // Asks the widgets and the app which keys they act on now and tells the platform of a change.
    void update_key_use() {
        KeyUseQuery query;
        root_->operate(tree_, Layout(layout_), query);
        KeyUse use = query.use();
        if constexpr (UsesKeys<A>) use.add(A::key_use(state_));
        if (use == key_use_) return;
        key_use_ = use;
        platform_.use_keys(use);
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
    KeyUse key_use_;  // none until something uses keys
    bool needs_redraw_ = true;
    // The view key the shown view was built at (none: rebuild on every update).
    std::optional<std::uint64_t> built_key_;

    // The surface the last frame went to, and what that frame drew.
    struct Baseline {
        int width, height;
        float scale;
        Color background;
        friend bool operator==(const Baseline&, const Baseline&) = default;
    };
    struct Drawn {
        Baseline surface;
        Damage frame;
    };
    std::optional<Drawn> baseline_;
    cairo_surface_t* scratch_ = nullptr;
};

}  // namespace quorle::toolkit
