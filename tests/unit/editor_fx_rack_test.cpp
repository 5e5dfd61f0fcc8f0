// The effects rack: moving an effect in the chain order (every from/to pair keeps a
// permutation), the rack update's messages and reorder edits, and the release filter that
// ends a drag.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "kestrune/src/params/fx_order.hpp"
#include "pallidor/src/fx_rack/fx_rack_state.hpp"
#include "src/editor/editor_subscriptions.hpp"
#include "src/params/quorle_params.hpp"

namespace quorle::pallidor::fx_rack {
namespace {

namespace kp = kestrune::params;
using Order = std::array<FxKind, kp::kFxSlotCount>;

// The kinds in ascending order, 0 to 7. An order that equals this once sorted holds each effect
// exactly once.
Order identity() {
    Order o{};
    for (std::size_t i = 0; i < o.size(); ++i) o[i] = static_cast<FxKind>(i);
    return o;
}

void set_order(kp::FxParams& fx, const Order& order) {
    // A slot's plain value is the effect's kind plus one, so Filter, kind 0, is stored as 1.
    for (std::size_t i = 0; i < order.size(); ++i) fx.slots[i].kind.set_plain(static_cast<std::int32_t>(order[i]) + 1);
}

// The host takes the edits.
void apply(const FxRackOutcome& outcome) {
    // `std::get` throws if the outcome is not a list of edits, so a release that unexpectedly does
    // nothing fails the test here instead of passing unnoticed.
    for (const kp::ParamEdit& e : std::get<std::vector<kp::ParamEdit>>(outcome))
        e.param.param->set_normalized(e.normalized);
}

// Tries all 64 pairs. In `start`, Delay is kind 4 but sits at position 5, so code that confuses an
// effect's kind with its place in the chain is caught.
TEST(FxRack, EveryMoveKeepsAPermutationWithTheEffectAtItsTarget) {
    const Order start = {FxKind::Filter,  FxKind::Distortion, FxKind::EQ,     FxKind::Chorus,
                         FxKind::Flanger, FxKind::Delay,      FxKind::Rotary, FxKind::Reverb};
    for (std::size_t from = 0; from < 8; ++from) {
        for (std::size_t to = 0; to < 8; ++to) {
            const Order moved = move_in_order(start, from, to);
            Order sorted = moved;
            std::sort(sorted.begin(), sorted.end());
            EXPECT_EQ(sorted, identity()) << from << " -> " << to;
            EXPECT_EQ(moved[to], start[from]) << from << " -> " << to;
            // The others keep their relative order.
            std::vector<FxKind> rest_before(start.begin(), start.end()), rest_after(moved.begin(), moved.end());
            // Takes the moved effect out of both lists, at `from` in the old one and at `to` in
            // the new one. What is left must match element by element.
            rest_before.erase(rest_before.begin() + static_cast<std::ptrdiff_t>(from));
            rest_after.erase(rest_after.begin() + static_cast<std::ptrdiff_t>(to));
            EXPECT_EQ(rest_before, rest_after) << from << " -> " << to;
        }
    }
}

TEST(FxRack, ReleasingADragOverARowRewritesTheOrderThroughTheHost) {
    const Order start = {FxKind::Filter,  FxKind::Distortion, FxKind::EQ,     FxKind::Chorus,
                         FxKind::Flanger, FxKind::Delay,      FxKind::Rotary, FxKind::Reverb};
    for (std::size_t from = 0; from < 8; ++from) {
        for (std::size_t to = 0; to < 8; ++to) {
            // Fresh parameters and state for each pair, since a completed move rewrites the order
            // that the next pair starts from.
            params::QuorleParams p;
            set_order(p.fx, start);
            FxRackState s;
            const auto kind = static_cast<std::uint8_t>(start[from]);
            // The drag names the effect by kind while the hover names a row by position; the
            // update has to find the kind's current position itself. Starting a drag also selects
            // the effect.
            fx_rack_update(s, rack_msg::DragStarted{kind}, p.fx);
            EXPECT_EQ(s.selected, kind);
            fx_rack_update(s, rack_msg::SlotHovered{to}, p.fx);
            const FxRackOutcome out = fx_rack_update(s, rack_msg::DragReleased{}, p.fx);
            EXPECT_EQ(s.dragged, kNoEffect);
            if (from == to) {
                EXPECT_TRUE(std::holds_alternative<NothingToDo>(out)) << "own placeholder " << from;
                continue;
            }
            // Fatal on failure, because the outcome is unpacked as a list of edits right after.
            // The list has eight entries even when two neighbours swap, as the whole chain is
            // written.
            ASSERT_TRUE(std::holds_alternative<std::vector<kp::ParamEdit>>(out)) << from << " -> " << to;
            EXPECT_EQ(std::get<std::vector<kp::ParamEdit>>(out).size(), 8u);
            apply(out);
            EXPECT_EQ(kp::read_fx_order(p.fx), move_in_order(start, from, to)) << from << " -> " << to;
            // The release clears the drag but keeps the hovered row, since no leave message has
            // arrived for it.
            EXPECT_EQ(s.hovered_slot, to);
        }
    }
}

TEST(FxRack, TheWrittenExample) {
    params::QuorleParams p;
    set_order(p.fx, {FxKind::Filter, FxKind::Distortion, FxKind::EQ, FxKind::Chorus, FxKind::Flanger, FxKind::Delay,
                     FxKind::Rotary, FxKind::Reverb});
    FxRackState s;
    // Filter, kind 0, goes from position 0 to position 3. Distortion, EQ and Chorus each move up
    // one place, and the target counts in the finished order, so Filter ends up after Chorus and
    // not before it.
    fx_rack_update(s, rack_msg::DragStarted{0}, p.fx);
    fx_rack_update(s, rack_msg::SlotHovered{3}, p.fx);
    apply(fx_rack_update(s, rack_msg::DragReleased{}, p.fx));
    const Order want = {FxKind::Distortion, FxKind::EQ,    FxKind::Chorus, FxKind::Filter,
                        FxKind::Flanger,    FxKind::Delay, FxKind::Rotary, FxKind::Reverb};
    EXPECT_EQ(kp::read_fx_order(p.fx), want);
}

TEST(FxRack, ReleasesThatMoveNothing) {
    params::QuorleParams p;
    struct Case {
        const char* name;
        std::optional<std::uint8_t> drag;
        std::optional<std::uint64_t> hover;
    };
    // Each case lacks one thing a move needs: a drag, a row, a row within 0 to 7, or a kind within
    // 0 to 7. Every release must still clear the drag and leave the hover and the order untouched,
    // which is why the cases can share `p`.
    const Case cases[] = {
        {"no drag", std::nullopt, 2},
        {"no hovered row", 3, std::nullopt},
        {"a row position past the chain", 3, 8},
        {"a dragged value that names no effect", 9, 2},
    };
    for (const Case& c : cases) {
        FxRackState s;
        if (c.drag) fx_rack_update(s, rack_msg::DragStarted{*c.drag}, p.fx);
        if (c.hover) fx_rack_update(s, rack_msg::SlotHovered{*c.hover}, p.fx);
        const Order before = kp::read_fx_order(p.fx);
        EXPECT_TRUE(std::holds_alternative<NothingToDo>(fx_rack_update(s, rack_msg::DragReleased{}, p.fx))) << c.name;
        EXPECT_EQ(s.dragged, kNoEffect) << c.name;
        EXPECT_EQ(s.hovered_slot, c.hover) << c.name;
        EXPECT_EQ(kp::read_fx_order(p.fx), before) << c.name;
    }
}

TEST(FxRack, SelectionHoverAndGestures) {
    params::QuorleParams p;
    FxRackState s;
    EXPECT_EQ(s.selected, kRotary);
    // Selecting shows an effect without starting a drag. A number outside the eight kinds leaves
    // the selection as it was.
    fx_rack_update(s, rack_msg::EffectSelected{4}, p.fx);
    EXPECT_EQ(s.selected, 4);
    EXPECT_EQ(s.dragged, kNoEffect);
    fx_rack_update(s, rack_msg::EffectSelected{200}, p.fx);  // names no effect: ignored
    EXPECT_EQ(s.selected, 4);
    EXPECT_EQ(shown_effect(s), FxKind::Delay);

    fx_rack_update(s, rack_msg::SlotHovered{5}, p.fx);
    // Entering row 5 can be reported before leaving row 4. A leave therefore clears the hover only
    // when it names the row now hovered; otherwise the late message would wipe out row 5.
    fx_rack_update(s, rack_msg::SlotUnhovered{4}, p.fx);  // the old row's late leave
    EXPECT_EQ(s.hovered_slot, 5u);
    fx_rack_update(s, rack_msg::SlotUnhovered{5}, p.fx);
    EXPECT_FALSE(s.hovered_slot);

    fx_rack_update(s, rack_msg::DragMoved{42.5f}, p.fx);
    EXPECT_EQ(s.drag_y, 42.5f);

    const gestures::ParamGesture g{
        gestures::GestureKind::Set, 0.25f, {bridge::params::ParamKind::Float, &p.fx.delay.mix}};
    // A parameter gesture from a panel passes through the rack update and comes back as the
    // outcome with its value unchanged, for the caller to carry out.
    const FxRackOutcome out = fx_rack_update(s, g, p.fx);
    ASSERT_TRUE(std::holds_alternative<gestures::ParamGesture>(out));
    EXPECT_EQ(std::get<gestures::ParamGesture>(out).value, 0.25f);
}

TEST(FxRack, TheTemplateTakesTheChannel) {
    FxRackState templ;
    // Two separate channels, because comparing shared pointers compares addresses: the new state
    // must hold the one passed in and not the template's. The selection still starts at `kRotary`.
    templ.channel = std::make_shared<kestrune::osc_buffer::DataChannel>(1);
    auto channel = std::make_shared<kestrune::osc_buffer::DataChannel>(3);
    const FxRackState s = fx_rack_state_new(templ, channel);
    EXPECT_EQ(s.channel, channel);
    EXPECT_EQ(s.selected, kRotary);
}

TEST(FxRack, AnyLeftReleaseEndsTheDragAndNothingElse) {
    namespace tk = quorle::toolkit;
    // The release counts even when a widget has already captured it; otherwise letting go over a
    // control would leave the drag running. The pointer leaving the window does not end a drag,
    // nor does another button's release.
    EXPECT_TRUE(editor::rack_release_filter(tk::mouse::ButtonReleased{tk::mouse::Button::Left}, tk::Status::Captured));
    EXPECT_FALSE(editor::rack_release_filter(tk::mouse::ButtonReleased{tk::mouse::Button::Right}, tk::Status::Ignored));
    EXPECT_FALSE(editor::rack_release_filter(tk::mouse::ButtonPressed{tk::mouse::Button::Left}, tk::Status::Ignored));
    EXPECT_FALSE(editor::rack_release_filter(tk::mouse::CursorLeft{}, tk::Status::Ignored));
}

}  // namespace
}  // namespace quorle::pallidor::fx_rack
