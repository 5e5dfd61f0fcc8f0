// The keyboard split strip above the on-screen keyboard: named, optionally coloured zones over
// note ranges laid out like the keyboard's keys, a handle at each split point and, in a zone
// that names a MIDI channel parameter, a chip showing that channel. Dragging a handle edits its
// split parameter; a click or a wheel step on a chip edits the channel. Every edit leaves as a
// parameter gesture.
//
// A handle drag is one edit: Begin at the press, Sets while it moves, End at the release, at a
// lost pointer capture (which arrives as a release), or, when the state is dropped mid-drag,
// straight to the editor through the open edit's sink.
//
// GUI thread only. Parameter values are read at each event and each draw.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bridge/params/param.hpp"
#include "pallidor/src/gestures/gesture_shell.hpp"
#include "pallidor/src/gestures/open_edit.hpp"
#include "pallidor/src/widgets/control_damage.hpp"
#include "pallidor/src/widgets/keyboard.hpp"
#include "toolkit/core/widget.hpp"

namespace quorle::pallidor::widgets {

using bridge::params::IntParam;
using gestures::ParamGesture;

// The MIDI channel a zone listens on, shown in a chip after an optional prefix text.
struct ZoneChannel {
    std::string prefix;
    IntParam* param = nullptr;
};

struct Zone {
    std::optional<std::string> subtitle;
    std::string label;
    std::optional<ZoneChannel> channel;
    std::optional<Color> colour;
    bool subtitle_emphasis = false;  // the subtitle in the accent colour
    std::uint8_t low = 0;
    std::uint8_t high = 0;
};

// A split value v puts notes from v upward above the split.
struct SplitHandle {
    std::uint32_t has_off = 0;
    std::int32_t off_value = 0;  // where the handle parks; meaningful when has_off is 1
    IntParam* param = nullptr;
};

inline constexpr float kZoneBarHeightPx = 24.0f;

struct ZoneBar {
    std::vector<Zone> zones;
    std::vector<SplitHandle> handles;  // ascending split points; each limited by the one before
    float height = kZoneBarHeightPx;
    std::uint8_t lo = 0, hi = 0;
};

// ---- builders (either note order; zones draw and handles limit in list order) ----
ZoneBar zone_bar_new(std::uint8_t a, std::uint8_t b);
Zone key_zone(std::uint8_t a, std::uint8_t b, std::string label);
ZoneBar with_zone(ZoneBar bar, Zone zone);
ZoneBar with_handle(ZoneBar bar, IntParam& param, std::optional<std::int32_t> off_value);

// ---- layout ----
enum class ZoneHoverKind : std::uint8_t { Handle = 0, Chip = 1, None = 2 };

struct ZoneHover {
    ZoneHoverKind kind = ZoneHoverKind::None;
    std::size_t index = 0;
    friend bool operator==(const ZoneHover&, const ZoneHover&) = default;
};

struct HandlePlace {
    float x = 0;
    bool active = false;
};

struct ZoneLayout {
    std::vector<HandlePlace> handles;
    std::vector<std::optional<toolkit::Rect>> chips;  // one per zone
};

// Where the zone texts start, left to right.
struct ZoneTextPositions {
    float label = 0, range = 0, subtitle = 0, prefix = 0, chip = 0;
};

// The bar's notes laid out like the keyboard's keys.
KeyboardGeometry zone_bar_geometry(const ZoneBar& bar, const toolkit::Rect& bounds);
// The x of the boundary below note v.
float split_x(const KeyboardGeometry& g, int v);
// The zone's horizontal extent inside the bar (2 px in from inner boundaries).
std::pair<float, float> zone_extent(const ZoneBar& bar, const KeyboardGeometry& g, const Zone& zone);
// "C1–B2" for notes 24..47.
std::string note_label(const Zone& zone);
// Where a zone's texts start: 8 px in from zl, and 10 px clear of a parked handle near there.
// Only the handles' places of `layout` are read.
float zone_text_start(const ZoneLayout& layout, float zl);
ZoneTextPositions zone_text_positions(const Zone& zone, float start);
// The handles' places (active at their split, parked beside the one before) and the chips.
ZoneLayout zone_bar_layout_zones(const ZoneBar& bar, const toolkit::Rect& bounds);
// A handle within 6 px first, then a chip; none outside the bar's height.
ZoneHover zone_bar_hit(const ZoneBar& bar, const ZoneLayout& layout, const toolkit::Rect& bounds, toolkit::Point p);
// The note w from lo + 1 .. hi whose boundary lies nearest to x (the first of equals).
int nearest_split(const KeyboardGeometry& g, float x);

struct ZoneBarState {
    std::optional<std::size_t> dragging;
    ZoneHover hover;
    gestures::OpenEdit edit;  // the dragged handle's edit, ended however the drag ends
    // The press that started the drag: the pointer's x, the handle's x and its split value. The
    // handle moves by the pointer's travel from there.
    float press_x = 0.0f;
    float press_handle_x = 0.0f;
    std::int32_t press_value = 0;
};

// One step of a zone's channel: Begin, a Set when the value changes, End.
void step_zone_channel(const ZoneBar& bar, std::size_t zone, int step, bool wrap, gestures::GestureShell& shell);

void zone_bar_update(const ZoneBar& bar, ZoneBarState& st, const toolkit::Event& event, const toolkit::Rect& bounds,
                     toolkit::Cursor cursor, gestures::GestureShell& shell);
void zone_bar_draw(const ZoneBar& bar, const ZoneBarState& st, toolkit::Renderer& r, const toolkit::Rect& bounds);
// A key of everything zone_bar_draw's picture depends on, for damage reports.
std::uint64_t zone_bar_look_key(const ZoneBar& bar, const ZoneBarState& st, const toolkit::Rect& bounds);
toolkit::mouse::Interaction zone_bar_mouse_interaction(const ZoneBar& bar, const ZoneBarState& st,
                                                       const toolkit::Rect& bounds, toolkit::Cursor cursor);

class ZoneBarWidget final : public toolkit::Widget<ParamGesture> {
public:
    explicit ZoneBarWidget(ZoneBar bar) : bar_(std::move(bar)) {}

    toolkit::Sizing size() const override { return {toolkit::Length::fill(), toolkit::Length::fixed(bar_.height)}; }
    toolkit::Node layout(toolkit::Tree&, const toolkit::Limits& limits) override;
    void draw(const toolkit::Tree& tree, toolkit::Renderer& r, const toolkit::InheritedStyle&,
              const toolkit::Layout& layout, toolkit::Cursor, const toolkit::Rect&) const override {
        zone_bar_draw(bar_, tree.state_as<ZoneBarState>(), r, layout.bounds());
    }
    void damage(const toolkit::Tree& tree, toolkit::Damage& d, const toolkit::InheritedStyle&,
                const toolkit::Layout& layout, toolkit::Cursor, const toolkit::Rect& viewport) const override {
        toolkit::Hasher key;
        key.add(zone_bar_look_key(bar_, tree.state_as<ZoneBarState>(), layout.bounds()));
        report_control(d, layout.bounds(), viewport, key);
    }
    toolkit::Tag tag() const override { return toolkit::Tag::of<ZoneBarState>(); }
    toolkit::State state() const override { return toolkit::State::make<ZoneBarState>(); }
    void update(toolkit::Tree& tree, const toolkit::Event& event, const toolkit::Layout& layout, toolkit::Cursor cursor,
                gestures::GestureShell& shell, const toolkit::Rect&) override {
        zone_bar_update(bar_, tree.state_as<ZoneBarState>(), event, layout.bounds(), cursor, shell);
    }
    toolkit::mouse::Interaction mouse_interaction(const toolkit::Tree& tree, const toolkit::Layout& layout,
                                                  toolkit::Cursor cursor, const toolkit::Rect&) const override {
        return zone_bar_mouse_interaction(bar_, tree.state_as<ZoneBarState>(), layout.bounds(), cursor);
    }

private:
    ZoneBar bar_;
};

inline toolkit::Element<ParamGesture> zone_bar_element(ZoneBar bar) {
    return toolkit::Element<ParamGesture>(std::make_unique<ZoneBarWidget>(std::move(bar)));
}

}  // namespace quorle::pallidor::widgets
