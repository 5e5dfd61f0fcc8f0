// Shared pieces of the effect-display tests: offscreen renders of a display element, a driver
// that sends synthetic pointer events through the element the way the toolkit does and keeps
// the gestures it publishes, and pixel helpers.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "pallidor/src/displays/display_widget.hpp"
#include "toolkit/core/damage.hpp"
#include "toolkit/runtime/image.hpp"
#include "toolkit/runtime/offscreen.hpp"

namespace quorle::pallidor::displays::testing {

namespace tk = quorle::toolkit;
using gestures::GestureKind;

inline tk::Image render_display(tk::Element<ParamGesture>& e, tk::Size size, float scale) {
    return tk::render_offscreen(e, size, scale, tk::kBlack);
}

// Saves a render under the test temp dir (for looking at) and returns the path.
inline std::string save_png(const tk::Image& img, const std::string& name) {
    const std::string path = ::testing::TempDir() + name + ".png";
    img.write_png(path);
    return path;
}

// Distance between two colours on the RGB channels (0..1 scale).
inline float colour_distance(tk::Color a, tk::Color b) {
    return std::max({std::fabs(a.r - b.r), std::fabs(a.g - b.g), std::fabs(a.b - b.b)});
}

// Whether the pixel at logical (x, y) has moved away from the panel's dark fill.
inline bool lit(const tk::Image& img, float x, float y, float scale = 1, float level = 0.12f) {
    const tk::Color c = img.pixel(int(std::floor(x * scale)), int(std::floor(y * scale)));
    return std::max({c.r, c.g, c.b}) > level;
}

// One display element laid out in fixed bounds, its tree kept between events like the
// toolkit's, and every gesture it publishes kept in order.
class DisplayDriver {
public:
    DisplayDriver(tk::Element<ParamGesture> e, tk::Rect bounds)
        : element_(std::move(e)), tree_(tk::make_tree(element_.widget())), bounds_(bounds) {
        relayout();
    }

    // A new record in the same place (a view rebuild): the tree, and its state, stay.
    void rebuild(tk::Element<ParamGesture> e) {
        element_ = std::move(e);
        tk::diff_tree(tree_, element_.widget());
        relayout();
    }

    struct Result {
        bool captured = false;
        bool redraw = false;
    };
    Result send(const tk::Event& event) {
        if (const auto* m = std::get_if<tk::mouse::CursorMoved>(&event)) cursor_ = tk::Cursor::at(m->position);
        if (std::holds_alternative<tk::mouse::CursorLeft>(event)) cursor_ = tk::Cursor::unavailable();
        std::vector<ParamGesture> out;
        tk::Shell<ParamGesture> shell(out, platform);
        const tk::Layout layout(node_);
        element_->update(tree_, event, layout, cursor_, shell, bounds_);
        for (auto& g : out) {
            // The host takes each set, as the editor's gesture forwarding would have it.
            if (apply_sets && g.kind == GestureKind::Set && g.param.param) g.param.param->set_normalized(g.value);
            gestures.push_back(g);
        }
        return {shell.is_event_captured(), shell.redraw_requested()};
    }
    Result move(tk::Point p) { return send(tk::mouse::CursorMoved{p}); }
    Result press(tk::Point p) {
        move(p);
        return send(tk::mouse::ButtonPressed{tk::mouse::Button::Left});
    }
    Result release() { return send(tk::mouse::ButtonReleased{tk::mouse::Button::Left}); }
    Result shift(bool down) {
        tk::keyboard::Modifiers m;
        m.bits = down ? tk::keyboard::Modifiers::kShift : 0;
        return send(tk::keyboard::ModifiersChanged{m});
    }
    // The toolkit loses the pointer: it leaves, then the windowing layer reports the release.
    Result lose_capture() {
        send(tk::mouse::CursorLeft{});
        return release();
    }
    tk::mouse::Interaction interaction() const {
        return element_->mouse_interaction(tree_, tk::Layout(node_), cursor_, bounds_);
    }
    template <class S>
    const S& state() const {
        return tree_.state_as<S>();
    }
    // What the element reports to damage tracking in its place, as a frame's damage pass asks.
    tk::Damage damage() const {
        tk::Damage d;
        element_->damage(tree_, d, tk::InheritedStyle{}, tk::Layout(node_), cursor_, bounds_);
        return d;
    }
    tk::Image render(float scale = 1) {
        tk::Image img(int(std::lround((bounds_.right() + 4) * scale)),
                      int(std::lround((bounds_.bottom() + 4) * scale)));
        cairo_t* cr = cairo_create(img.surface());
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_paint(cr);
        cairo_scale(cr, scale, scale);
        {
            tk::Renderer r(cr);
            element_->draw(tree_, r, tk::InheritedStyle{}, tk::Layout(node_), cursor_, bounds_);
            r.finish();
        }
        cairo_destroy(cr);
        return img;
    }

    // The gestures as text, one letter per kind (b, s, e) and the parameter's name.
    std::vector<std::string> trace() const {
        std::vector<std::string> t;
        for (const auto& g : gestures) {
            const char k = g.kind == GestureKind::Begin ? 'b'
                           : g.kind == GestureKind::Set ? 's'
                           : g.kind == GestureKind::End ? 'e'
                                                        : 'o';
            t.push_back(std::string(1, k) + " " + (g.param.param ? g.param.param->name() : "?"));
        }
        return t;
    }

    std::vector<ParamGesture> gestures;
    bool apply_sets = true;
    tk::Platform* platform = nullptr;  // handed to the shell, as the editor's window would be

private:
    void relayout() {
        node_ = element_->layout(tree_, tk::Limits::fixed(bounds_.size()));
        node_.move_to(bounds_.position());
    }

    tk::Element<ParamGesture> element_;
    tk::Tree tree_;
    tk::Rect bounds_;
    tk::Node node_;
    tk::Cursor cursor_;
};

}  // namespace quorle::pallidor::displays::testing
