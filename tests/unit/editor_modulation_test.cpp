// Modulation assignment on the editor's side: the drop rule, the free-pair search, the clear
// edits of a pair, the amount texts, the drag / click / Escape handling, the knob's modulation
// fields and the program's handling of modulation messages (edits sent as host gestures).
#include <gtest/gtest.h>

#include <array>
#include <chrono>

#include "pallidor/src/modulation/knob_modulation.hpp"
#include "pallidor/src/modulation/mod_targets.hpp"
#include "pallidor/src/modulation/modulation_update.hpp"
#include "pallidor/src/modulation/slot_pairs.hpp"
#include "tests/unit/editor_support.hpp"

namespace quorle::pallidor::modulation {
namespace {

namespace kp = kestrune::params;
using namespace std::chrono_literals;

// Source numbers as plain values of a slot's src parameter. set() normalizes them, and the
// messages and snapshots carry them as they stand.
constexpr std::uint8_t kModWheel = 6, kPedal = 11, kLfo1 = 2, kVelocity = 4;
// Destination numbers as plain values of dst, where 0 is Off. The FX targets follow the two rotary
// ones with an offset of 3, so kCutoff is FX target 0 and kReverbMix is FX target 18.
constexpr std::uint8_t kRotarySpeed = 1, kRotaryBrake = 2, kCutoff = 3, kReverbMix = 21;

// The defaults describe a free slot: it is dst 0 that makes a slot free, whatever src holds.
struct SlotSetup {
    std::uint8_t src = 0, dst = 0;
    float amount = 0;
};

// gtest builds a new fixture for each test, so slots and drag state never carry over between
// tests. Within a test they do, which is why the table tests set both slots again for each row. A
// new matrix need not be empty, so tests that depend on free slots set them to {} first.
class Modulation : public ::testing::Test {
protected:
    kp::ModMatrixParams slots;
    // The second argument is the channel of live offsets. With null the overlay has no live value
    // to show; LiveValuesFollowTheOffsetsChannel replaces the state with one that has a channel.
    ModDragState state = mod_drag_state_new(nullptr, nullptr);
    // A fixed time instead of the real clock, so deadlines can be compared exactly and time passes
    // only by adding to now.
    ModClock::time_point now = ModClock::time_point(1000s);

    // Slots take normalized values only, so each plain value goes through its own parameter's
    // range: an amount of 0.5 is stored as 0.75. Via, flip and bypass are left as they are.
    void set(std::size_t i, SlotSetup s) {
        kp::ModSlotParams& slot = slots.slots[i];
        slot.src.set_normalized(slot.src.range().normalize(s.src));
        slot.dst.set_normalized(slot.dst.range().normalize(s.dst));
        slot.amt.set_normalized(slot.amt.normalized_of(s.amount));
    }
    // Each edit's parameter set to its value, as the host would after the gestures.
    static void apply(const ModAction& a) {
        // An action that carries no edits changes nothing, so tests can pass on a result without
        // checking its kind first.
        if (const auto* e = std::get_if<mod_action::Apply>(&a))
            for (const kp::ParamEdit& edit : e->edits) edit.param.param->set_normalized(edit.normalized);
    }
    // Gives 0 both for an action of another kind and for an empty edit list, so an expected 0
    // means that no parameter would change, not which action came back.
    static std::size_t edit_count(const ModAction& a) {
        const auto* e = std::get_if<mod_action::Apply>(&a);
        return e ? e->edits.size() : 0;
    }
    SlotSnapshot snap(std::size_t i) const { return kp::mod_slot_state(slots.slots[i]); }
    // Drag state changes in place, but parameter changes come back as edits. A test has to pass
    // them to apply() before the next message if that message should find them in the slots.
    ModAction send(ModulationMessage m) { return modulation_update(state, m, slots, now); }
};

TEST_F(Modulation, AssignFillsAFreeSlotFlashesARepeatAndReportsFullSlots) {
    struct Case {
        const char* what;
        SlotSetup slot1, slot2;
        std::uint8_t source, destination;
        // Zero-based, so 0 is slot 1. Rows that expect no assignment hold nullopt.
        std::optional<std::size_t> assigned;  // the slot that takes the pair
        bool flash = false, notice = false;
    };
    const Case cases[] = {
        {"both free: slot 1", {}, {}, kModWheel, kCutoff, 0},
        {"slot 1 busy: slot 2", {kModWheel, kRotarySpeed, 1}, {}, kModWheel, kCutoff, 1},
        {"slot 2 busy: slot 1", {}, {kPedal, kReverbMix, 1}, kPedal, kCutoff, 0},
        {"repeat in slot 1 flashes", {kModWheel, kCutoff, 1}, {}, kModWheel, kCutoff, std::nullopt, true},
        {"repeat in slot 2 flashes", {kPedal, 5, 1}, {kModWheel, kCutoff, 1}, kModWheel, kCutoff, std::nullopt, true},
        {"both busy: notice",
         {kPedal, kCutoff, 1},
         {kModWheel, kRotarySpeed, 1},
         kModWheel,
         kReverbMix,
         std::nullopt,
         false,
         true},
        {"empty target: nothing", {}, {}, kModWheel, 0, std::nullopt},
        {"target 255: nothing", {}, {}, kModWheel, 255, std::nullopt},
        {"source 13: nothing", {}, {}, 13, kCutoff, std::nullopt},
    };
    for (const Case& c : cases) {
        set(0, c.slot1);
        set(1, c.slot2);
        // A fresh state for each row; otherwise a flash or notice from an earlier row would still
        // be there for the has_value() checks below.
        state = mod_drag_state_new(nullptr, nullptr);
        const ModAction a = assign_modulation(state, c.source, c.destination, slots, now);
        // An assignment is three edits, for source, destination and amount. A repeat, full slots
        // or an invalid number must give none at all, not a part of them.
        EXPECT_EQ(edit_count(a), c.assigned ? 3u : 0u) << c.what;
        apply(a);
        if (c.assigned) {
            const SlotSnapshot s = snap(*c.assigned);
            EXPECT_EQ(s.src, c.source) << c.what;
            EXPECT_EQ(s.dst, c.destination) << c.what;
            EXPECT_FLOAT_EQ(s.amount, 0.5f) << c.what;
            // The amount is the last of the three edits. A new assignment starts at half depth:
            // 0.5 in a range of -1 to 1 normalizes to (0.5 + 1) / 2 = 0.75.
            EXPECT_FLOAT_EQ(std::get<mod_action::Apply>(a).edits[2].normalized, 0.75f) << c.what;
        }
        // Checked in both directions, so a row without a repeat also proves that no flash was
        // started.
        EXPECT_EQ(state.flash.has_value(), c.flash) << c.what;
        if (c.flash) {
            EXPECT_EQ(state.flash->destination, c.destination);
            EXPECT_EQ(state.flash->deadline, now + 3s);
        }
        // Has to be an ASSERT, since the lines below read through the optional.
        ASSERT_EQ(state.notice.has_value(), c.notice) << c.what;
        if (c.notice) {
            EXPECT_EQ(state.notice->text, "All 2 slots are in use: clear one first");
            EXPECT_EQ(state.notice->deadline, now + 4s);
            EXPECT_TRUE(state.notice->emphasised);
        }
    }
}

TEST_F(Modulation, ASuccessfulDropClearsANoticeAndARepeatLeavesIt) {
    state.notice = Notice{"old", now + 4s, true, false};
    set(0, {kModWheel, kCutoff, 1});
    set(1, {});
    // The repeat has to come first, because the successful drop after it removes the notice that
    // this step needs. Its result is not applied, as a repeat has no edits.
    assign_modulation(state, kModWheel, kCutoff, slots, now);
    EXPECT_TRUE(state.notice) << "a repeat only flashes";
    apply(assign_modulation(state, kPedal, kCutoff, slots, now));
    EXPECT_FALSE(state.notice);
}

// Pairs run through all destinations of the first source before the next source, starting at
// destination 1, because 0 is Off. With the mod wheel on 1 and 2, the first free pair is the wheel
// on 3.
TEST_F(Modulation, FirstFreePairAndUnusedPairsFollowSourceThenDestinationOrder) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> sources;
        SlotSetup slot1, slot2;
        std::optional<SourceDestination> first;
    };
    const Case cases[] = {
        {"all free", {kModWheel, kPedal}, {}, {}, SourceDestination{kModWheel, kRotarySpeed}},
        {"slot 1 holds the first", {kModWheel, 0}, {kModWheel, kRotarySpeed}, {}, SourceDestination{kModWheel, 2}},
        {"both hold the first two", {kModWheel}, {kModWheel, 1}, {kModWheel, 2}, SourceDestination{kModWheel, 3}},
        {"empty list", {}, {}, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        set(0, c.slot1);
        set(1, c.slot2);
        const Snapshots s = take_snapshots(slots);
        EXPECT_EQ(first_free_mod_pair(c.sources, s), c.first) << c.what;
        const auto all = unused_mod_pairs(c.sources, s);
        std::size_t taken = 0;
        // Counts the pairs that the slots take away from the list. The dst test matters in the
        // second row: the free slot 2 has src 0, and 0 is one of the listed sources, yet it holds
        // no pair. Two slots with the same pair would count twice here, so no row has that.
        for (const SlotSetup& slot : {c.slot1, c.slot2})
            for (std::uint8_t src : c.sources) taken += slot.dst != 0 && slot.src == src;
        // Each source has 25 destinations, the 2 rotary ones and the 23 FX targets. The second row
        // gives 2 * 25 - 1 = 49 and the third 25 - 2 = 23.
        EXPECT_EQ(all.size(), c.sources.size() * 25 - taken) << c.what;
    }
}

// Source and destination must both match. A request for destination 0 clears nothing, even where a
// free slot has the same source and its dst is 0 too.
TEST_F(Modulation, PairClearEditsTurnOffEverySlotHoldingExactlyThePair) {
    struct Case {
        const char* what;
        SlotSetup slot1, slot2;
        std::uint8_t source, destination;
        // Zero-based slot indices in the order in which the edits are expected.
        std::vector<std::size_t> cleared;
    };
    const Case cases[] = {
        {"slot 1", {kModWheel, kCutoff}, {kPedal, kCutoff}, kModWheel, kCutoff, {0}},
        {"both", {kModWheel, kCutoff}, {kModWheel, kCutoff}, kModWheel, kCutoff, {0, 1}},
        {"other destination", {kModWheel, kCutoff}, {}, kModWheel, 4, {}},
        {"free slots never match Off", {kModWheel, 0}, {kModWheel, 0}, kModWheel, 0, {}},
        {"target 255", {kModWheel, kCutoff}, {}, kModWheel, 255, {}},
    };
    for (const Case& c : cases) {
        set(0, c.slot1);
        set(1, c.slot2);
        const auto edits = pair_clear_edits(slots, take_snapshots(slots), c.source, c.destination);
        // Stops the test on a wrong count, so the loop below can't index past the end of cleared.
        ASSERT_EQ(edits.size(), c.cleared.size()) << c.what;
        for (std::size_t i = 0; i < edits.size(); ++i) {
            // Compares addresses to prove that the edit goes to the destination of that very slot.
            // One edit per slot is enough to free it, so its source and amount stay.
            EXPECT_EQ(edits[i].param.param, &slots.slots[c.cleared[i]].dst) << c.what;
            EXPECT_EQ(edits[i].normalized, 0.0f) << c.what;
        }
    }
}

TEST(ModAmountText, ReadsAsTheSlotShowsIt) {
    struct Case {
        AmountKind kind;
        float amount;
        const char* text;
    };
    const Case cases[] = {
        {AmountKind::Pitch, 0.0625f, "+75 ct"},    {AmountKind::Pitch, 0.001f, "+1 ct"},
        {AmountKind::Pitch, 0.5f, "+6.0 st"},      {AmountKind::Pitch, -0.25f, "-3.0 st"},
        {AmountKind::Octaves, -0.25f, "-1.0 oct"}, {AmountKind::Switch, 1.0f, "at 50%"},
        {AmountKind::Switch, 0.5f, "at 100%"},     {AmountKind::Switch, 0.4f, "never"},
        {AmountKind::Switch, 0.0f, "never"},       {AmountKind::Switch, -1.0f, "never"},
        {AmountKind::Plain, 0.5f, "+0.50"},        {AmountKind::Plain, -1.0f, "-1.00"},
    };
    for (const Case& c : cases) EXPECT_EQ(mod_amount_text(c.kind, c.amount), c.text) << c.amount;
}

TEST(ModTargets, DestinationIndexAndPositionAreInverseAndRejectEverythingElse) {
    // FX targets 0 to 22 map to destinations 3 to 25 and back again.
    for (FxModTarget t = 0; t < 23; ++t) {
        EXPECT_EQ(mod_destination_index(t), t + 3);
        EXPECT_EQ(enum_position(mod_destination_index(t)), t);
    }
    // 255 is the answer for no destination. 254 and 255 are tested because adding 3 in eight bits
    // would wrap them to 1 and 2, which are the rotary destinations.
    for (int b : {23, 100, 254, 255}) EXPECT_EQ(mod_destination_index(std::uint8_t(b)), 255) << b;
    // Off and the two rotary destinations lie below the FX targets, and 26 is the first number
    // past them.
    for (int d : {0, 1, 2, 26, 255}) EXPECT_EQ(enum_position(std::uint8_t(d)), 255) << d;
    // An unknown source number falls back to the colour of source 0.
    EXPECT_EQ(mod_source_color(200), mod_source_color(0));
}

// The mod wheel and velocity reach from 0 to the amount, LFO 1 reaches the amount on both sides of
// 0, and flip gives the wheel both sides too. The pair stays ordered low to high even for an
// amount of -0.5. Bypass leaves no range, and a via source leaves the range of the main source as
// it was.
TEST_F(Modulation, DepthRangeOfASlot) {
    struct Case {
        std::uint8_t src;
        std::uint8_t via;  // kp::kNoModVia for none
        bool flip, bypass;
        float amount, low, high;
    };
    const Case cases[] = {
        {kModWheel, kp::kNoModVia, false, false, 0.5f, 0.0f, 0.5f},
        {kLfo1, kp::kNoModVia, false, false, -0.5f, -0.5f, 0.5f},
        {kModWheel, kp::kNoModVia, true, false, 1.0f, -1.0f, 1.0f},
        {kModWheel, kp::kNoModVia, false, true, 1.0f, 0.0f, 0.0f},
        {kLfo1, kVelocity, false, false, 1.0f, -1.0f, 1.0f},
        {kVelocity, kModWheel, false, false, 1.0f, 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        // Built directly instead of through set(), which has no way to give via, flip and bypass.
        SlotSnapshot s;
        s.src = c.src;
        s.dst = kCutoff;
        s.via = c.via;
        s.flip = c.flip;
        s.bypass = c.bypass;
        s.amount = c.amount;
        EXPECT_EQ(mod_range(s), std::make_pair(c.low, c.high)) << int(c.src) << " via " << int(c.via);
    }
}

TEST_F(Modulation, ADragDropsOnTheHoveredTargetOrTogglesTheSelectionWhenItWasAClick) {
    set(0, {});
    set(1, {});
    // Press on a chip, release within 4 px over nothing: selects; the same again deselects.
    for (std::uint8_t expected : {kModWheel, kNone}) {
        // DragStarted carries no position, so the press point is the last cursor position reported
        // before it. This move therefore has to come first.
        send(mod_msg::CursorMoved{100, 20});
        send(mod_msg::DragStarted{kModWheel});
        EXPECT_EQ(state.dragged, kModWheel);
        // 3 px across and 2 px down is about 3.6 px in a straight line, just inside the click
        // distance.
        send(mod_msg::CursorMoved{103, 22});
        EXPECT_EQ(edit_count(send(mod_msg::DragEnded{})), 0u);
        // The first pass selects the mod wheel; the second click on the same chip finds it
        // selected and goes back to kNone.
        EXPECT_EQ(state.selected, expected);
        EXPECT_EQ(state.dragged, kNone);
    }
    // 5 px away: neither.
    send(mod_msg::CursorMoved{100, 20});
    // The press point is still 100, 20 from the move above, which makes the next move exactly 5 px
    // long.
    send(mod_msg::DragStarted{kModWheel});
    send(mod_msg::CursorMoved{105, 20});
    send(mod_msg::DragEnded{});
    EXPECT_EQ(state.selected, kNone);
    // Onto the cutoff knob: slot 1 takes Mod wheel -> Filter Cutoff.
    send(mod_msg::DragStarted{kModWheel});
    send(mod_msg::CursorMoved{300, 200});
    // The drop goes by the hovered target, not by coordinates, so the position sent above matters
    // only for telling a drag from a click.
    send(mod_msg::TargetHovered{kCutoff});
    const ModAction a = send(mod_msg::DragEnded{});
    ASSERT_EQ(edit_count(a), 3u);
    apply(a);
    EXPECT_EQ(snap(0).src, kModWheel);
    EXPECT_EQ(snap(0).dst, kCutoff);
    // A release without a drag does nothing.
    EXPECT_EQ(edit_count(send(mod_msg::DragEnded{})), 0u);
}

// One Released message undoes one thing: while a drag is running it ends that and keeps the
// selection, and only a second one clears the selection.
TEST_F(Modulation, EscapeCancelsTheDragFirstAndTheSelectionSecond) {
    state.selected = kPedal;
    send(mod_msg::DragStarted{kModWheel});
    send(mod_msg::TargetHovered{kCutoff});
    send(mod_msg::Released{});
    EXPECT_EQ(state.dragged, kNone);
    EXPECT_EQ(state.selected, kPedal);
    // No TargetUnhovered was sent, so only the missing drag keeps this release from assigning the
    // cutoff.
    EXPECT_EQ(edit_count(send(mod_msg::DragEnded{})), 0u) << "the cancelled drag drops nothing";
    send(mod_msg::Released{});
    EXPECT_EQ(state.selected, kNone);
    // A lost pointer capture cancels the same way.
    send(mod_msg::DragStarted{kModWheel});
    send(mod_msg::DragCancelled{});
    EXPECT_EQ(edit_count(send(mod_msg::DragEnded{})), 0u);
}

TEST_F(Modulation, ClickingATargetWithTheSelectedSourceAssignsOrRemovesIt) {
    set(0, {kModWheel, kCutoff, 0.5f});
    set(1, {kModWheel, kCutoff, 0.5f});
    EXPECT_EQ(edit_count(send(mod_msg::TargetClicked{kCutoff})), 0u) << "nothing selected";
    state.selected = kModWheel;
    // A click on a target that the selected source already drives removes the pair from both
    // slots, not just from the first that matches.
    const ModAction removed = send(mod_msg::TargetClicked{kCutoff});
    EXPECT_EQ(edit_count(removed), 2u) << "both slots held the pair";
    apply(removed);
    EXPECT_EQ(snap(0).dst, 0);
    EXPECT_EQ(snap(1).dst, 0);
    // The selection outlasts the click, so the next target can be clicked at once. Both slots are
    // free by now and the first one takes the pair.
    const ModAction added = send(mod_msg::TargetClicked{kReverbMix});
    ASSERT_EQ(edit_count(added), 3u);
    apply(added);
    EXPECT_EQ(snap(0).dst, kReverbMix);
    // Neither 255 nor 0 is a target, so the click must give no edits although a source is still
    // selected.
    EXPECT_EQ(edit_count(send(mod_msg::TargetClicked{255})), 0u) << "an empty target edits nothing";
    EXPECT_EQ(edit_count(send(mod_msg::TargetClicked{0})), 0u);
}

TEST_F(Modulation, AddSlotClearSlotAndTheHoverBookkeeping) {
    set(0, {});
    set(1, {});
    // Takes the first free pair, the mod wheel on the rotary speed. Its amount starts at 0, so
    // unlike a dropped pair it has no effect until someone turns it up.
    apply(send(mod_msg::AddSlot{}));
    EXPECT_EQ(snap(0).src, kModWheel);
    EXPECT_EQ(snap(0).dst, kRotarySpeed);
    EXPECT_EQ(snap(0).amount, 0.0f);
    // The first AddSlot was applied, so its pair now counts as taken and the next destination of
    // the same source follows.
    apply(send(mod_msg::AddSlot{}));
    EXPECT_EQ(snap(1).dst, kRotaryBrake);
    EXPECT_EQ(edit_count(send(mod_msg::AddSlot{})), 0u) << "both in use";
    apply(send(mod_msg::ClearSlot{1}));
    EXPECT_EQ(snap(1).dst, 0);
    EXPECT_EQ(snap(0).dst, kRotarySpeed);
    // Indices are zero-based, so 2 is the first one past the two slots and gives no edits.
    EXPECT_EQ(edit_count(send(mod_msg::ClearSlot{2})), 0u);

    send(mod_msg::TargetHovered{kCutoff});
    // Leaving a target other than the hovered one is ignored. When the pointer goes from one knob
    // to the next, the leave message of the old knob may arrive after the enter message of the new
    // one and must not wipe it out.
    send(mod_msg::TargetUnhovered{4});
    EXPECT_EQ(state.hovered_target, kCutoff);
    send(mod_msg::TargetUnhovered{kCutoff});
    EXPECT_EQ(state.hovered_target, kNone);
    send(mod_msg::HintShown{1});
    // The same rule for hints: only the slot whose hint is showing can hide it.
    send(mod_msg::HintHidden{0});
    EXPECT_EQ(state.hint_slot, 1u);
    send(mod_msg::HintHidden{1});
    EXPECT_FALSE(state.hint_slot);
    state.notice = Notice{"x", now + 4s};
    send(mod_msg::DismissNotice{});
    EXPECT_FALSE(state.notice);
    EXPECT_EQ(message_tag(mod_msg::DismissNotice{}), 18u);
    EXPECT_EQ(message_tag(mod_msg::CursorMoved{}), 4u);
    EXPECT_EQ(message_tag(gesture_message({gestures::GestureKind::End, 0, {}})), 2u);
}

TEST_F(Modulation, NoticesAndFlashesKeepTheTimerOnlyUntilTheirDeadlines) {
    EXPECT_FALSE(has_running_deadline(state, now));
    state.flash = Flash{kCutoff, now + 3s};
    EXPECT_TRUE(has_running_deadline(state, now + 2999ms));
    // A deadline is over at its very instant: 2999 ms still counts as running and 3 s does not.
    EXPECT_FALSE(has_running_deadline(state, now + 3s));
    state.notice = Notice{"x", now + 4s};
    // The flash is over by now, but one running deadline is enough to keep the timer.
    EXPECT_TRUE(has_running_deadline(state, now + 3s));
    EXPECT_FALSE(has_running_deadline(state, now + 4s));
}

TEST_F(Modulation, TheKnobOverlayFillsRingsAssignModeAndHighlight) {
    // The overlay sources hold plain pointers, so this owner has to live until the end of the
    // test.
    auto fx_owner = kp::fx_params_new(kp::init_fx_settings(), kp::kDefaultFxOrder);
    kp::FxParams& fx = *fx_owner;
    OverlaySources in{&state, &slots, &fx};
    // Each check fills a new knob, so a field set by an earlier fill can't pass for a result of
    // the later one.
    auto knob_for = [&](FxModTarget t) {
        widgets::Knob k;
        // The lookup returns a pointer to const while the knob needs one it can write through. The
        // cast is valid because fx itself is not const.
        k.param = const_cast<kp::FloatParam*>(kp::mod_destination_param(fx, t));
        return k;
    };
    set(0, {kLfo1, kCutoff, 0.5f});
    set(1, {});
    // Driven: one ring in LFO 1's colour, a ring drag on slot 1's amount, a tooltip.
    widgets::Knob cutoff = knob_for(0);
    KnobModulation m = fill_knob_modulation(cutoff, 0, in, now);
    EXPECT_EQ(m.destination, kCutoff);
    ASSERT_TRUE(cutoff.ring_colors);
    EXPECT_EQ(*cutoff.ring_colors, std::vector<toolkit::Color>{mod_source_color(kLfo1)});
    EXPECT_LT(cutoff.depth_range[0], cutoff.depth_range[1]);
    // Dragging the ring edits the amount of the slot that drives the knob, so the pointer has to
    // be that slot's own parameter.
    EXPECT_EQ(cutoff.ring_amount, &slots.slots[0].amt);
    EXPECT_TRUE(m.tooltip);
    EXPECT_FALSE(cutoff.live_value) << "no offsets channel";
    // Not driven: plain, highlighted only as a drag's target.
    widgets::Knob resonance = knob_for(1);
    m = fill_knob_modulation(resonance, 1, in, now);
    EXPECT_FALSE(resonance.ring_colors);
    EXPECT_FALSE(m.tooltip);
    EXPECT_FALSE(resonance.highlighted);
    state.dragged = kModWheel;
    // Hover uses destination numbers and the fill call uses FX targets: destination 4 is target 1,
    // the resonance.
    state.hovered_target = 4;
    resonance = knob_for(1);
    fill_knob_modulation(resonance, 1, in, now);
    EXPECT_TRUE(resonance.highlighted);
    EXPECT_EQ(resonance.drag_color, mod_source_color(kModWheel));
    state.dragged = kNone;
    // LFO 1 selected: the cutoff click removes, the resonance gets slot 2's edits.
    state.selected = kLfo1;
    cutoff = knob_for(0);
    m = fill_knob_modulation(cutoff, 0, in, now);
    ASSERT_TRUE(cutoff.assign);
    // LFO 1 already drives the cutoff, so there is nothing to assign and a click holds the single
    // edit that turns slot 1 off.
    EXPECT_TRUE(cutoff.assign->assign_edits.empty());
    ASSERT_EQ(cutoff.assign->click_edits.size(), 1u);
    EXPECT_EQ(cutoff.assign->click_edits[0].param.param, &slots.slots[0].dst);
    EXPECT_FALSE(m.tooltip);
    resonance = knob_for(1);
    fill_knob_modulation(resonance, 1, in, now);
    ASSERT_TRUE(resonance.assign);
    // Slot 1 is busy with the cutoff, so the three edits and the amount to drag afterwards belong
    // to slot 2.
    EXPECT_EQ(resonance.assign->assign_edits.size(), 3u);
    EXPECT_EQ(resonance.assign->amount_param, &slots.slots[1].amt);
    // Both slots in use by other pairs: no assign mode, no drag colour.
    set(1, {kPedal, kReverbMix, 1});
    resonance = knob_for(1);
    fill_knob_modulation(resonance, 1, in, now);
    EXPECT_FALSE(resonance.assign);
    EXPECT_FALSE(resonance.drag_color);
    // A flash highlights until its deadline; an empty target leaves the knob plain.
    state.selected = kNone;
    state.flash = Flash{kCutoff, now + 3s};
    cutoff = knob_for(0);
    fill_knob_modulation(cutoff, 0, in, now);
    EXPECT_TRUE(cutoff.highlighted);
    cutoff = knob_for(0);
    fill_knob_modulation(cutoff, 0, in, now + 3s);
    EXPECT_FALSE(cutoff.highlighted);
    widgets::Knob plain = knob_for(0);
    EXPECT_EQ(fill_knob_modulation(plain, 255, in, now).destination, kNone);
    EXPECT_FALSE(plain.ring_colors);
}

TEST_F(Modulation, LiveValuesFollowTheOffsetsChannel) {
    auto fx_owner = kp::fx_params_new(kp::init_fx_settings(), kp::kDefaultFxOrder);
    kp::FxParams& fx = *fx_owner;
    // The state is replaced to give it an offsets channel, which the fixture's own state lacks.
    state = mod_drag_state_new(nullptr, std::make_shared<kestrune::osc_buffer::DataChannel>(64));
    OverlaySources in{&state, &slots, &fx};
    set(0, {kModWheel, kCutoff, 1});
    set(1, {});
    const kp::FloatParam& p = *kp::mod_destination_param(fx, 0);
    const float base = p.normalized_of(p.value());
    ASSERT_TRUE(modulation_overlay_key(0, in));
    // Nothing has been written yet, so the live value equals the knob's own normalized position.
    EXPECT_NEAR(*modulation_overlay_key(0, in), base, 1e-6f);
    // The channel is indexed by destination number, so the cutoff is entry 3 here although the
    // overlay call names it as FX target 0.
    state.dest_offsets->write(kCutoff, 0.25f);
    // The offset adds to the normalized base and the sum stops at 1.0, the end of the knob's
    // travel.
    EXPECT_NEAR(*modulation_overlay_key(0, in), std::min(1.0f, base + 0.25f), 1e-3f);
    EXPECT_FALSE(modulation_overlay_key(1, in)) << "no slot drives the resonance";
    EXPECT_FALSE(modulation_overlay_key(255, in));
}

}  // namespace
}  // namespace quorle::pallidor::modulation

namespace quorle::editor {
namespace {

using namespace std::chrono_literals;
namespace mm = pallidor::modulation::mod_msg;

TEST(EditorModulation, ADropReachesTheHostAsGesturesAndTheNoticeKeepsTheTimerUntilItHides) {
    testing::ProgramFixture f;
    QuorleGui s = f.make();
    // Goes through the whole program's update instead of modulation_update, so edits reach the
    // host as gestures and no apply() is needed.
    auto send = [&](pallidor::modulation::ModulationMessage m) { EditorApp::update(s, Modulation{std::move(m)}); };
    auto& slots = f.params->mod_matrix.slots;
    for (auto& slot : slots) slot.dst.set_normalized(0.0f);  // the defaults drive the rotor
    // Fill both slots, then drop a third pair: the notice shows for 4 s.
    for (std::uint8_t d : {std::uint8_t(3), std::uint8_t(4)}) {
        send(mm::DragStarted{6});
        send(mm::TargetHovered{d});
        send(mm::DragEnded{});
        send(mm::TargetUnhovered{d});
    }
    EXPECT_EQ(slots[0].dst.value(), 3);
    EXPECT_EQ(slots[1].dst.value(), 4);
    // Two drops with three edits each and three host calls per edit make 18.
    EXPECT_EQ(f.gui.calls.size(), 2u * 3u * 3u) << "begin, set, end per edit";
    EXPECT_FALSE(has_pending_deadline(s));
    send(mm::DragStarted{11});
    send(mm::TargetHovered{5});
    send(mm::DragEnded{});
    ASSERT_TRUE(s.mod_drag.notice);
    EXPECT_TRUE(has_pending_deadline(s)) << "an idle host keeps ticking while the notice shows";
    // Time alone does not end the wait: the notice is due but still drawn, so the deadline stays
    // pending until the Tick below.
    f.clock.advance(4s);
    EXPECT_TRUE(has_pending_deadline(s)) << "until a tick has rebuilt the view without it";
    EditorApp::update(s, Shell{pallidor::shell::shell_msg::Tick{}});
    EXPECT_FALSE(has_pending_deadline(s));
    // Clearing a slot is one edit to Off.
    f.gui.calls.clear();
    // The recorded calls were cleared above, so the 3 calls expected here belong to this edit
    // alone.
    send(mm::ClearSlot{0});
    EXPECT_EQ(slots[0].dst.value(), 0);
    EXPECT_EQ(f.gui.calls.size(), 3u);
    send(mm::ClearSlot{7});
    EXPECT_EQ(f.gui.calls.size(), 3u) << "an index the strip never sends is dropped";
}

}  // namespace
}  // namespace quorle::editor
