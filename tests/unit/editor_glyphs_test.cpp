// Every text the editor draws has its glyphs in the built-in fonts, so the editor looks the same
// on a machine without any system font. The texts come from rendering both pages (the FX page
// with each effect's panel, the browser open) through a text observer, plus the texts only a
// list or menu shows: the 55 presets' names, the categories, the tags and the modulation
// sources and destinations. Each character is looked up in the cmap of the embedded font the
// text asks for, with FreeType alone, and each line is shaped without reaching a system font.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "kestrune/src/params/matrix.hpp"
#include "pallidor/src/shell/character_tag.hpp"
#include "pallidor/src/shell/preset_list.hpp"
#include "src/editor/editor_program.hpp"
#include "src/editor/start_page.hpp"
#include "tests/unit/editor_support.hpp"
#include "toolkit/render/renderer.hpp"
#include "toolkit/runtime/offscreen.hpp"
#include "toolkit/text/embedded_fonts.hpp"
#include "toolkit/text/text_system.hpp"

namespace quorle::editor {
namespace {

namespace tk = quorle::toolkit;
namespace kp = kestrune::params;
namespace sh = pallidor::shell;
using testing::ProgramFixture;

struct DrawnText {
    std::string text;
    tk::Font font;
    std::string where;
    bool operator<(const DrawnText& o) const {
        return std::tie(text, font.family, font.weight) < std::tie(o.text, o.font.family, o.font.weight);
    }
};

struct Collector {
    std::set<DrawnText> texts;
    std::string where;
    void add(std::string_view text, const tk::Font& font) { texts.insert({std::string(text), font, where}); }
    static void observe(void* self, const tk::TextSpec& t, const tk::Rect&) {
        static_cast<Collector*>(self)->add(t.content, t.font);
    }
};

// The embedded font a family and weight resolve to (the nearest weight of the family; unknown
// families are Geist), as the text system resolves them.
tk::EmbeddedFont embedded_for(const tk::Font& f) {
    const int w = int(f.weight);
    if (f.family == "Phosphor") return tk::EmbeddedFont::Phosphor;
    if (f.family == "Geist Mono")
        return w < 450 ? tk::EmbeddedFont::GeistMonoRegular : tk::EmbeddedFont::GeistMonoMedium;
    return w < 450   ? tk::EmbeddedFont::GeistRegular
           : w < 550 ? tk::EmbeddedFont::GeistMedium
                     : tk::EmbeddedFont::GeistSemiBold;
}

class EmbeddedCmaps {
public:
    EmbeddedCmaps() { FT_Init_FreeType(&library_); }
    ~EmbeddedCmaps() {
        for (auto& [font, face] : faces_) FT_Done_Face(face);
        FT_Done_FreeType(library_);
    }
    bool has(tk::EmbeddedFont font, char32_t cp) {
        auto it = faces_.find(font);
        if (it == faces_.end()) {
            const auto bytes = tk::embedded_font_bytes(font);
            FT_Face face = nullptr;
            EXPECT_EQ(FT_New_Memory_Face(library_, bytes.data(), FT_Long(bytes.size()), 0, &face), 0);
            it = faces_.emplace(font, face).first;
        }
        return it->second && FT_Get_Char_Index(it->second, cp) != 0;
    }

private:
    FT_Library library_ = nullptr;
    std::map<tk::EmbeddedFont, FT_Face> faces_;
};

void render(Collector& c, const QuorleGui& s, tk::Size size, const std::string& where) {
    c.where = where;
    tk::ScopedTextObserver observer(&Collector::observe, &c);
    tk::Element<Message> view = EditorApp::view(s);
    tk::render_offscreen(view, size, 1.0f);
}

// Everything both pages draw, in the smallest and the largest window, in the states that change
// their texts.
Collector drawn_texts() {
    Collector c;
    ProgramFixture f;
    for (const tk::Size size : {tk::Size{900, 580}, tk::Size{1575, 1015}}) {
        const std::string at = std::to_string(int(size.width)) + " x " + std::to_string(int(size.height));
        for (const bool perc : {false, true}) {
            f.params->perc_on.set_plain(perc);
            f.params->lower_ch.set_plain(perc ? 0 : 1);
            f.params->lsplit.set_plain(36);
            QuorleGui s = f.make();
            s.window = size;
            render(c, s, size, "organ page " + at);
            s.shell.browser.open = true;
            render(c, s, size, "preset browser " + at);
        }
        for (std::uint8_t k = 0; k < kp::kFxSlotCount; ++k) {
            QuorleGui s = f.make();
            s.window = size;
            s.page = kFxPage;
            s.fx_rack.selected = k;
            render(c, s, size, "FX page, panel " + std::to_string(k) + ", " + at);
        }
    }
    return c;
}

TEST(EditorGlyphs, EveryDrawnTextHasItsGlyphsInTheEmbeddedFonts) {
    Collector c = drawn_texts();
    // Both pages were seen: a drawbar footage, the rack's grip, an effect panel's title.
    auto seen = [&](std::string_view text) {
        return std::any_of(c.texts.begin(), c.texts.end(), [&](const DrawnText& d) { return d.text == text; });
    };
    EXPECT_TRUE(seen("1\u2157'")) << "the 1 3/5' footage";
    EXPECT_TRUE(seen("Upper manual only. 1' is silent."));
    EXPECT_TRUE(seen("Distortion"));

    // Texts shown only in lists and menus, at the fonts that show them.
    c.where = "lists";
    for (std::uint8_t i = 0; i < sh::kFactoryPresetCount; ++i) c.add(sh::preset_name(i), tk::Font::geist());
    for (std::uint8_t k = 0; k < kestrune::presets::kPresetCategoryCount; ++k)
        c.add(sh::preset_category_name(kestrune::presets::PresetCategory(k)), tk::Font::mono(tk::Weight::Medium));
    for (const std::string_view tag : sh::kCharacterTagLabels) c.add(tag, tk::Font::geist());
    for (const auto& source : kp::kModSources) c.add(source.name, tk::Font::geist());
    for (const auto& destination : kp::kModDestinations) c.add(destination.display, tk::Font::geist());

    EmbeddedCmaps cmaps;
    tk::TextSystem& ts = tk::TextSystem::instance();
    for (const DrawnText& d : c.texts) {
        const tk::EmbeddedFont font = embedded_for(d.font);
        for (std::size_t i = 0; i < d.text.size();) {
            const char32_t cp = tk::next_codepoint(d.text, i);
            if (cp < 0x20) continue;  // line breaks
            bool covered = cmaps.has(font, cp);
            const std::u32string_view parts = tk::fraction_parts(cp);
            if (!covered && !parts.empty())
                covered = std::all_of(parts.begin(), parts.end(), [&](char32_t p) { return cmaps.has(font, p); });
            EXPECT_TRUE(covered) << "U+" << std::hex << std::uppercase << std::uint32_t(cp) << " of \"" << d.text
                                 << "\" (" << d.font.family << " " << int(d.font.weight) << ", " << d.where << ")";
        }
        std::size_t start = 0;
        while (start <= d.text.size()) {
            std::size_t nl = d.text.find('\n', start);
            if (nl == std::string::npos) nl = d.text.size();
            const std::string_view line = std::string_view(d.text).substr(start, nl - start);
            EXPECT_TRUE(ts.draws_from_embedded_fonts(line, d.font))
                << "\"" << line << "\" needs a system font (" << d.font.family << ", " << d.where << ")";
            start = nl + 1;
        }
    }
}

}  // namespace
}  // namespace quorle::editor
