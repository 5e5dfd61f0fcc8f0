/*
 * Turns a list of zones and split handles into places on a keyboard-shaped strip, paints them, and
 * turns pointer events into parameter edits. Drawing, hit testing, the cursor shape and the look
 * key all start from the same zone_bar_layout_zones result, computed afresh from the current
 * parameter values, so what is seen and what can be grabbed agree. Handles are placed first, since
 * zone texts move clear of parked ones and chips follow the texts. Between events only
 * ZoneBarState lasts: the hover, the open edit and the press a drag is measured from.
 */
#include "pallidor/src/widgets/zone_bar.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "pallidor/src/displays/display_palette.hpp"
#include "pallidor/src/displays/draw_primitives.hpp"
#include "pallidor/src/gestures/param_reading.hpp"
#include "pallidor/src/gestures/set_emitters.hpp"
#include "toolkit/text/text_system.hpp"

namespace quorle::pallidor::widgets {

namespace {

namespace tk = quorle::toolkit;
namespace mouse = tk::mouse;
using displays::fill_box;
using displays::LabelAlign;

// Reach to each side of a handle's x, so the grab area is 12 px wide around a body drawn 2 px
// wide.
constexpr float kHandleGrabPx = 6.0f;
// Serves twice: how far a parked handle stands from its reference, and how far past the usual text
// start zone_text_start looks for one.
constexpr float kParkOffsetPx = 12.0f;
constexpr float kZoneInsetPx = 2.0f;
constexpr float kTextInsetPx = 8.0f;
constexpr float kParkedClearancePx = 10.0f;
constexpr float kTextGapPx = 8.0f;
constexpr float kPrefixGapPx = 4.0f;
constexpr float kChipHeightPx = 16.0f;
// The chip's width is estimated from its character count, not measured: a two-character channel
// gives 2 * 6.6 + 26 = 39.2 px.
constexpr float kChipCharPx = 6.6f;
constexpr float kChipPadPx = 26.0f;
constexpr float kChipEndRoomPx = 8.0f;
constexpr float kFeltPx = 3.0f;
constexpr float kLabelSizePx = 10.5f;
constexpr float kTextSizePx = 11.0f;
constexpr float kLineHeight = 1.3f;

constexpr Color kFelt = displays::ZONE_FELT;
constexpr Color kLabel = displays::ZONE_LABEL;
constexpr Color kSoftText = displays::ZONE_SOFT_TEXT;
constexpr Color kBrightText = displays::ZONE_BRIGHT_TEXT;
constexpr Color kBodyTop = displays::ZONE_BODY_TOP;
constexpr Color kBodyMid = displays::ZONE_BODY_MID;
constexpr Color kBodyBottom = displays::ZONE_BODY_BOTTOM;

// One look of a handle: the ends of its vertical gradient and the strength of the black shadow
// behind it.
struct HandleColours {
    Color top, bottom;
    float shadow_alpha;
};
constexpr HandleColours kBright{displays::ZONE_HANDLE_BRIGHT_TOP, displays::ZONE_HANDLE_BRIGHT_BOTTOM, 0.5f};
constexpr HandleColours kActive{displays::ZONE_HANDLE_TOP, displays::ZONE_HANDLE_BOTTOM, 0.5f};
constexpr HandleColours kParked{displays::ZONE_HANDLE_TOP.with_alpha(0.4f),
                                displays::ZONE_HANDLE_BOTTOM.with_alpha(0.4f), 0.2f};

// Each font is built at its first use and then kept. Measuring in zone_text_positions and drawing
// in zone_bar_draw must go through the same font and size, or the texts would no longer sit where
// their neighbours expect them.
const tk::Font& label_font() {
    static const tk::Font f = tk::Font::geist(tk::Weight::SemiBold);
    return f;
}
const tk::Font& text_font() {
    static const tk::Font f = tk::Font::geist();
    return f;
}
const tk::Font& mono_font() {
    static const tk::Font f = tk::Font::mono();
    return f;
}

float text_width(std::string_view text, const tk::Font& font, float size) {
    if (text.empty()) return 0;
    return tk::TextSystem::instance().measure(text, font, size, tk::LineHeight::relative(kLineHeight)).width;
}

// Shows the value without modulation, which is also the one step_zone_channel counts from, so a
// step continues from the number on the chip.
std::string channel_text(const IntParam& p) { return p.plain_text(gestures::unmodulated_plain(p)); }

// Counts code points, not bytes, so a character of several UTF-8 bytes widens the chip once.
// next_codepoint moves i forward; the loop has no increment of its own.
std::size_t char_count(std::string_view s) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size();) {
        tk::next_codepoint(s, i);
        ++n;
    }
    return n;
}

// The colour made 40 % greyer, then 45 % of the way to the felt.
Color strip_colour(Color c) {
    // For channels 1, 0.5, 0 the grey is 0.5 and the first blend gives 0.8, 0.5, 0.2; the second
    // then moves that towards the felt. Grey takes the colour's own alpha, so the first blend
    // leaves alpha alone.
    const float grey = (c.r + c.g + c.b) / 3;
    const Color greyer = tk::lerp(c, Color{grey, grey, grey, c.a}, 0.4f);
    return tk::lerp(greyer, kFelt, 0.45f);
}

// x of a zone end: the strip's own ends for notes at or past its range.
float zone_edge(const ZoneBar& bar, const KeyboardGeometry& g, int note) {
    // The note is the first one above the edge, so a zone's right end is asked for as high + 1.
    // Past the range there is no key to measure, hence the strip's ends.
    if (note <= bar.lo) return g.x0;
    if (note > bar.hi) return g.x0 + g.width;
    return split_x(g, note);
}

// The index found is also the zone's index, because the layout keeps an empty entry for a zone
// without a chip.
std::optional<std::size_t> chip_at(const ZoneLayout& layout, tk::Point p) {
    for (std::size_t i = 0; i < layout.chips.size(); ++i)
        if (layout.chips[i] && layout.chips[i]->contains(p)) return i;
    return std::nullopt;
}

}  // namespace

// Sorting the two notes gives lo <= hi, which the clamp in zone_bar_layout_zones relies on.
ZoneBar zone_bar_new(std::uint8_t a, std::uint8_t b) {
    ZoneBar bar;
    bar.lo = std::min(a, b);
    bar.hi = std::max(a, b);
    return bar;
}

Zone key_zone(std::uint8_t a, std::uint8_t b, std::string label) {
    Zone z;
    z.label = std::move(label);
    z.low = std::min(a, b);
    z.high = std::max(a, b);
    return z;
}

// Takes and returns the bar by value, so builder calls can be nested or chained.
ZoneBar with_zone(ZoneBar bar, Zone zone) {
    bar.zones.push_back(std::move(zone));
    return bar;
}

// Keeps the address of the parameter, which must therefore outlive the bar and its copies. Add
// handles from the lowest split up: each is limited by the one added before it. Without an off
// value, has_off is 0 and the stored 0 is not used.
ZoneBar with_handle(ZoneBar bar, IntParam& param, std::optional<std::int32_t> off_value) {
    bar.handles.push_back({off_value ? 1u : 0u, off_value.value_or(0), &param});
    return bar;
}

KeyboardGeometry zone_bar_geometry(const ZoneBar& bar, const tk::Rect& bounds) {
    return keyboard_geometry(bounds, NoteRange{bar.lo, bar.hi});
}

// Between two white keys the boundary is their shared edge. Next to a black key the two overlap,
// so it is the middle of the overlap: a white key from 0 to 20 with a black one starting at 14
// gives (14 + 20) / 2 = 17. The lowest note has no key below it and uses its own left edge.
float split_x(const KeyboardGeometry& g, int v) {
    if (v <= g.lo) return g.left(v);
    const int below = v - 1;
    if (!is_black_key(v) && !is_black_key(below)) return g.left(v);
    const float below_right = g.left(below) + (is_black_key(below) ? g.bw : g.ww);
    return (g.left(v) + below_right) / 2;
}

// Only inner boundaries are inset; at the bar's ends the zone runs flush. Two zones meeting at a
// split leave 4 px between them, the width of a handle's shadow. A very narrow zone can come out
// with its right end left of its left end, so callers clamp the width to 0.
std::pair<float, float> zone_extent(const ZoneBar& bar, const KeyboardGeometry& g, const Zone& zone) {
    const float zl = zone.low > bar.lo ? split_x(g, zone.low) + kZoneInsetPx : g.x0;
    const float zr = zone.high < bar.hi ? split_x(g, zone.high + 1) - kZoneInsetPx : g.x0 + g.width;
    return {zl, zr};
}

std::string note_label(const Zone& zone) { return note_name(zone.low) + "\u2013" + note_name(zone.high); }

float zone_text_start(const ZoneLayout& layout, float zl) {
    float t = zl + kTextInsetPx;
    // The search window hangs on the unshifted start, so moving t does not widen it. With a split
    // at 100 the zone starts at 102; a handle parked at 112 lies between 102 and 122 and pushes
    // the text from 110 to 122.
    const float first = t;
    for (const HandlePlace& h : layout.handles)
        if (!h.active && zl < h.x && h.x < first + kParkOffsetPx) t = std::max(t, h.x + kParkedClearancePx);
    return t;
}

// Each start is the one before plus that text's measured width and a gap; a missing subtitle or
// prefix takes no room. From 122, a 40 px label puts the range at 170, a 45 px range puts the
// subtitle at 223, and with no subtitle a 20 px prefix puts the chip at 247.
ZoneTextPositions zone_text_positions(const Zone& zone, float start) {
    ZoneTextPositions p;
    p.label = start;
    p.range = p.label + text_width(zone.label, label_font(), kLabelSizePx) + kTextGapPx;
    p.subtitle = p.range + text_width(note_label(zone), mono_font(), kTextSizePx) + kTextGapPx;
    p.prefix =
        zone.subtitle ? p.subtitle + text_width(*zone.subtitle, text_font(), kTextSizePx) + kTextGapPx : p.subtitle;
    const std::string_view prefix = zone.channel ? std::string_view(zone.channel->prefix) : std::string_view();
    p.chip = prefix.empty() ? p.prefix : p.prefix + text_width(prefix, text_font(), kTextSizePx) + kPrefixGapPx;
    return p;
}

ZoneLayout zone_bar_layout_zones(const ZoneBar& bar, const tk::Rect& bounds) {
    const KeyboardGeometry g = zone_bar_geometry(bar, bounds);
    ZoneLayout out;
    out.handles.reserve(bar.handles.size());
    // What the next handle is compared with and parked beside: the last active handle, or the
    // first parked one while none is active.
    std::optional<std::pair<std::int32_t, float>> reference;  // value, x
    for (const SplitHandle& h : bar.handles) {
        // A handle without a parameter still gets an entry, so places and handles share their
        // indices. It does not become the reference.
        if (!h.param) {
            out.handles.push_back({g.x0, false});
            continue;
        }
        const std::int32_t v = gestures::unmodulated_plain(*h.param);
        // Parked means at its off value or not above the reference. With values 48, 40, 60 and no
        // off values, the first is active, the second parks 12 px right of it, and the third is
        // compared with 48, not 40, and is active.
        const bool parked = (h.has_off && v == h.off_value) || (reference && v <= reference->first);
        HandlePlace place;
        if (parked) {
            place = {(reference ? reference->second : g.x0) + kParkOffsetPx, false};
        } else {
            // A value outside the bar's range shows at the nearest note's boundary; the parameter
            // itself is left as it is.
            place = {split_x(g, std::clamp<int>(v, bar.lo, bar.hi)), true};
        }
        if (place.active || !reference) reference = std::make_pair(v, place.x);
        out.handles.push_back(place);
    }
    // The handles must be complete by now: zone_text_start reads them to find where this zone's
    // texts, and so its chip, begin.
    out.chips.reserve(bar.zones.size());
    for (const Zone& z : bar.zones) {
        if (!z.channel || !z.channel->param) {
            out.chips.emplace_back();
            continue;
        }
        const auto [zl, zr] = zone_extent(bar, g, z);
        const float chip_x = zone_text_positions(z, zone_text_start(out, zl)).chip;
        const float w = kChipCharPx * static_cast<float>(char_count(channel_text(*z.channel->param))) + kChipPadPx;
        // The chip needs 8 px to spare before the zone's end: at 247 and 39.2 px wide, the zone
        // must reach 294.2. Otherwise the entry stays empty, and the chip is neither drawn nor
        // hit. The 8 taken off its y is half the chip height, centring it above the felt.
        if (zr - kChipEndRoomPx >= chip_x + w)
            out.chips.emplace_back(tk::Rect{chip_x, bounds.y + (bounds.height - kFeltPx) / 2 - 8, w, kChipHeightPx});
        else
            out.chips.emplace_back();
    }
    return out;
}

ZoneHover zone_bar_hit(const ZoneBar&, const ZoneLayout& layout, const tk::Rect& bounds, tk::Point p) {
    if (p.y < bounds.y || p.y > bounds.y + bounds.height) return {};
    // Handles come before chips, so a handle over a chip stays reachable. Where handles overlap,
    // the first in the list wins.
    for (std::size_t i = 0; i < layout.handles.size(); ++i)
        if (std::abs(p.x - layout.handles[i].x) <= kHandleGrabPx) return {ZoneHoverKind::Handle, i};
    if (const auto chip = chip_at(layout, p)) return {ZoneHoverKind::Chip, *chip};
    return {};
}

// Tries the boundary of each note above the lowest. best == g.lo means that none has been taken
// yet, as no candidate can equal it; a range of one note has no candidate and returns that note.
int nearest_split(const KeyboardGeometry& g, float x) {
    int best = g.lo;
    float best_d = 0;
    for (int w = g.lo + 1; w <= g.hi; ++w) {
        const float d = std::abs(split_x(g, w) - x);
        if (best == g.lo || d < best_d) {
            best = w;
            best_d = d;
        }
    }
    return best;
}

void step_zone_channel(const ZoneBar& bar, std::size_t zone, int step, bool wrap, gestures::GestureShell& shell) {
    if (zone >= bar.zones.size() || !bar.zones[zone].channel || !bar.zones[zone].channel->param) return;
    IntParam& p = *bar.zones[zone].channel->param;
    // The range may be given with its ends swapped, so they are sorted before comparing.
    const std::int32_t lo = std::min(p.range().min, p.range().max);
    const std::int32_t hi = std::max(p.range().min, p.range().max);
    const std::int32_t c = gestures::unmodulated_plain(p);
    std::int32_t t = c + step;
    // Wrapping goes to the opposite end, not by remainder: in 1..16, a step up from 16 gives 17
    // and then 1, a step down from 1 gives 0 and then 16.
    if (wrap) {
        if (t < lo) t = hi;
        if (t > hi) t = lo;
    } else {
        t = std::clamp(t, lo, hi);
    }
    const bridge::params::ParamRef ref = gestures::ref_of(p);
    gestures::emit_begin(shell, ref);
    const float x = p.normalized_of(t);
    // Compares the value the parameter would really land on after the trip through its normalized
    // form. At a clamped end this equals the current one, so Begin and End go out with no Set
    // between them.
    if (static_cast<std::int32_t>(std::lround(p.plain_of(x))) != c) gestures::emit_set(shell, ref, x);
    gestures::emit_end(shell, ref);
}

void zone_bar_update(const ZoneBar& bar, ZoneBarState& st, const tk::Event& event, const tk::Rect& bounds,
                     tk::Cursor cursor, gestures::GestureShell& shell) {
    // Redraws only when the hover really changes, so moving within one handle or chip costs no
    // repaint.
    auto set_hover = [&](ZoneHover h) {
        if (h == st.hover) return;
        st.hover = h;
        shell.request_redraw();
    };
    auto end_drag = [&] {
        st.dragging.reset();
        st.edit.end(shell);
        shell.request_redraw();
    };
    // A drag whose handle no longer exists ends at once.
    if (st.dragging && *st.dragging >= bar.handles.size()) end_drag();

    if (std::holds_alternative<mouse::CursorMoved>(event)) {
        if (!cursor.available) {
            // No position: the drag stays where it is; only the hover goes.
            set_hover({});
            return;
        }
        if (st.dragging) {
            // Indexing is valid here because the check at the top has already ended a drag whose
            // index is past the list.
            const std::size_t i = *st.dragging;
            const SplitHandle& h = bar.handles[i];
            const KeyboardGeometry g = zone_bar_geometry(bar, bounds);
            // Following the travel, not the pointer itself, keeps an off-centre grab from making
            // the handle jump: pressed at 204 on a handle at 200, a pointer at 230 looks for the
            // split nearest 226.
            const float travel = cursor.position.x - st.press_x;
            // No travel: the split the press found, whatever boundary lies nearest the handle.
            std::int32_t w = st.press_value;
            if (travel != 0.0f) {
                w = nearest_split(g, st.press_handle_x + travel);
                // A handle may not reach the one before it. With that one at 48, a drag to 45
                // gives the off value if there is one, else 49.
                if (i > 0 && bar.handles[i - 1].param) {
                    const std::int32_t prev = gestures::unmodulated_plain(*bar.handles[i - 1].param);
                    if (prev >= w) w = h.has_off ? h.off_value : prev + 1;
                }
            }
            // The parameter is tested again, since the bar's handles can differ from those present
            // at the press.
            if (h.param) gestures::set_int_if_changed(shell, *h.param, h.param->normalized_of(w));
            shell.capture_event();
            return;
        }
        set_hover(zone_bar_hit(bar, zone_bar_layout_zones(bar, bounds), bounds, cursor.position));
    } else if (std::holds_alternative<mouse::CursorLeft>(event)) {
        set_hover({});
    } else if (const auto* p = std::get_if<mouse::ButtonPressed>(&event)) {
        if (p->button != mouse::Button::Left || !cursor.available) return;
        const ZoneLayout layout = zone_bar_layout_zones(bar, bounds);
        const ZoneHover hit = zone_bar_hit(bar, layout, bounds, cursor.position);
        // A handle without a parameter starts nothing, and as it won the hit, a chip beneath it is
        // not stepped either.
        if (hit.kind == ZoneHoverKind::Handle && bar.handles[hit.index].param) {
            IntParam& param = *bar.handles[hit.index].param;
            // Opens the edit before any move can send a Set; end_drag closes it.
            st.edit.begin(shell, gestures::ref_of(param));
            st.dragging = hit.index;
            st.press_x = cursor.position.x;
            // The x as laid out, not the split of the value, so a parked handle is pulled from
            // where it is seen.
            st.press_handle_x = layout.handles[hit.index].x;
            st.press_value = gestures::unmodulated_plain(param);
            shell.request_redraw();
            shell.capture_event();
        } else if (hit.kind == ZoneHoverKind::Chip) {
            const tk::Rect& chip = *layout.chips[hit.index];
            // The left half steps down, the right half up, wrapping at the ends. The whole edit
            // happens at the press, so no release is awaited.
            step_zone_channel(bar, hit.index, cursor.position.x < chip.x + chip.width / 2 ? -1 : 1, true, shell);
            shell.capture_event();
        }
    } else if (const auto* r = std::get_if<mouse::ButtonReleased>(&event)) {
        // A release without a drag is not captured and stays available to others.
        if (r->button != mouse::Button::Left || !st.dragging) return;
        end_drag();
        shell.capture_event();
    } else if (const auto* w = std::get_if<mouse::WheelScrolled>(&event)) {
        // NaN must stop here: it fails the > 0 test below and would count as a step down.
        if (!cursor.available || w->delta.y == 0 || std::isnan(w->delta.y)) return;
        if (cursor.position.y < bounds.y || cursor.position.y > bounds.y + bounds.height) return;
        // Asks for the chip directly, not through zone_bar_hit, so the wheel still works where a
        // handle's grab area covers the chip. Each event is one step whatever its size, and stops
        // at the range's ends.
        if (const auto chip = chip_at(zone_bar_layout_zones(bar, bounds), cursor.position)) {
            step_zone_channel(bar, *chip, w->delta.y > 0 ? 1 : -1, false, shell);
            shell.capture_event();
        }
    }
}

// Paints from back to front: body, top highlight, felt, then each zone's strip and texts, and the
// handles last so that no text covers them.
void zone_bar_draw(const ZoneBar& bar, const ZoneBarState& st, tk::Renderer& r, const tk::Rect& b) {
    const KeyboardGeometry g = zone_bar_geometry(bar, b);
    const ZoneLayout layout = zone_bar_layout_zones(bar, b);
    const float cy = b.y + (b.height - kFeltPx) / 2;

    tk::LinearGradient body(3.1415927f);
    body.add_stop(0.0f, kBodyTop).add_stop(0.6f, kBodyMid).add_stop(1.0f, kBodyBottom);
    fill_box(r, b, tk::Radius(3, 3, 0, 0), body);
    displays::fill_rect(r, {b.x + 3, b.y, std::max(b.width - 6, 0.0f), 1}, Color{1, 1, 1, 0.08f});
    displays::fill_rect(r, {b.x, b.y + b.height - kFeltPx, b.width, kFeltPx}, kFelt);

    for (std::size_t i = 0; i < bar.zones.size(); ++i) {
        const Zone& z = bar.zones[i];
        // The strip uses the edges without the inset, so the colours of adjoining zones meet. It
        // is painted over the felt laid down above.
        if (z.colour) {
            const float l = zone_edge(bar, g, z.low);
            const float rr = zone_edge(bar, g, z.high + 1);
            displays::fill_rect(r, {l, b.y + b.height - kFeltPx, std::max(rr - l, 0.0f), kFeltPx},
                                strip_colour(*z.colour));
        }
        const auto [zl, zr] = zone_extent(bar, g, z);
        const tk::Rect clip{zl, b.y, std::max(zr - zl, 0.0f), b.height};
        const ZoneTextPositions at = zone_text_positions(z, zone_text_start(layout, zl));
        // Clipping to the zone cuts a long text at the zone's end instead of letting it run into
        // the next one.
        r.with_layer(clip, [&] {
            // A dark copy 1 px lower goes first and serves as the label's shadow.
            displays::draw_label(r, z.label, label_font(), kLabelSizePx, at.label, cy + 1, LabelAlign::Left,
                                 Color{0, 0, 0, 0.5f}, clip);
            displays::draw_label(r, z.label, label_font(), kLabelSizePx, at.label, cy, LabelAlign::Left, kLabel, clip);
            displays::draw_label(r, note_label(z), mono_font(), kTextSizePx, at.range, cy, LabelAlign::Left, kSoftText,
                                 clip);
            if (z.subtitle)
                displays::draw_label(r, *z.subtitle, text_font(), kTextSizePx, at.subtitle, cy, LabelAlign::Left,
                                     z.subtitle_emphasis ? displays::ACCENT : kSoftText, clip);
            const std::optional<tk::Rect>& chip = layout.chips[i];
            // Leaves only this zone's layer; the loop goes on. With no room for the chip, its
            // prefix is dropped too.
            if (!z.channel || !z.channel->param || !chip) return;
            if (!z.channel->prefix.empty())
                displays::draw_label(r, z.channel->prefix, text_font(), kTextSizePx, at.prefix, cy, LabelAlign::Left,
                                     kSoftText, clip);
            const bool hovered = st.hover == ZoneHover{ZoneHoverKind::Chip, i};
            displays::fill_rounded_rect(r, *chip, 2, Color{0, 0, 0, hovered ? 0.5f : 0.35f});
            displays::fill_rect(r, {chip->x + 2, chip->y, std::max(chip->width - 4, 0.0f), 1}, Color{0, 0, 0, 0.6f});
            const IntParam& p = *z.channel->param;
            const std::int32_t v = gestures::unmodulated_plain(p);
            // The lowest channel value is written in the softer colour, the others in the bright
            // one.
            const bool lowest = v == std::min(p.range().min, p.range().max);
            displays::draw_label(r, channel_text(p), mono_font(), kTextSizePx, chip->x + chip->width / 2,
                                 chip->y + chip->height / 2, LabelAlign::Centre, lowest ? kSoftText : kBrightText,
                                 clip);
            // The arrows appear under the pointer only and mark the halves that step down and up.
            if (hovered) {
                displays::draw_label(r, "\u2039", text_font(), kTextSizePx, chip->x + 5, chip->y + chip->height / 2,
                                     LabelAlign::Left, kSoftText, clip);
                displays::draw_label(r, "\u203a", text_font(), kTextSizePx, chip->x + chip->width - 9,
                                     chip->y + chip->height / 2, LabelAlign::Left, kSoftText, clip);
            }
        });
    }

    for (std::size_t i = 0; i < layout.handles.size(); ++i) {
        const HandlePlace& h = layout.handles[i];
        // An empty dragging never equals an index. A dragged or hovered handle is bright even
        // while parked.
        const bool bright = st.dragging == i || st.hover == ZoneHover{ZoneHoverKind::Handle, i};
        const HandleColours& c = bright ? kBright : h.active ? kActive : kParked;
        const float len = std::max(b.height - kFeltPx, 0.0f);
        displays::fill_rounded_rect(r, {h.x - 2, b.y, 4, len}, 1, Color{0, 0, 0, c.shadow_alpha});
        fill_box(r, {h.x - 1, b.y, 2, len}, tk::Radius(0), displays::vertical_gradient(c.top, c.bottom));
    }
}

// Whatever else the drawing comes to depend on must be added here, or a change to it would leave
// the key the same. Whether an optional part is present is hashed apart from its content, so an
// empty subtitle differs from none.
std::uint64_t zone_bar_look_key(const ZoneBar& bar, const ZoneBarState& st, const tk::Rect& b) {
    tk::Hasher h;
    h.all(bar.height, int(bar.lo), int(bar.hi), st.dragging.has_value(), int(st.hover.kind), int(st.hover.index));
    if (st.dragging) h.add(int(*st.dragging));
    for (const Zone& z : bar.zones) {
        h.all(std::string_view(z.label), int(z.low), int(z.high), z.subtitle_emphasis, z.subtitle.has_value(),
              z.colour.has_value(), z.channel.has_value());
        if (z.subtitle) h.add(std::string_view(*z.subtitle));
        if (z.colour) hash_colour(h, *z.colour);
        if (z.channel) {
            h.add(std::string_view(z.channel->prefix));
            // The view points into a temporary string, which lives until the end of this
            // statement; add must be done with it by then.
            if (z.channel->param) h.add(std::string_view(channel_text(*z.channel->param)));
        }
    }
    // Where the handles and chips sit (the handles' values).
    const ZoneLayout layout = zone_bar_layout_zones(bar, b);
    for (const HandlePlace& p : layout.handles) h.all(p.x, p.active);
    for (const auto& chip : layout.chips) {
        h.add(chip.has_value());
        if (chip) hash_rect(h, *chip);
    }
    return h.value();
}

tk::mouse::Interaction zone_bar_mouse_interaction(const ZoneBar& bar, const ZoneBarState& st, const tk::Rect& bounds,
                                                  tk::Cursor cursor) {
    // Comes before the cursor test, so the resize shape stays during a drag even when the pointer
    // is off the handle or has no position.
    if (st.dragging) return mouse::Interaction::ResizingHorizontally;
    if (!cursor.available) return mouse::Interaction::None;
    const ZoneHover hit = zone_bar_hit(bar, zone_bar_layout_zones(bar, bounds), bounds, cursor.position);
    if (hit.kind == ZoneHoverKind::Handle) return mouse::Interaction::ResizingHorizontally;
    if (hit.kind == ZoneHoverKind::Chip) return mouse::Interaction::Pointer;
    return mouse::Interaction::None;
}

// Takes the full width and the bar's own height, the same lengths that size() reports.
tk::Node ZoneBarWidget::layout(tk::Tree&, const tk::Limits& limits) {
    return tk::Node(limits.resolve(tk::Length::fill(), tk::Length::fixed(bar_.height), {}));
}

}  // namespace quorle::pallidor::widgets
