/*
 * Turns UTF-8 text into positioned glyphs, measures and wraps it, and paints it with cairo. A font
 * request is first resolved to a face index; shape_with then splits the line into runs by the face
 * that can draw each character, and shape_run sends each run through HarfBuzz while a shared pen
 * position moves along the line. Measuring, caret offsets and hit testing go through the
 * shaped-line cache, while wrapping shapes its trial lines outside it. Face indexes tie the parts
 * together: they appear in cache keys and glyph runs, and -1 stands for no face throughout.
 */
#include "toolkit/text/text_system.hpp"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <list>
#include <map>
#include <unordered_map>

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ot.h>
#include <hb.h>

#include "toolkit/core/hasher.hpp"
#include "toolkit/text/embedded_fonts.hpp"
#include "toolkit/text/fallback_fonts.hpp"

namespace quorle::toolkit {

// The caller must ensure i < s.size(), since the first byte is read unchecked. Each path advances
// i by at least one byte, so loops over broken input still end.
char32_t next_codepoint(std::string_view s, std::size_t& i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = byte(i);
    if (c < 0x80) {
        ++i;
        return c;
    }
    // The lead byte's high bits give the number of continuation bytes: 110xxxxx has 1, 1110xxxx
    // has 2, 11110xxx has 3. A stray continuation byte such as 0x82 matches none and gives -1.
    int extra = (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (extra < 0) {
        ++i;
        return 0xFFFD;
    }
    // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for 1, 2 or 3 extra bytes. For C3
    // A9, 0xC3 & 0x1F is 3, and (3 << 6) | 0x29 is U+00E9.
    char32_t cp = c & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        // A sequence cut short consumes its lead byte alone, and decoding resumes at the byte
        // after it. E2 82 at the end of the text therefore yields two U+FFFD, one for each byte.
        if (i + k >= s.size() || (byte(i + k) & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    i += extra + 1;
    return cp;
}

// Vulgar fractions as numerator, FRACTION SLASH (U+2044), denominator. A font that lacks the
// precomposed character but has these parts draws it from them: HarfBuzz turns the digits around
// U+2044 into the font's numerator and denominator forms, so "⅗" looks like the font's own "⅓".
std::u32string_view fraction_parts(char32_t cp) {
    // The returned views point at string literals, so they stay valid for the life of the program.
    switch (cp) {
        case 0x00BC:
            return U"1\u20444";
        case 0x00BD:
            return U"1\u20442";
        case 0x00BE:
            return U"3\u20444";
        case 0x2150:
            return U"1\u20447";
        case 0x2151:
            return U"1\u20449";
        case 0x2152:
            // The one entry with a two-digit denominator, giving four code points; callers must
            // loop over the parts and not assume three.
            return U"1\u204410";
        case 0x2153:
            return U"1\u20443";
        case 0x2154:
            return U"2\u20443";
        case 0x2155:
            return U"1\u20445";
        case 0x2156:
            return U"2\u20445";
        case 0x2157:
            return U"3\u20445";
        case 0x2158:
            return U"4\u20445";
        case 0x2159:
            return U"1\u20446";
        case 0x215A:
            return U"5\u20446";
        case 0x215B:
            return U"1\u20448";
        case 0x215C:
            return U"3\u20448";
        case 0x215D:
            return U"5\u20448";
        case 0x215E:
            return U"7\u20448";
        case 0x2189:
            return U"0\u20443";
        default:
            return {};
    }
}

namespace {

// One loaded font seen through three libraries: FreeType for glyph lookup and names, HarfBuzz for
// shaping, cairo for drawing. Copies share the same handles; the text system's own references are
// dropped once, in ~TextSystem.
struct Face {
    FT_Face ft = nullptr;
    hb_font_t* hb = nullptr;
    cairo_font_face_t* cairo = nullptr;
    float upem = 1000;
    float ascent = 0, descent = 0;  // font units, both positive
};

// FreeType objects are released in the order cairo allows: each face belongs to its cairo
// font face, which closes it when cairo drops its last reference (cairo may keep fonts in its
// caches after the text system is gone), and the library goes with the last of its users.
struct FtLibrary {
    FT_Library library = nullptr;
    // Starts at 1 for the text system itself; add_face adds one for each face handed to cairo.
    // With six faces open the count is 7.
    std::atomic<int> users{1};
};

// fetch_sub returns the count before the subtraction, so 1 means the caller was the last user.
// Whoever comes last, the text system or a late cairo release, closes the library.
void release_library(FtLibrary* lib) {
    if (lib->users.fetch_sub(1) != 1) return;
    if (lib->library) FT_Done_FreeType(lib->library);
    delete lib;
}

struct FaceOwner {
    FT_Face face;
    FtLibrary* lib;
};

// Called by cairo when the font face carrying this owner is destroyed. The face must be closed
// before the library reference is given up, because closing the library first would leave
// FT_Done_Face with a dead face.
void release_face(void* data) {
    auto* owner = static_cast<FaceOwner*>(data);
    FT_Done_Face(owner->face);
    release_library(owner->lib);
    delete owner;
}

// cairo identifies user data by the address of the key, so its contents do not matter.
const cairo_user_data_key_t kFaceOwnerKey{};

struct Family {
    std::string name;
    std::vector<std::pair<Weight, int>> faces;  // weight -> face index
};

// A shaped line's identity: its text, the face it resolved to and the size.
struct LineKeyView {
    std::string_view text;
    int face;
    float size;
};
struct LineKey {
    std::string text;
    int face;
    float size;
};
// Both overloads hash through LineKeyView, so an owned key and a view of the same text, face and
// size agree. Together with is_transparent this lets a cache hit be found without allocating a
// string.
struct LineKeyHash {
    using is_transparent = void;
    std::size_t operator()(const LineKeyView& k) const {
        return std::size_t(Hasher().add(k.text).add(k.face).add(k.size).value());
    }
    std::size_t operator()(const LineKey& k) const { return (*this)(LineKeyView{k.text, k.face, k.size}); }
};
struct LineKeyEqual {
    using is_transparent = void;
    static LineKeyView view(const LineKeyView& k) { return k; }
    static LineKeyView view(const LineKey& k) { return {k.text, k.face, k.size}; }
    template <class A, class B>
    bool operator()(const A& a, const B& b) const {
        // The cheap face and size comparisons come first; the text is compared only when both
        // match.
        const LineKeyView x = view(a), y = view(b);
        return x.face == y.face && x.size == y.size && x.text == y.text;
    }
};

bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

struct TextSystem::Impl {
    // Held through a counted pointer and not by value, because cairo's font faces can outlive this
    // Impl and still need the library.
    FtLibrary* ft_library = new FtLibrary();
    FT_Library library = nullptr;
    // Only ever appended to, so an index stays valid for the life of the text system. A Face
    // reference does not survive add_face, which can reallocate the vector.
    std::vector<Face> faces;
    int embedded_faces = 0;  // faces [0, embedded_faces) are the built-in fonts, system fallbacks follow
    std::vector<Family> families;
    // Remembers failures too: a codepoint no file covers is stored as -1 and the files are not
    // searched for it again.
    std::unordered_map<char32_t, int> fallback_for;  // codepoint -> face, -1 none
    // Path to face index, with -1 for a file that could not be opened, so each path is tried once.
    std::map<std::string, int> fallback_files;

    // The shaped-line cache: most recently used first.
    using CachedLine = std::pair<LineKey, std::shared_ptr<const ShapedLine>>;
    std::list<CachedLine> lines;
    // Iterators into the list stay valid when splice moves a node to the front, so a hit needs no
    // change here. Each list entry has exactly one index entry; the two must be changed together.
    std::unordered_map<LineKey, std::list<CachedLine>::iterator, LineKeyHash, LineKeyEqual> line_index;
    std::uint64_t shaped_count = 0;

    // Wrapped texts by text, face, size and width; dropped all at once when full (a resize
    // sweeps through widths, a still window asks for the same few over and over).
    struct WrapKey {
        std::string text;
        int face;
        float size;
        float width;
        bool operator==(const WrapKey&) const = default;
    };
    struct WrapKeyHash {
        std::size_t operator()(const WrapKey& k) const {
            return std::size_t(Hasher().add(std::string_view(k.text)).add(k.face).add(k.size).add(k.width).value());
        }
    };
    std::unordered_map<WrapKey, std::shared_ptr<const std::string>, WrapKeyHash> wraps;

    // Takes over the caller's blob reference and the open FreeType face, and returns the new
    // face's index. HarfBuzz objects are reference counted: the face keeps the blob and the font
    // keeps the face, so the local references can be dropped as soon as the next object exists.
    int add_face(FT_Face ft, hb_blob_t* blob) {
        Face f;
        f.ft = ft;
        hb_face_t* hb_face = hb_face_create(blob, static_cast<unsigned>(ft->face_index));
        hb_blob_destroy(blob);
        f.upem = float(hb_face_get_upem(hb_face));
        f.hb = hb_font_create(hb_face);
        hb_face_destroy(hb_face);
        // With the scale equal to the units per em, HarfBuzz reports positions in font units. One
        // font object therefore serves all sizes, and shape_run multiplies by size / upem.
        hb_font_set_scale(f.hb, int(f.upem), int(f.upem));
        f.cairo = cairo_ft_font_face_create_for_ft_face(ft, 0);
        auto* owner = new FaceOwner{ft, ft_library};
        // Counted before the owner is handed over, since release_face gives this reference back.
        // If cairo refuses the owner, the callback will not run for it, so the count is undone
        // below.
        ft_library->users.fetch_add(1);
        // Should cairo fail to take it (no memory), the face simply stays open.
        if (cairo_font_face_set_user_data(f.cairo, &kFaceOwnerKey, owner, release_face) != CAIRO_STATUS_SUCCESS) {
            ft_library->users.fetch_sub(1);
            delete owner;
        }
        // FreeType gives the descender as a negative number below the baseline; the sign is
        // flipped to keep both values positive. Fonts without usable values get 0.8 and 0.2 em,
        // the same split metrics() uses when there is no face.
        float asc = float(ft->ascender), desc = float(-ft->descender);
        if (asc <= 0) asc = f.upem * 0.8f;
        if (desc <= 0) desc = f.upem * 0.2f;
        f.ascent = asc;
        f.descent = desc;
        faces.push_back(f);
        return int(faces.size()) - 1;
    }

    int add_embedded(EmbeddedFont which) {
        // FreeType and HarfBuzz both read this memory in place, so the font data must outlive the
        // face.
        auto bytes = embedded_font_bytes(which);
        FT_Face ft = nullptr;
        // Unloadable font data must not take the host down: its text then draws as boxes.
        if (!library || FT_New_Memory_Face(library, bytes.data(), FT_Long(bytes.size()), 0, &ft) != 0) return -1;
        hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(bytes.data()), unsigned(bytes.size()),
                                         HB_MEMORY_MODE_READONLY, nullptr, nullptr);
        return add_face(ft, blob);
    }

    // Picks the family by name, ignoring case, and then the nearest weight; an unknown family
    // falls back to the first one registered. Bold (700) in Geist is 300, 200 and 100 away from
    // its three weights, so SemiBold wins. The result is -1 when the chosen embedded font did not
    // load.
    int face_for(const Font& font) const {
        const Family* fam = &families.front();  // the default family
        for (const auto& f : families)
            if (iequals(f.name, font.family)) fam = &f;
        int best = fam->faces.front().second;
        int best_distance = 1 << 20;
        for (auto [w, idx] : fam->faces) {
            int d = std::abs(int(w) - int(font.weight));
            if (d < best_distance) best = idx, best_distance = d;
        }
        return best;
    }

    // FreeType returns glyph index 0 for a character the font does not map. Accepts -1 as a face,
    // so callers can pass a failed lookup straight in.
    bool has_glyph(int face, char32_t cp) const { return face >= 0 && FT_Get_Char_Index(faces[face].ft, cp) != 0; }

    // Whether the face draws the character from its fraction parts (it lacks the character).
    bool composes(int face, char32_t cp) const {
        const std::u32string_view parts = fraction_parts(cp);
        if (parts.empty() || has_glyph(face, cp)) return false;
        return std::all_of(parts.begin(), parts.end(), [&](char32_t p) { return has_glyph(face, p); });
    }

    // A system face holding the codepoint, or -1.
    int fallback(char32_t cp) {
        if (auto it = fallback_for.find(cp); it != fallback_for.end()) return it->second;
        int result = -1;
        if (library) {
            // Files are tried in list order and the first face with the character wins. Files
            // opened on the way stay loaded even when they lack it, ready for later characters.
            for (const std::string& file : fallback_font_files(cp)) {
                const int face = open_file(file);
                if (has_glyph(face, cp)) {
                    result = face;
                    break;
                }
            }
        }
        fallback_for[cp] = result;
        return result;
    }

    // Opens the first face of the file, at index 0, which for a .ttc collection is one of several.
    // The blob has one owner on each path: add_face takes it on success, otherwise it is destroyed
    // here.
    int open_file(const std::string& path) {
        if (auto it = fallback_files.find(path); it != fallback_files.end()) return it->second;
        int idx = -1;
        FT_Face ft = nullptr;
        hb_blob_t* blob = hb_blob_create_from_file(path.c_str());
        if (hb_blob_get_length(blob) > 0 && FT_New_Face(library, path.c_str(), 0, &ft) == 0)
            idx = add_face(ft, blob);
        else
            hb_blob_destroy(blob);
        fallback_files[path] = idx;
        return idx;
    }

    // Appends one run for the bytes [begin, end) and advances the pen by its width. Because the
    // pen is shared across the calls for a line, glyph x positions are relative to the line's
    // start and not to the run's.
    void shape_run(std::string_view line, std::size_t begin, std::size_t end, int face, float size, float& pen,
                   ShapedLine& out) {
        GlyphRun run;
        run.face = face;
        // No face has these characters, so each one gets a single placeholder glyph 0 and an
        // advance of 0.6 em, 8.4 units at size 14. draw() recognises the run by its negative face
        // and not by the glyph number.
        if (face < 0) {
            for (std::size_t i = begin; i < end;) {
                run.clusters.push_back(i);
                next_codepoint(line, i);
                run.glyphs.push_back(0);
                run.x.push_back(pen);
                run.y.push_back(0);
                pen += 0.6f * size;
            }
        } else {
            const Face& f = faces[face];
            hb_buffer_t* buf = hb_buffer_create();
            std::size_t next = begin;
            const char32_t first = next_codepoint(line, next);
            // Only a run holding a single character can be a composed fraction; shape_with puts
            // each one in a run of its own.
            if (next == end && composes(face, first)) {
                // A composed fraction is shaped on its own (the digits around it would become
                // part of it) from its parts, which keep the character's cluster.
                hb_buffer_set_content_type(buf, HB_BUFFER_CONTENT_TYPE_UNICODE);
                // All parts carry the same cluster: for "½" at byte 4, the '1', the slash and the
                // '2' all report 4.
                for (char32_t part : fraction_parts(first)) hb_buffer_add(buf, part, unsigned(begin));
            } else {
                // The whole line is passed with the run as a range inside it. HarfBuzz can then
                // take neighbouring characters as context, and the clusters come out as byte
                // offsets in the line, not in the run.
                hb_buffer_add_utf8(buf, line.data(), int(line.size()), unsigned(begin), int(end - begin));
            }
            hb_buffer_guess_segment_properties(buf);
            hb_shape(f.hb, buf, nullptr, 0);
            unsigned n = 0;
            hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
            hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
            // Converts font units to text units: at size 14 with 1000 units per em, an advance of
            // 600 becomes 8.4.
            const float k = size / f.upem;
            for (unsigned g = 0; g < n; ++g) {
                run.glyphs.push_back(info[g].codepoint);
                run.clusters.push_back(info[g].cluster);
                run.x.push_back(pen + pos[g].x_offset * k);
                // HarfBuzz offsets grow upwards while cairo's y axis grows downwards, hence the
                // minus sign. Offsets move only the glyph; the pen follows the advance alone.
                run.y.push_back(-pos[g].y_offset * k);
                pen += pos[g].x_advance * k;
            }
            hb_buffer_destroy(buf);
        }
        out.runs.push_back(std::move(run));
    }
};

// Registers the embedded families, Geist first because face_for takes the front family as its
// default. When FreeType cannot start, add_embedded returns -1 for each font, but the families
// still exist, so face_for has entries to choose from.
TextSystem::TextSystem() : impl_(std::make_unique<Impl>()) {
    if (FT_Init_FreeType(&impl_->library) != 0) impl_->library = nullptr;  // every face reads as missing
    impl_->ft_library->library = impl_->library;
    auto& im = *impl_;
    im.families.push_back({"Geist",
                           {{Weight::Normal, im.add_embedded(EmbeddedFont::GeistRegular)},
                            {Weight::Medium, im.add_embedded(EmbeddedFont::GeistMedium)},
                            {Weight::SemiBold, im.add_embedded(EmbeddedFont::GeistSemiBold)}}});
    im.families.push_back({"Geist Mono",
                           {{Weight::Normal, im.add_embedded(EmbeddedFont::GeistMonoRegular)},
                            {Weight::Medium, im.add_embedded(EmbeddedFont::GeistMonoMedium)}}});
    im.families.push_back({"Phosphor", {{Weight::Normal, im.add_embedded(EmbeddedFont::Phosphor)}}});
    // Must be read after the last embedded font and before any fallback is opened, because
    // draws_from_embedded_fonts tells the two apart by index. Only fonts that loaded are counted.
    im.embedded_faces = int(im.faces.size());
}

// Drops this object's references only. A font face cairo still holds keeps its FreeType face and a
// library reference until release_face runs.
TextSystem::~TextSystem() {
    for (auto& f : impl_->faces) {
        cairo_font_face_destroy(f.cairo);
        hb_font_destroy(f.hb);
    }
    release_library(impl_->ft_library);
}

TextSystem& TextSystem::instance() {
    static TextSystem system;
    return system;
}

// Looks the line up by resolved face, not by requested font, so two fonts that resolve to the same
// face share an entry: Geist Bold and Geist SemiBold do.
std::shared_ptr<const ShapedLine> TextSystem::shaped(std::string_view line, const Font& font, float size) {
    auto& im = *impl_;
    const int primary = im.face_for(font);
    // NaN sizes never equal themselves: shape them without keeping them.
    const bool keep = size == size;
    if (keep) {
        if (auto it = im.line_index.find(LineKeyView{line, primary, size}); it != im.line_index.end()) {
            // Moves the entry to the front, which keeps the least recently used line at the back
            // for eviction.
            im.lines.splice(im.lines.begin(), im.lines, it->second);
            return it->second->second;
        }
    }
    auto out = std::make_shared<ShapedLine>(shape_with(line, primary, size));
    // Counts the misses of this method alone. wrapped() and draws_from_embedded_fonts() call
    // shape_with directly and change neither the cache nor this number.
    ++im.shaped_count;
    if (!keep) return out;
    if (im.lines.size() >= kMaxShapedLines) {
        // The index entry goes first, while the list's last node still holds the key needed to
        // find it. Callers that hold the evicted line keep it alive through their shared_ptr.
        im.line_index.erase(im.lines.back().first);
        im.lines.pop_back();
    }
    im.lines.emplace_front(LineKey{std::string(line), primary, size}, out);
    im.line_index.emplace(im.lines.front().first, im.lines.begin());
    return out;
}

ShapedLine TextSystem::shape(std::string_view line, const Font& font, float size) { return *shaped(line, font, size); }

std::size_t TextSystem::shaped_lines_cached() const { return impl_->lines.size(); }
std::uint64_t TextSystem::lines_shaped() const { return impl_->shaped_count; }
void TextSystem::clear_shaped_lines() {
    impl_->line_index.clear();
    impl_->lines.clear();
}

// Walks the line by character and closes a run whenever the face changes or a composed fraction
// starts or ends. With a primary face that lacks the arrow, "a→b" gives the byte ranges 0-1, 1-4
// and 4-5, the middle one in the fallback face. An empty line has no runs and width 0.
ShapedLine TextSystem::shape_with(std::string_view line, int primary, float size) {
    auto& im = *impl_;
    ShapedLine out;
    out.size = size;
    float pen = 0;
    std::size_t run_start = 0;
    int run_face = primary;
    bool run_composed = false;  // the run is one fraction composed from its parts
    for (std::size_t i = 0; i < line.size();) {
        std::size_t at = i;
        char32_t cp = next_codepoint(line, i);
        int face = primary;
        bool composed = false;
        // Marks and joiners stay with their base character.
        if (cp >= 0x20 && cp != 0x200D && cp != 0xFE0F && !im.has_glyph(primary, cp)) {
            // Composing from the primary face is tried before a system font, so a fraction keeps
            // the look of the text around it.
            composed = im.composes(primary, cp);
            if (!composed) face = im.fallback(cp);
        }
        // Both flags are needed: composed starts a new run at a fraction, and run_composed ends it
        // at the next character even when the face stays the same. Two fractions in a row become
        // two runs.
        if (face != run_face || composed || run_composed) {
            // Nothing is pending when the line's first character already switches the face or is a
            // composed fraction; the check avoids an empty run.
            if (at > run_start) im.shape_run(line, run_start, at, run_face, size, pen, out);
            run_start = at;
            run_face = face;
            run_composed = composed;
        }
    }
    if (line.size() > run_start) im.shape_run(line, run_start, line.size(), run_face, size, pen, out);
    out.width = pen;
    return out;
}

LineMetrics TextSystem::metrics(const Font& font, float size) {
    const int face = impl_->face_for(font);
    if (face < 0) return {0.8f * size, 0.2f * size};
    const Face& f = impl_->faces[face];
    return {f.ascent * size / f.upem, f.descent * size / f.upem};
}

// Line breaks separate lines, so empty text counts as one line and "a\n" as two. At size 14 with
// the relative height 1.3, "a\n" is 2 * 18.2 = 36.4 high.
Size TextSystem::measure(std::string_view text, const Font& font, float size, LineHeight lh) {
    float width = 0;
    int lines = 0;
    std::size_t start = 0;
    while (true) {
        std::size_t nl = text.find('\n', start);
        std::string_view line = text.substr(start, nl == std::string_view::npos ? text.npos : nl - start);
        width = std::max(width, shaped(line, font, size)->width);
        ++lines;
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    return {width, float(lines) * lh.to_pixels(size)};
}

std::shared_ptr<const std::string> TextSystem::wrapped(std::string_view text, const Font& font, float size,
                                                       float max_width) {
    auto& im = *impl_;
    const int primary = im.face_for(font);
    Impl::WrapKey key{std::string(text), primary, size, max_width};
    // NaN sizes or widths never equal themselves: wrap them without keeping them.
    const bool keep = size == size && max_width == max_width;
    if (keep) {
        if (auto it = im.wraps.find(key); it != im.wraps.end()) return it->second;
    }
    // A width that is not a number sets no limit.
    auto fits = [&](std::string_view line) { return !(shape_with(line, primary, size).width > max_width); };
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    while (true) {
        const std::size_t nl = text.find('\n', start);
        const std::string_view para = text.substr(start, nl == std::string_view::npos ? text.npos : nl - start);
        // Greedy: each word goes on the current line while the line still fits; a word wider
        // than the width stands alone on its line. The blank at a break is dropped.
        std::size_t line_start = 0, line_end = 0;  // the current line, offsets in para
        bool has_word = false;
        // The bound is <= so that an empty paragraph still passes once and yields an empty line.
        // Blanks that do not fall at a break stay in the text: for "a b", w takes 0 and then 2,
        // and a line that fits is copied as one piece with its blank.
        for (std::size_t w = 0; w <= para.size();) {
            std::size_t w_end = para.find(' ', w);
            if (w_end == std::string_view::npos) w_end = para.size();
            if (!has_word) {
                line_start = w;
                line_end = w_end;
                has_word = true;
            } else if (fits(para.substr(line_start, w_end - line_start))) {
                line_end = w_end;
            } else {
                out.append(para.substr(line_start, line_end - line_start)).push_back('\n');
                line_start = w;
                line_end = w_end;
            }
            w = w_end + 1;
        }
        out.append(para.substr(line_start, line_end - line_start));
        if (nl == std::string_view::npos) break;
        out.push_back('\n');
        start = nl + 1;
    }
    auto result = std::make_shared<const std::string>(std::move(out));
    if (keep) {
        // Results already handed out survive the clearing through their shared_ptr.
        if (im.wraps.size() >= kMaxWrappedTexts) im.wraps.clear();
        im.wraps.emplace(std::move(key), result);
    }
    return result;
}

bool TextSystem::draws_from_embedded_fonts(std::string_view line, const Font& font) {
    // The size does not affect which faces or glyphs are chosen, so any ordinary value serves
    // here.
    const ShapedLine shaped = shape_with(line, impl_->face_for(font), 14);
    for (const GlyphRun& run : shaped.runs) {
        if (run.face < 0 || run.face >= impl_->embedded_faces) return false;
        // Glyph 0 is the font's missing-glyph shape. It can appear although the run's face is
        // embedded, since control characters and joiners stay on the primary face without a glyph
        // check.
        if (std::find(run.glyphs.begin(), run.glyphs.end(), 0u) != run.glyphs.end()) return false;
    }
    return true;
}

// Shapes the prefix as a line of its own and returns its width. Offsets past the end are clamped
// to the whole line; bytes should fall on a character boundary, as it does when called from hit().
float TextSystem::offset_of(std::string_view line, std::size_t bytes, const Font& font, float size) {
    return shaped(line.substr(0, std::min(bytes, line.size())), font, size)->width;
}

// Compares x with the boundary after each character, starting from offset 0. The strict comparison
// below lets the earlier boundary win a tie, and an x left of the line gives 0.
std::size_t TextSystem::hit(std::string_view line, float x, const Font& font, float size) {
    std::size_t best = 0;
    float best_d = std::abs(x);
    for (std::size_t i = 0; i < line.size();) {
        next_codepoint(line, i);
        float d = std::abs(offset_of(line, i, font, size) - x);
        if (d < best_d) best = i, best_d = d;
    }
    return best;
}

// Run faces are indexes into this text system's face list, so the line must have been shaped by
// the same instance. Cairo's state is saved and restored around the drawing.
void TextSystem::draw(cairo_t* cr, const ShapedLine& line, Point origin, Color color) {
    cairo_save(cr);
    cairo_set_source_rgba(cr, color.r, color.g, color.b, color.a);
    cairo_font_options_t* opts = cairo_font_options_create();
    // Shaping uses unhinted, fractional advances; leaving metrics unhinted here keeps cairo's
    // glyph metrics in line with them.
    cairo_font_options_set_hint_metrics(opts, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(opts, CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_antialias(opts, CAIRO_ANTIALIAS_GRAY);
    cairo_set_font_options(cr, opts);
    cairo_font_options_destroy(opts);
    for (const auto& run : line.runs) {
        if (run.face < 0) {
            // A hollow box for characters no font has.
            const float s = line.size;
            cairo_set_line_width(cr, std::max(1.f, s / 14));
            // The box is 0.4 em wide and starts 0.1 em in, which centres it in the 0.6 em advance:
            // at size 14 it spans 1.4 to 7 of 8.4.
            for (float x : run.x) cairo_rectangle(cr, origin.x + x + 0.1 * s, origin.y - 0.7 * s, 0.4 * s, 0.7 * s);
            cairo_stroke(cr);
            continue;
        }
        std::vector<cairo_glyph_t> glyphs(run.glyphs.size());
        for (std::size_t g = 0; g < glyphs.size(); ++g)
            glyphs[g] = {run.glyphs[g], double(origin.x + run.x[g]), double(origin.y + run.y[g])};
        cairo_set_font_face(cr, impl_->faces[run.face].cairo);
        cairo_set_font_size(cr, line.size);
        cairo_show_glyphs(cr, glyphs.data(), int(glyphs.size()));
    }
    cairo_restore(cr);
}

// Returns an empty string when the font has no loaded face; a name FreeType does not supply is
// left blank around the separating space.
std::string TextSystem::resolved_name(const Font& font) {
    const int face = impl_->face_for(font);
    if (face < 0) return {};
    const Face& f = impl_->faces[face];
    return std::string(f.ft->family_name ? f.ft->family_name : "") + " " + (f.ft->style_name ? f.ft->style_name : "");
}

}  // namespace quorle::toolkit
