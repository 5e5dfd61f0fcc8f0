/*
 * Describes text as a plain value, then hands it to a widget that measures, wraps and draws it.
 * The setters fill in a Text, and converting it to an element moves it into a TextWidget. Layout
 * asks the TextSystem for the size and, when wrapping, keeps the broken lines; draw and damage
 * both read those kept lines, so wrapped text has to be laid out before it is drawn.
 */
#pragma once
// A block of text: family, weight, size, line height, colour (or the inherited one), alignment
// in its box; lines break at '\n', and, when wrapping, at blanks where the width runs out.
#include <optional>
#include <string>

#include "toolkit/core/widget.hpp"
#include "toolkit/text/text_defaults.hpp"
#include "toolkit/text/text_system.hpp"

namespace quorle::toolkit {

struct Text {
    std::string content;
    // Read when the Text is built, not when it is laid out.
    Font font = text_defaults().font;
    float size = text_defaults().size;
    LineHeight line_height;
    std::optional<Color> color;
    Alignment align_x = Alignment::Start, align_y = Alignment::Start;
    Length width = Length::shrink(), height = Length::shrink();
    bool wrap = false;

    // The setters work on temporaries and return a reference to the same object, so a chain has to
    // be consumed or moved into a variable within its own expression.
    Text&& with_font(Font f) && {
        font = std::move(f);
        return std::move(*this);
    }
    Text&& with_size(float s) && {
        size = s;
        return std::move(*this);
    }
    Text&& with_line_height(LineHeight lh) && {
        line_height = lh;
        return std::move(*this);
    }
    Text&& with_color(Color c) && {
        color = c;
        return std::move(*this);
    }
    // Passing nullopt goes back to the inherited colour.
    Text&& with_color(std::optional<Color> c) && {
        color = c;
        return std::move(*this);
    }
    Text&& align(Alignment x, Alignment y = Alignment::Start) && {
        align_x = x;
        align_y = y;
        return std::move(*this);
    }
    Text&& with_width(Length w) && {
        width = w;
        return std::move(*this);
    }
    // Breaks lines at blanks to fit the width the layout gives (the widest line when it shrinks).
    Text&& wrapping() && {
        wrap = true;
        return std::move(*this);
    }

    // Takes the content as written and ignores `wrap`; the widget measures wrapped text itself.
    Size measure() const { return TextSystem::instance().measure(content, font, size, line_height); }
    TextSpec spec() const { return {content, font, size, line_height, align_x, align_y}; }

    template <class M>
    operator Element<M>() &&;
};

inline Text text(std::string content) {
    Text t;
    t.content = std::move(content);
    return t;
}

template <class M>
class TextWidget final : public Widget<M> {
public:
    explicit TextWidget(Text t) : text_(std::move(t)) {}
    Sizing size() const override { return {text_.width, text_.height}; }
    Node layout(Tree&, const Limits& limits) override {
        if (text_.wrap) {
            // The text's own width narrows the limits before the lines are broken, so a fixed
            // width sets where they break.
            const Limits bounded = limits.width(text_.width);
            lines_ = TextSystem::instance().wrapped(text_.content, text_.font, text_.size, bounded.max.width);
            // Measured on the broken lines, so the height includes the breaks just made.
            const Size wrapped = TextSystem::instance().measure(*lines_, text_.font, text_.size, text_.line_height);
            return Node(limits.resolve(text_.width, text_.height, wrapped));
        }
        return Node(limits.resolve(text_.width, text_.height, text_.measure()));
    }
    void draw(const Tree&, Renderer& r, const InheritedStyle& style, const Layout& layout, Cursor,
              const Rect& viewport) const override {
        r.fill_text(spec(), layout.bounds(), text_.color.value_or(style.text_color), viewport);
    }
    void damage(const Tree&, Damage& d, const InheritedStyle& style, const Layout& layout, Cursor,
                const Rect& viewport) const override {
        const TextSpec spec = this->spec();
        const Rect b = layout.bounds();
        // The key takes the resolved colour, so a change of the inherited colour counts as damage
        // even when the text stays the same. It must be resolved as in draw().
        d.drawn(text_reach(spec, b).intersection(viewport), text_key(spec, b, text_.color.value_or(style.text_color)));
    }

private:
    // The drawn lines: the content, or its wrapped form from the last layout.
    TextSpec spec() const {
        TextSpec s = text_.spec();
        if (lines_) s.content = *lines_;
        return s;
    }

    Text text_;
    // Null until a wrapping layout has run, and then spec() falls back to the content. The string
    // is const: a new layout replaces the pointer and does not edit the text.
    std::shared_ptr<const std::string> lines_;
};

template <class M>
Text::operator Element<M>() && {
    return Element<M>(std::make_unique<TextWidget<M>>(std::move(*this)));
}

}  // namespace quorle::toolkit
