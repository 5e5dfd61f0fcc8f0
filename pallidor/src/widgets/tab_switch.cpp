/*
 * Draws a two-part rocker with a light above and a label of one or more lines below, and flips a
 * boolean parameter on a left press. The tree state holds only the hover; on or off is read from
 * the parameter at each draw. `lines_of` feeds both `tab_switch_size` and `draw`, so the reserved
 * height always matches the number of label lines drawn. `update` and `draw` do nothing without a
 * parameter, yet the control still takes up its space.
 */
#include "pallidor/src/widgets/tab_switch.hpp"

#include <algorithm>
#include <string_view>
#include <variant>
#include <vector>

#include "pallidor/src/displays/display_palette.hpp"
#include "pallidor/src/displays/draw_primitives.hpp"
#include "pallidor/src/widgets/control_damage.hpp"
#include "pallidor/src/widgets/fixed_control.hpp"
#include "pallidor/src/widgets/hover.hpp"
#include "pallidor/src/widgets/toggle_button.hpp"

namespace quorle::pallidor::widgets {

namespace tk = quorle::toolkit;
namespace dp = quorle::pallidor::displays;

namespace {

constexpr tk::Color kLightOn = dp::ACCENT;
constexpr float kDisabledAlpha = 0.4f;
constexpr float kHoverLift = 0.06f;

// Splits at each newline and keeps empty pieces: an empty text gives one empty line, and a
// trailing newline adds one. The views point into `text`, so its characters must outlive the
// result.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t nl = text.find('\n', start);
        out.push_back(text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    return out;
}

class TabSwitchWidget final : public FixedControl<TabSwitchState> {
public:
    explicit TabSwitchWidget(TabSwitch t) : t_(std::move(t)) {}
    tk::Size fixed_size() const override { return tab_switch_size(t_); }

    void update(tk::Tree& tree, const tk::Event& event, const tk::Layout& layout, tk::Cursor cursor,
                gestures::GestureShell& shell, const tk::Rect&) override {
        if (!t_.param) return;
        auto& s = tree.state_as<TabSwitchState>();
        // A switch disabled under the pointer drops its hover with a single redraw at its next
        // event; after that, events change nothing.
        if (t_.disabled) {
            if (s.hovered) {
                s.hovered = false;
                shell.request_redraw();
            }
            return;
        }
        const tk::Rect b = layout.bounds();
        if (std::holds_alternative<tk::mouse::CursorMoved>(event)) {
            track_hover(s.hovered, cursor, b, shell);
        } else if (const auto* p = std::get_if<tk::mouse::ButtonPressed>(&event)) {
            // Other buttons and presses outside return without capturing. The value flips on the
            // press itself, so no release has to be tracked.
            if (p->button != tk::mouse::Button::Left || !cursor.is_over(b)) return;
            toggle_bool(shell, *t_.param);
            shell.capture_event();
        }
    }
    tk::mouse::Interaction mouse_interaction(const tk::Tree&, const tk::Layout& layout, tk::Cursor cursor,
                                             const tk::Rect&) const override {
        if (t_.disabled) return tk::mouse::Interaction::None;
        return pointer_over(cursor, layout.bounds());
    }

    void draw(const tk::Tree& tree, tk::Renderer& r, const tk::InheritedStyle&, const tk::Layout& layout, tk::Cursor,
              const tk::Rect& viewport) const override {
        if (!t_.param) return;
        const auto& s = tree.state_as<TabSwitchState>();
        const tk::Rect b = layout.bounds();
        const float cx = b.x + b.width / 2;
        // The hover lift raises the share of white and lowers the share of black, so every shade
        // gets lighter: 0.3 becomes 0.36 and 0.13 becomes 0.07.
        const float g = s.hovered && !t_.disabled ? kHoverLift : 0.0f;
        const float a = t_.disabled ? kDisabledAlpha : 1.0f;
        const bool on = gestures::current_normalized(*t_.param) > 0.5f;
        dp::fill_circle(r, {cx, b.y + 2.5f}, 2.5f, (on ? kLightOn : dp::FAINT).with_alpha(a));
        const tk::Color light = tk::lerp(t_.base_colour, tk::kWhite, 0.3f + g);
        const tk::Color dark = tk::lerp(t_.base_colour, tk::kBlack, 0.13f - g);
        // The shading swaps with the state: when on, the lower half is light and the upper dark;
        // when off, the reverse.
        const tk::Color body = on ? light : dark;
        const tk::Color upper = on ? tk::lerp(t_.base_colour, tk::kBlack, 0.22f - g) : light;
        // Alphas are multiplied so that a translucent base colour stays so: 0.5 on a disabled
        // switch gives 0.2.
        dp::fill_rounded_rect(r, {cx - 20, b.y + 9, 40, 46}, 6, body.with_alpha(body.a * a));
        tk::Border border;
        border.radius = tk::Radius(6, 6, 0, 0);
        r.fill_quad({{cx - 20, b.y + 9, 40, 23}, border}, upper.with_alpha(upper.a * a));
        dp::fill_rect(r, {cx - 20, b.y + 31.5f, 40, 1}, tk::Color{0, 0, 0, t_.disabled ? 0.4f : 0.2f});
        const tk::Color text = (on ? dp::TEXT : dp::CAPTION).with_alpha(a);
        // The middle of the first line: the text area starts at 59 and each line is 15 high, so 59
        // + 7.5. These numbers must agree with `tab_switch_size`.
        float y = b.y + 66.5f;
        for (std::string_view line : lines_of(t_.label)) {
            dp::draw_label(r, line, tk::Font::geist(), 11.0f, cx, y, dp::LabelAlign::Centre, text, viewport);
            y += 15.0f;
        }
    }

    void damage(const tk::Tree& tree, tk::Damage& d, const tk::InheritedStyle&, const tk::Layout& layout, tk::Cursor,
                const tk::Rect& viewport) const override {
        if (!t_.param) return;
        tk::Hasher key;
        // The value is hashed after the threshold, as `draw` uses it, so a change that stays on
        // one side of 0.5 leaves the key as it was.
        key.all(gestures::current_normalized(*t_.param) > 0.5f, tree.state_as<TabSwitchState>().hovered, t_.disabled,
                std::string_view(t_.label));
        hash_colour(key, t_.base_colour);
        report_control(d, layout.bounds(), viewport, key);
    }

private:
    TabSwitch t_;
};

}  // namespace

// 59 for the light, the rocker and the space below it, plus 15 per label line: one line gives a
// height of 74, two give 89.
tk::Size tab_switch_size(const TabSwitch& t) {
    const auto n = static_cast<float>(std::max<std::size_t>(1, lines_of(t.label).size()));
    return {52.0f, 59.0f + 15.0f * n};
}

tk::Element<gestures::ParamGesture> tab_switch_element(TabSwitch t) {
    return tk::Element<gestures::ParamGesture>(std::make_unique<TabSwitchWidget>(std::move(t)));
}

}  // namespace quorle::pallidor::widgets
