#pragma once
// A block of text: family, weight, size, line height, colour (or the inherited one), alignment
// in its box; lines break at '\n' only.
#include <optional>
#include <string>

#include "toolkit/core/widget.hpp"
#include "toolkit/text/text_defaults.hpp"
#include "toolkit/text/text_system.hpp"

namespace quorle::toolkit {

struct Text {
    std::string content;
    Font font = text_defaults().font;
    float size = text_defaults().size;
    LineHeight line_height;
    std::optional<Color> color;
    Alignment align_x = Alignment::Start, align_y = Alignment::Start;
    Length width = Length::shrink(), height = Length::shrink();

    Text&& with_font(Font f) && { font = std::move(f); return std::move(*this); }
    Text&& with_size(float s) && { size = s; return std::move(*this); }
    Text&& with_line_height(LineHeight lh) && { line_height = lh; return std::move(*this); }
    Text&& with_color(Color c) && { color = c; return std::move(*this); }
    Text&& with_color(std::optional<Color> c) && { color = c; return std::move(*this); }
    Text&& align(Alignment x, Alignment y = Alignment::Start) && { align_x = x; align_y = y; return std::move(*this); }
    Text&& with_width(Length w) && { width = w; return std::move(*this); }
    Text&& with_height(Length h) && { height = h; return std::move(*this); }

    Size measure() const { return TextSystem::instance().measure(content, font, size, line_height); }
    TextSpec spec() const { return {content, font, size, line_height, align_x, align_y}; }

    template <class M> operator Element<M>() &&;
};

inline Text text(std::string content) {
    Text t;
    t.content = std::move(content);
    return t;
}

template <class M> class TextWidget final : public Widget<M> {
public:
    explicit TextWidget(Text t) : text_(std::move(t)) {}
    Sizing size() const override { return {text_.width, text_.height}; }
    Node layout(Tree&, const Limits& limits) override {
        return Node(limits.resolve(text_.width, text_.height, text_.measure()));
    }
    void draw(const Tree&, Renderer& r, const InheritedStyle& style, const Layout& layout, Cursor,
              const Rect& viewport) const override {
        r.fill_text(text_.spec(), layout.bounds(), text_.color.value_or(style.text_color), viewport);
    }
    void damage(const Tree&, Damage& d, const InheritedStyle& style, const Layout& layout, Cursor,
                const Rect& viewport) const override {
        const TextSpec spec = text_.spec();
        const Rect b = layout.bounds();
        d.drawn(text_reach(spec, b).intersection(viewport), text_key(spec, b, text_.color.value_or(style.text_color)));
    }

private:
    Text text_;
};

template <class M> Text::operator Element<M>() && { return Element<M>(std::make_unique<TextWidget<M>>(std::move(*this))); }

}  // namespace quorle::toolkit
