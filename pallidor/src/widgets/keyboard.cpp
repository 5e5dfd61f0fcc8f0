/*
 * Lays out, hit-tests and paints a piano keyboard, and hashes what its picture depends on.
 * keyboard_geometry turns bounds and an optional note range into key sizes; key_at, key_span and
 * keyboard_draw all place keys through KeyboardGeometry::left, so what is clicked matches what is
 * painted. Nothing is stored here: the look and the pressed and hovered notes come in from the
 * caller. Painting runs in layers, white keys, then black keys, then zones, and each layer relies
 * on covering the one before.
 */
#include "pallidor/src/widgets/keyboard.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "pallidor/src/displays/display_palette.hpp"
#include "pallidor/src/displays/draw_primitives.hpp"
#include "toolkit/canvas/frame.hpp"

namespace quorle::pallidor::widgets {

namespace {

namespace tk = quorle::toolkit;
using displays::fill_box;
using displays::vertical_gradient;

// Position of each pitch class among the seven white keys of an octave.
constexpr std::array<int, 12> kWhiteIndex{0, 1, 1, 2, 2, 3, 4, 4, 5, 5, 6, 6};
constexpr unsigned kBlackMask = 0x54A;  // C#, D#, F#, G#, A#
constexpr float kAutoKeyWidthPx = 20.0f;
constexpr int kAutoCentreNote = 60;
constexpr float kBlackWidthRatio = 0.6f;
constexpr float kBlackHeightRatio = 0.62f;
constexpr float kLabelMinKeyWidthPx = 15.0f;
constexpr float kLabelMinHeightPx = 44.0f;
constexpr float kLabelSizePx = 9.0f;
// An estimate for the fit test only; it counts bytes, so a character of several bytes asks for
// more room than it takes.
constexpr float kZoneLabelWidthPerByte = 6.0f;
constexpr float kLabelBoxWidthPx = 400.0f;  // wide enough to never wrap
constexpr float kLabelBoxHeightPx = 18.0f;

constexpr Color kBackground = displays::INSET;
constexpr Color kZoneLabel = displays::KEY_ZONE_LABEL;

// Naturals are the white keys and sharps the black ones, whatever their colours. The tables below
// fill the fields by position, so a new field must go into both at the same place.
struct Palette {
    Color natural_edge, natural_top, natural_bottom, natural_label;
    Color sharp_body_top, sharp_body_bottom, sharp_cap_top, sharp_cap_bottom, sharp_label;
};

namespace pl = displays;
constexpr Palette kNormal{
    pl::KEY_LIGHT_EDGE,       pl::KEY_LIGHT_TOP,    pl::KEY_LIGHT_BOTTOM,    pl::KEY_LIGHT_LABEL, pl::KEY_DARK_BODY_TOP,
    pl::KEY_DARK_BODY_BOTTOM, pl::KEY_DARK_CAP_TOP, pl::KEY_DARK_CAP_BOTTOM, pl::KEY_DARK_LABEL,
};
// Exchanges the light and dark sets. The light set has a single edge colour, which therefore
// serves as both ends of the sharp body's gradient.
constexpr Palette kInverted{
    pl::KEY_DARK_BODY_TOP, pl::KEY_DARK_CAP_TOP, pl::KEY_DARK_CAP_BOTTOM, pl::KEY_DARK_LABEL,  pl::KEY_LIGHT_EDGE,
    pl::KEY_LIGHT_EDGE,    pl::KEY_LIGHT_TOP,    pl::KEY_LIGHT_BOTTOM,    pl::KEY_LIGHT_LABEL,
};

// Counts white keys from note 0; a black key gets the number of the white key to its right. Notes
// 60, 61 and 62 give 35, 36 and 36. The octave is rounded down for negative notes too (-1 is in
// octave -1), which keeps the table index in 0..11.
int white_pos(int n) {
    const int octave = n >= 0 ? n / 12 : (n - 11) / 12;
    return 7 * octave + kWhiteIndex[static_cast<std::size_t>(n - 12 * octave)];
}

// Adds the same amount to each channel without a limit at 1; alpha is kept.
Color brighter(Color c, float d) { return {c.r + d, c.g + d, c.b + d, c.a}; }

// The first entry wins when a note is listed twice.
std::optional<char> label_of(const KeyboardLook& look, int note) {
    for (const auto& [n, c] : look.labels)
        if (n == note) return c;
    return std::nullopt;
}

// One line of Geist Mono 9 px centred on x with its top at y.
void draw_key_label(tk::Renderer& r, std::string_view text, float x, float y, Color colour, const tk::Rect& clip) {
    // The box is centred on x and the text within it, so the text centres on x whatever its
    // length; only the clip cuts it off.
    const tk::TextSpec spec{text,
                            tk::Font::mono(),
                            kLabelSizePx,
                            tk::LineHeight::relative(1.3f),
                            tk::Alignment::Center,
                            tk::Alignment::Start};
    r.fill_text(spec, {x - kLabelBoxWidthPx / 2, y, kLabelBoxWidthPx, kLabelBoxHeightPx}, colour, clip);
}

}  // namespace

// The double remainder brings negative notes into 0..11 as well: -1 becomes 11, a B, whose bit is
// clear.
bool is_black_key(int note) { return (kBlackMask >> (((note % 12) + 12) % 12)) & 1u; }

std::string note_name(int note) {
    static constexpr std::array<const char*, 12> kNames{"C",  "C#", "D",  "D#", "E",  "F",
                                                        "F#", "G",  "G#", "A",  "A#", "B"};
    const int octave = (note >= 0 ? note / 12 : (note - 11) / 12);
    return std::string(kNames[static_cast<std::size_t>(note - 12 * octave)]) + std::to_string(octave - 1);
}

// A black key is moved half its width to the left of the next white key's edge. With lo = 60, ww =
// 20 and bw = 12, note 62 starts at x0 + 20 and note 61 at x0 + 14. When lo itself is black, its
// left half lies outside the bounds.
float KeyboardGeometry::left(int n) const {
    const float x = x0 + static_cast<float>(white_pos(n) - white_pos(lo)) * ww;
    return is_black_key(n) ? x - bw / 2 : x;
}

KeyboardGeometry keyboard_geometry(const tk::Rect& b, std::optional<NoteRange> range) {
    KeyboardGeometry g;
    g.x0 = b.x;
    g.y0 = b.y;
    g.width = b.width;
    g.height = b.height;
    if (range) {
        g.lo = range->first;
        g.hi = range->second;
    } else {
        // About one key per 20 px, in whole octaves around middle C.
        const float keys = std::floor(b.width / kAutoKeyWidthPx);
        // Converting a float outside int's range, or NaN, is undefined, so those cases are settled
        // before the cast. The subtraction below is done in long long because the smallest int
        // minus 1 would overflow.
        const int n = std::isnan(keys)         ? 0
                      : keys >= 2147483647.0f  ? std::numeric_limits<int>::max()
                      : keys <= -2147483648.0f ? std::numeric_limits<int>::min()
                                               : static_cast<int>(keys);
        // One key is set aside for the closing C. A width of 800 gives 40 keys and (40 - 1) / 7 =
        // 5 octaves, so the range is 36 to 96.
        const int octaves = std::clamp(static_cast<int>((static_cast<long long>(n) - 1) / 7), 1, 10);
        g.lo = kAutoCentreNote - 12 * (octaves / 2);
        g.hi = std::min(g.lo + 12 * octaves, 127);
    }
    int white = 0;
    for (int n = g.lo; n <= g.hi; ++n)
        if (!is_black_key(n)) ++white;
    // A range without white keys, empty or a lone black key, counts as one white key to avoid
    // dividing by zero.
    g.ww = b.width / static_cast<float>(std::max(white, 1));
    g.bw = kBlackWidthRatio * g.ww;
    g.bh = kBlackHeightRatio * b.height;
    return g;
}

std::optional<std::uint8_t> key_at(const KeyboardGeometry& g, tk::Point p) {
    // Left and top edges belong to the keyboard, right and bottom ones do not. Written as a
    // negated test so that a NaN coordinate is refused too.
    if (!(p.x >= g.x0 && p.x < g.x0 + g.width && p.y >= g.y0 && p.y < g.y0 + g.height)) return std::nullopt;
    // Black keys overlap their white neighbours, so they must be tried first; below their height
    // only the white keys count.
    if (p.y < g.y0 + g.bh && g.lo <= g.hi) {
        for (int n = g.lo; n <= g.hi; ++n) {
            if (!is_black_key(n)) continue;
            const float l = g.left(n);
            if (l <= p.x && p.x < l + g.bw) return static_cast<std::uint8_t>(n);
        }
    }
    for (int n = g.lo; n <= g.hi; ++n) {
        if (is_black_key(n)) continue;
        const float l = g.left(n);
        if (l <= p.x && p.x < l + g.ww) return static_cast<std::uint8_t>(n);
    }
    return std::nullopt;
}

std::optional<std::pair<float, float>> key_span(const KeyboardGeometry& g, int a, int b) {
    int f = std::max(a, g.lo);
    int d = std::min(b, g.hi);
    if (d < f) return std::nullopt;
    // Both ends move inwards: 61 to 66 becomes 62 to 65. An end at the limit of the layout has no
    // neighbour to move to and stays, hence the black width below.
    if (is_black_key(f) && f < g.hi) ++f;
    if (is_black_key(d) && d > g.lo) --d;
    const float start = g.left(f);
    const float end = g.left(d) + (is_black_key(d) ? g.bw : g.ww);
    // A single black key inside the range ends up here: for 61 the ends cross to 62 and 60, whose
    // edges meet, so there is no extent.
    if (!(start < end)) return std::nullopt;
    return std::make_pair(start, end);
}

namespace {

// Keys of one look share one path and one fill: a gradient spans the same rows for every key of
// a kind, so one fill per kind draws what one quad per key would, at a fraction of the cost.
struct KeyBatch {
    tk::canvas::Path path;
    bool any = false;
    // A rectangle with both bottom corners rounded by `radius`, in frame coordinates.
    void add(const tk::Rect& r, float radius) {
        if (!(r.width > 0) || !(r.height > 0)) return;
        // The radius is held to half the shorter side, so the two corners never overlap: a key 4
        // px wide gets 2 instead of 3.
        const float k = std::min(radius, std::min(r.width, r.height) / 2);
        constexpr float kQuarter = 1.5707964f;
        path.move_to({r.x, r.y}).line_to({r.right(), r.y}).line_to({r.right(), r.bottom() - k});
        // Angles grow clockwise as y points down: the first quarter runs from the right side to
        // the bottom, the second from the bottom to the left side.
        path.arc({r.right() - k, r.bottom() - k}, k, 0, kQuarter);
        path.line_to({r.x + k, r.bottom()});
        path.arc({r.x + k, r.bottom() - k}, k, kQuarter, 2 * kQuarter);
        path.close();
        any = true;
    }
    void fill(tk::canvas::Frame& f, Color c) const {
        if (any) f.fill(path, {c});
    }
    // Top colour at `top`, bottom colour at `bottom` (frame rows).
    void fill(tk::canvas::Frame& f, Color top_colour, Color bottom_colour, float top, float bottom) const {
        if (!any) return;
        tk::canvas::Gradient g({0, top}, {0, bottom});
        g.add_stop(0, top_colour).add_stop(1, bottom_colour);
        f.fill(path, {g});
    }
};

}  // namespace

void keyboard_draw(const KeyboardLook& look, const KeyboardState& st, tk::Renderer& r, const tk::Rect& bounds) {
    const KeyboardGeometry g = keyboard_geometry(bounds, look.range);
    const Palette& pal = look.inverted ? kInverted : kNormal;
    const float x0 = g.x0, y0 = g.y0, W = g.width, H = g.height;
    const bool labels = g.ww >= kLabelMinKeyWidthPx && H >= kLabelMinHeightPx;
    const Color accent = look.accent;
    auto lit = [&](int n) {
        // The mask keeps the index inside the 128 flags. The pressed note counts as lit by itself,
        // without waiting for `held` to include it.
        return look.held[static_cast<std::size_t>(n) & 127] || (st.pressed && st.pressed_note == n);
    };
    auto hovered = [&](int n) { return st.hovered && st.hovered_note == n; };
    const bool any_keys = g.lo <= g.hi;

    fill_box(r, bounds, tk::Radius(0, 0, 3, 3), kBackground);

    {
        // Frame rows run from 0 at the keyboard's top; x from its left.
        tk::canvas::Frame f(r, bounds);
        KeyBatch edges, faces, hover_face, lit_faces;
        for (int n = g.lo; n <= g.hi && any_keys; ++n) {
            // An explicit range may name notes up to 255; those past 127 are not painted but still
            // take up width in the layout.
            if (is_black_key(n) || n < 0 || n > 127) continue;
            // Half a pixel in and one pixel narrower than the key, which leaves a one-pixel line
            // of background between neighbours.
            const float x = g.left(n) + 0.5f - x0;
            const float w = std::max(g.ww - 1, 0.0f);
            if (lit(n)) {
                // A lit key is one face almost down to the bottom. Other keys have a full-height
                // edge with a face 4 px shorter on top, so the edge shows as a strip below.
                lit_faces.add({x, 0, w, H - 1}, 3);
                continue;
            }
            edges.add({x, 0, w, H}, 3);
            (hovered(n) ? hover_face : faces).add({x, 0, w, H - 4}, 1);
        }
        // The edges must be filled before the faces, which would otherwise be covered. Each
        // gradient ends on the same row as its shapes.
        edges.fill(f, pal.natural_edge);
        faces.fill(f, pal.natural_top, pal.natural_bottom, 0, H - 4);
        hover_face.fill(f, brighter(pal.natural_top, 0.05f), brighter(pal.natural_bottom, 0.05f), 0, H - 4);
        lit_faces.fill(f, displays::scale_rgb(accent, 0.78f), accent, 0, H - 1);
    }
    if (labels) {
        for (int n = g.lo; n <= g.hi; ++n) {
            if (is_black_key(n) || n < 0 || n > 127) continue;
            const float x = g.left(n) + 0.5f;
            const float w = std::max(g.ww - 1, 0.0f);
            const Color label_colour = lit(n) ? displays::scale_rgb(accent, 0.4f) : pal.natural_label;
            // A label from the look replaces the octave name. The string view points at the local
            // character, which lives until the end of this if statement.
            if (const auto c = label_of(look, n)) {
                draw_key_label(r, std::string_view(&*c, 1), x + w / 2, y0 + H - 11.2f,
                               displays::scale_rgb(label_colour, 0.7f), bounds);
            } else if (n % 12 == 0) {
                draw_key_label(r, note_name(n), x + w / 2, y0 + H - 11.2f, label_colour, bounds);
            }
        }
    }

    // Shades the top of the white keys; it comes before the black keys so that they stay unshaded.
    fill_box(r, {x0, y0, W, 7}, tk::Radius(0), vertical_gradient({0, 0, 0, 0.45f}, {0, 0, 0, 0}));

    // The margin of the cap on each side: 12% of the key, at least 1.5 px. A 12 px key gets 1.5
    // and a cap 9 px wide.
    const float m = std::max(0.12f * g.bw, 1.5f);
    const float cap_w = std::max(g.bw - 2 * m, 0.0f);
    constexpr float kCapInsetLit = 2.5f, kCapInset = 6.0f;
    {
        tk::canvas::Frame f(r, bounds);
        KeyBatch shadows, bodies, lit_bodies, caps, hover_cap, lit_caps;
        for (int n = g.lo; n <= g.hi && any_keys; ++n) {
            if (!is_black_key(n) || n < 0 || n > 127) continue;
            const float x = g.left(n) - x0;
            shadows.add({x - 1, 0, g.bw + 2, g.bh + 1}, 3);
            if (lit(n)) {
                lit_bodies.add({x, 0, g.bw, g.bh}, 2.5f);
                lit_caps.add({x + m, 0, cap_w, std::max(g.bh - kCapInsetLit, 0.0f)}, 2);
            } else {
                bodies.add({x, 0, g.bw, g.bh}, 2.5f);
                (hovered(n) ? hover_cap : caps).add({x + m, 0, cap_w, std::max(g.bh - kCapInset, 0.0f)}, 2);
            }
        }
        shadows.fill(f, kBackground);
        bodies.fill(f, pal.sharp_body_top, pal.sharp_body_bottom, 0, g.bh);
        lit_bodies.fill(f, displays::scale_rgb(accent, 0.35f), displays::scale_rgb(accent, 0.5f), 0, g.bh);
        caps.fill(f, pal.sharp_cap_top, pal.sharp_cap_bottom, 0, g.bh - kCapInset);
        hover_cap.fill(f, brighter(pal.sharp_cap_top, 0.06f), brighter(pal.sharp_cap_bottom, 0.06f), 0,
                       g.bh - kCapInset);
        lit_caps.fill(f, displays::scale_rgb(accent, 0.75f), accent, 0, g.bh - kCapInsetLit);
    }
    if (labels && !look.labels.empty()) {
        for (int n = g.lo; n <= g.hi; ++n) {
            if (!is_black_key(n) || n < 0 || n > 127) continue;
            const auto c = label_of(look, n);
            if (!c) continue;
            const bool on = lit(n);
            const float x = g.left(n);
            const float cap_h = std::max(g.bh - (on ? kCapInsetLit : kCapInset), 0.0f);
            draw_key_label(r, std::string_view(&*c, 1), x + m + cap_w / 2, y0 + cap_h - 7.2f,
                           on ? displays::scale_rgb(accent, 0.35f) : pal.sharp_label, bounds);
        }
    }

    // Zones come after the keys because their translucent fill tints what lies beneath. The solid
    // 2 px bar straddles the zone's right edge.
    for (const KeyZone& z : look.zones) {
        const auto span = key_span(g, z.low, z.high);
        if (!span) continue;
        const auto [L, R] = *span;
        fill_box(r, {L, y0, R - L, H}, tk::Radius(0), z.colour.with_alpha(0.28f));
        fill_box(r, {R - 1, y0, 2, H}, tk::Radius(0), z.colour);
        // A label that might not fit is left out: four bytes need a span of more than 26 px.
        if (!z.label.empty() && R - L - 2 > kZoneLabelWidthPerByte * static_cast<float>(z.label.size()))
            draw_key_label(r, z.label, (L + R) / 2, y0 + H - 12, kZoneLabel, bounds);
    }

    // Start values outside the note range, so b stays negative when no labelled key is in view.
    // Otherwise a line is drawn along the top from the lowest to the highest labelled key, even if
    // the keys are too small for text.
    int a = 256, b = -1;
    for (const auto& [n, c] : look.labels) {
        if (n < g.lo || n > g.hi) continue;
        a = std::min(a, int(n));
        b = std::max(b, int(n));
    }
    if (b >= 0)
        fill_box(r, {g.left(a) + 0.5f, y0, g.left(b) + g.ww - g.left(a) - 1, 2}, tk::Radius(0),
                 accent.with_alpha(0.8f));
}

// With no explicit range the layout follows the bounds, which the caller adds to the key. Whatever
// keyboard_draw newly reads from the look or state must be added here, or its changes go
// unpainted.
std::uint64_t keyboard_look_key(const KeyboardLook& look, const KeyboardState& state) {
    toolkit::Hasher h;
    for (std::size_t n = 0; n < look.held.size(); ++n)
        if (look.held[n]) h.add(int(n));
    // Marks the end of the list. Without it, notes 60 and 97 held would feed in the same numbers
    // as the label 'a' (97) on note 60.
    h.add(-1);
    for (const auto& [note, c] : look.labels) h.all(int(note), int(c));
    h.add(-1);
    for (const KeyZone& z : look.zones) {
        hash_colour(h, z.colour);
        h.all(int(z.low), int(z.high), std::string_view(z.label));
    }
    hash_colour(h, look.accent);
    h.all(look.inverted, look.range.has_value(), state.pressed, state.hovered);
    if (look.range) h.all(int(look.range->first), int(look.range->second));
    // The note counts only while its flag is set, so a leftover number from an earlier press does
    // not change the key.
    if (state.pressed) h.add(int(state.pressed_note));
    if (state.hovered) h.add(int(state.hovered_note));
    return h.value();
}

}  // namespace quorle::pallidor::widgets
