// A click is not a drag, for every control that drags: a press and a release on one spot (with
// the move to that spot a window may report in between) sends no value; a drag moves the
// control by the pointer's travel from the press, keeping the press's offset from the handle;
// a parameter whose axis the drag has not travelled gets no value. The display handles, the
// modulation ring, the drawbar, the slider and the split handles, as tables.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kestrune/src/params/fx.hpp"
#include "kestrune/src/params/fx_settings.hpp"
#include "pallidor/src/displays/delay_taps.hpp"
#include "pallidor/src/displays/eq_curve.hpp"
#include "pallidor/src/displays/filter_display.hpp"
#include "pallidor/src/displays/plot_conventions.hpp"
#include "pallidor/src/displays/reverb_echo.hpp"
#include "pallidor/src/displays/rotary_display.hpp"
#include "pallidor/src/widgets/drawbar.hpp"
#include "pallidor/src/widgets/knob.hpp"
#include "pallidor/src/widgets/slider.hpp"
#include "pallidor/src/widgets/zone_bar.hpp"
#include "tests/unit/editor_display_support.hpp"
#include "tests/unit/editor_gesture_support.hpp"

namespace quorle::pallidor {
namespace {

namespace tk = quorle::toolkit;
namespace dp = quorle::pallidor::displays;
using bridge::params::FloatParam;
using bridge::params::FloatRange;
using bridge::params::IntParam;
using bridge::params::IntRange;
using bridge::params::Param;
using gestures::GestureKind;
using gestures::ParamGesture;

constexpr tk::Rect kClickDragBounds{0, 0, 520, 240};  // a display's size in the FX panel at 900 x 580

// ---- display handles ----

// One display with a handle to take: its parameters (owned here), the element built from them,
// the handle as drawn, and which parameters each axis moves.
struct ClickDragRig {
    // Shared ownership with the type erased. The raw pointers in params, x_only and y_only point
    // into this object, so they are valid only while the rig, a copy of it, or its element closure
    // is alive.
    std::shared_ptr<void> owner;
    // Each call builds a new element from what the parameters hold at that moment, so a rig can be
    // made first and its element built later.
    std::function<tk::Element<ParamGesture>()> element;
    tk::Rect bounds = kClickDragBounds;
    tk::Point handle;
    // The order matters: click_drag_values returns its numbers in this order, and the near check
    // pairs them with the parameters again by index.
    std::vector<FloatParam*> params;  // every parameter the handle moves
    // Left empty when both axes move the same parameters, as for the rotary listener. The axis
    // checks then have nothing to run over.
    std::vector<FloatParam*> x_only;  // moved only by horizontal travel
    std::vector<FloatParam*> y_only;  // moved only by vertical travel
};

struct ClickDragCase {
    const char* what;
    // Makes new parameters on every call, set to the same start values. A test can therefore drag
    // one rig and compare it with another of the same case without the two sharing any state.
    std::function<ClickDragRig()> make;
};

// A snapshot in the order of r.params. Two snapshots can be compared entry by entry only when both
// rigs come from the same case.
std::vector<float> click_drag_values(const ClickDragRig& r) {
    std::vector<float> out;
    for (const FloatParam* p : r.params) out.push_back(p->value());
    return out;
}

std::vector<ClickDragCase> click_drag_cases() {
    using kestrune::params::FxSettings;
    std::vector<ClickDragCase> cases;
    cases.push_back({"Filter", [] {
                         // The group is held twice, by r.owner and by the copy captured in the
                         // element closure, so the addresses given to the display stay good for as
                         // long as either exists.
                         auto f = std::make_shared<kestrune::params::FilterParams>(FxSettings{});
                         f->cutoff.set_plain(1234.5f);
                         f->res.set_plain(0.35f);
                         ClickDragRig r;
                         r.owner = f;
                         r.element = [f] {
                             dp::FilterDisplay d;
                             d.cutoff_param = &f->cutoff;
                             d.resonance_param = &f->res;
                             d.cutoff = f->cutoff.value();
                             d.resonance = f->res.value();
                             return dp::display_element(d);
                         };
                         // This second record only serves to place the handle. It takes the same
                         // cutoff and resonance as the element above, so the press point lies on
                         // the handle the element shows. Changing a start value after this step
                         // would leave r.handle behind.
                         dp::FilterDisplay d;
                         d.cutoff = f->cutoff.value();
                         d.resonance = f->res.value();
                         r.handle = dp::filter_handle(d, dp::plot_area(r.bounds));
                         r.params = {&f->cutoff, &f->res};
                         r.x_only = {&f->cutoff};
                         r.y_only = {&f->res};
                         return r;
                     }});
    cases.push_back({"EQ low shelf", [] {
                         auto eq = std::make_shared<kestrune::params::EqParams>(FxSettings{});
                         eq->lfreq.set_plain(180.0f);
                         eq->lgain.set_plain(0.0f);
                         ClickDragRig r;
                         r.owner = eq;
                         r.element = [eq] {
                             dp::EqCurve d;
                             d.group = eq.get();
                             return dp::display_element(d);
                         };
                         // The handle is read from the group after lfreq and lgain are set, so it
                         // stands where those values put it. Entry 1 is the handle this case pairs
                         // with the low shelf's frequency and gain.
                         r.handle = dp::eq_curve_handles(*eq, dp::plot_area(r.bounds))[1];
                         r.params = {&eq->lfreq, &eq->lgain};
                         r.x_only = {&eq->lfreq};
                         r.y_only = {&eq->lgain};
                         return r;
                     }});
    // Shared by the delay cases. The index picks the entry of delay_taps_handles and with it the
    // parameters: 0 moves time across and feedback up and down, 1 moves the low cut, and 2 the
    // high cut. The index and the parameter lists must be kept in step.
    auto delay_rig = [](std::size_t handle) {
        auto delay = std::make_shared<kestrune::params::DelayParams>(FxSettings{});
        delay->time.set_plain(0.3f);
        delay->fb.set_plain(0.35f);
        // Reads the parameters each time it is called, so the handle's position below and the
        // element built later both follow from the same fields.
        auto record = [delay] {
            dp::DelayTaps d;
            d.echo = dp::DelayEchoParams{&delay->time, &delay->fb};
            d.low_cut = &delay->lcut;
            d.high_cut = &delay->hcut;
            d.time_s = delay->time.value();
            d.feedback = delay->fb.value();
            return d;
        };
        ClickDragRig r;
        r.owner = delay;
        r.element = [record] { return dp::display_element(record()); };
        const dp::DelayTaps d = record();
        r.handle = dp::delay_taps_handles(d, dp::delay_taps_geometry(d, r.bounds))[handle];
        if (handle == 0) {
            r.params = {&delay->time, &delay->fb};
            r.x_only = {&delay->time};
            r.y_only = {&delay->fb};
        } else {
            // A cut handle moves by horizontal travel alone. Its y_only stays empty, and a purely
            // vertical drag must send it no value.
            FloatParam* cut = handle == 1 ? &delay->lcut : &delay->hcut;
            r.params = {cut};
            r.x_only = {cut};
        }
        return r;
    };
    // The closure copies delay_rig, because the local lambda is gone once this function has
    // returned and the cases are run.
    cases.push_back({"Delay echo point", [delay_rig] { return delay_rig(0); }});
    cases.push_back({"Delay loop high cut", [delay_rig] { return delay_rig(2); }});
    cases.push_back({"Reverb pre-delay", [] {
                         auto reverb = std::make_shared<kestrune::params::ReverbParams>(FxSettings{});
                         reverb->pre.set_plain(0.037f);
                         auto record = [reverb] {
                             dp::ReverbEcho d;
                             d.predelay_param = &reverb->pre;
                             d.size = 0.5f;
                             d.damping = 0.5f;
                             d.stereo_width = 1.0f;
                             // The pre-delay is the only value here that a parameter backs. Size,
                             // damping and width are fixed numbers, so they are the same in every
                             // element this case builds.
                             d.predelay_s = reverb->pre.value();
                             return d;
                         };
                         ClickDragRig r;
                         r.owner = reverb;
                         r.element = [record] { return dp::display_element(record()); };
                         r.handle = dp::reverb_echo_handle(record(), dp::plot_area(r.bounds));
                         r.params = {&reverb->pre};
                         r.x_only = {&reverb->pre};
                         return r;
                     }});
    cases.push_back({"Rotary listener", [] {
                         // The two parameters sit in one local struct so that a single shared
                         // pointer can own both. shared_ptr<void> still destroys it correctly,
                         // because the deleter was fixed when make_shared created it.
                         struct Listener {
                             FloatParam distance{"Rotary Distance", 1.13f, FloatRange::linear(0.4f, 2.0f)};
                             FloatParam spread{"Rotary Spread", 77.0f, FloatRange::linear(0.0f, 180.0f)};
                         };
                         auto l = std::make_shared<Listener>();
                         auto record = [l] {
                             dp::RotaryDisplay d;
                             d.params = dp::RotaryListenerParams{&l->distance, &l->spread};
                             d.distance = l->distance.value();
                             d.spread = l->spread.value();
                             return d;
                         };
                         ClickDragRig r;
                         r.owner = l;
                         // Set before the handle is worked out: rotary_frame below takes r.bounds,
                         // and the tests give the same bounds to the driver. With different
                         // rectangles the press could miss the listener.
                         r.bounds = {10, 10, 300, 200};
                         r.element = [record] { return dp::display_element(record()); };
                         const dp::RotaryDisplay d = record();
                         r.handle = dp::rotary_listeners(dp::rotary_frame(r.bounds, d.distance, d.spread), d.distance,
                                                         d.spread)[0];
                         // x_only and y_only are left empty on purpose, since horizontal or
                         // vertical travel alone may change distance and spread together.
                         r.params = {&l->distance, &l->spread};  // both follow the point's place
                         return r;
                     }});
    return cases;
}

// Each value within a millionth of its parameter's range of the other's.
void expect_click_drag_values_near(const ClickDragRig& r, const std::vector<float>& got,
                                   const std::vector<float>& want) {
    // Guards the indexing of want below. A failed ASSERT leaves this helper only, and the calling
    // test runs on.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        const auto& range = r.params[i]->range();
        // The tolerance scales with the range, so one factor suits every unit. Rotary Spread runs
        // over 180 and may differ by 0.00018, while Rotary Distance runs over 1.6 and may differ
        // by 0.0000016.
        const float span = std::abs(range.unnormalize(1.0f) - range.unnormalize(0.0f));
        EXPECT_NEAR(got[i], want[i], span * 1e-6f) << r.params[i]->name();
    }
}

// Looks at Set gestures alone. Begin and End do not count, because a press opens an edit of each
// parameter the handle moves, including one whose axis the drag never travels.
bool click_drag_sets(const std::vector<ParamGesture>& g, const Param* p) {
    for (const ParamGesture& e : g)
        if (e.kind == GestureKind::Set && e.param.param == p) return true;
    return false;
}

TEST(EditorClickIsNotADrag, AStillClickOnADisplayHandleSendsNoValue) {
    // On the handle's centre and off it within the 10 px it can be taken from.
    for (const tk::Vector off : {tk::Vector{0, 0}, tk::Vector{3, -2}, tk::Vector{-4, 6}, tk::Vector{0.4f, 0.3f}}) {
        for (const ClickDragCase& c : click_drag_cases()) {
            SCOPED_TRACE(std::string(c.what) + " at +" + std::to_string(off.x) + "," + std::to_string(off.y));
            // A new rig for every offset and case, so no values or drag state carry over from the
            // run before.
            const ClickDragRig r = c.make();
            const std::vector<float> before = click_drag_values(r);
            dp::testing::DisplayDriver drv(r.element(), r.bounds);
            const tk::Point at = r.handle + off;
            // A captured press shows that the offset point still took the handle. Without this
            // check, a press that missed would also send no value and the test would prove
            // nothing.
            EXPECT_TRUE(drv.press(at).captured);
            drv.move(at);  // a window's report of the pointer where it already is
            EXPECT_TRUE(drv.release().captured);
            std::size_t begins = 0, ends = 0;
            for (const ParamGesture& g : drv.gestures) {
                EXPECT_NE(g.kind, GestureKind::Set) << g.param.param->name();
                // The comparison adds 1 or 0, so this counts the Begin gestures. The filter handle
                // must give 2, and the high cut handle 1.
                begins += g.kind == GestureKind::Begin;
                ends += g.kind == GestureKind::End;
            }
            EXPECT_EQ(begins, r.params.size()) << "an edit of each parameter the handle moves";
            EXPECT_EQ(ends, begins);
            // Compared exactly, without a tolerance. With no Set sent, not even the last bit of a
            // value may change.
            EXPECT_EQ(click_drag_values(r), before);
        }
    }
}

TEST(EditorClickIsNotADrag, ADisplayHandleMovesByThePointersTravelFromThePress) {
    for (const tk::Vector travel : {tk::Vector{23, 0}, tk::Vector{0, -17}, tk::Vector{-31, 12}}) {
        for (const ClickDragCase& c : click_drag_cases()) {
            SCOPED_TRACE(std::string(c.what) + " by " + std::to_string(travel.x) + "," + std::to_string(travel.y));
            // Taken at its centre and taken off it: the same travel gives the same values.
            const ClickDragRig centre = c.make(), off = c.make();
            // Two drivers on two separate rigs. The first is taken at the handle's centre, the
            // second 4 px right and 3 px up from it, and both then travel the same way.
            dp::testing::DisplayDriver a(centre.element(), centre.bounds), b(off.element(), off.bounds);
            a.press(centre.handle);
            a.move(centre.handle + travel);
            const tk::Point grip = off.handle + tk::Vector{4, -3};
            b.press(grip);
            b.move(grip + travel);
            // Near, not equal: the two drags reach the same place through different pointer
            // coordinates, so their float sums can round differently.
            expect_click_drag_values_near(off, click_drag_values(off), click_drag_values(centre));
            // An axis the drag has not travelled moves nothing.
            for (const FloatParam* p : travel.x == 0 ? off.x_only : std::vector<FloatParam*>{})
                EXPECT_FALSE(click_drag_sets(b.gestures, p)) << p->name();
            // The empty vector switches the check off when the drag did travel on this axis. A
            // travel of (23, 0) checks the y_only parameters, (0, -17) checks the x_only ones, and
            // (-31, 12) checks neither. Both loops run before the move back, so they see only the
            // gestures of the press and the first move.
            for (const FloatParam* p : travel.y == 0 ? off.y_only : std::vector<FloatParam*>{})
                EXPECT_FALSE(click_drag_sets(b.gestures, p)) << p->name();
            // Back where the press was: every value the press found.
            const ClickDragRig fresh = c.make();
            // Back to the grip, not to the handle's centre. Travel is counted from the press, so
            // this is where it becomes zero again and the start values must return.
            b.move(grip);
            b.release();
            expect_click_drag_values_near(off, click_drag_values(off), click_drag_values(fresh));
        }
    }
}

// The drawn value and the value the host set are different here. The drag has to begin from the
// second one, or the first move would write the modulation into the parameter.
TEST(EditorClickIsNotADrag, AModulatedFilterHandleMovesTheCutoffTheHostSetByTheTravel) {
    kestrune::params::FilterParams f{kestrune::params::FxSettings{}};
    f.cutoff.set_plain(1000.0f);
    dp::FilterDisplay d;
    d.cutoff_param = &f.cutoff;
    // The display keeps plain pointers, so f has to outlive both the element and the driver made
    // from it below.
    d.resonance_param = &f.res;
    d.cutoff = 2000.0f;  // the handle shows the cutoff a modulation slot makes of it
    d.resonance = f.res.value();
    const dp::PlotArea plot = dp::plot_area(kClickDragBounds);
    // The press point comes from the drawn cutoff of 2 kHz, since that is where the pointer finds
    // the handle.
    const tk::Point h = dp::filter_handle(d, plot);
    dp::testing::DisplayDriver drv(dp::display_element(d), kClickDragBounds);
    drv.press(h);
    drv.move(h + tk::Vector{40, 0});
    // The expected cutoff is worked out on the plot's own axis: 1 kHz is turned into its x, the 40
    // px of travel are added there, and the sum is turned back into a frequency. Adding to the
    // frequency directly would not match the axis.
    const float want = dp::log_freq_at(plot.left, plot.width, dp::log_freq_x(plot.left, plot.width, 1000.0f) + 40);
    EXPECT_NEAR(f.cutoff.value(), want, want * 1e-4f) << "from 1 kHz, not from the 2 kHz drawn";
    drv.release();
}

// ---- handle_drag_event: the dragged point ----

TEST(EditorClickIsNotADrag, TheDraggedPointStartsOnTheHandleAndKeepsThePressOffset) {
    const tk::Rect bounds{0, 0, 200, 100};
    const std::vector<tk::Point> handles{{50, 50}};
    // One state serves the whole sequence. It carries the press and the drag from event to event,
    // so the order of the sends below is part of the test.
    dp::HandleDragState s;
    auto send = [&](const tk::Event& e, tk::Point at) {
        return dp::handle_drag_event(s, e, tk::Cursor::at(at), bounds, handles);
    };
    // The pointer is 6 px right of the handle and 8 px above it, which makes 10 px in a straight
    // line. The press still takes the handle and reports the handle's own place.
    const dp::HandleEvent p = send(tk::mouse::ButtonPressed{}, {56, 42});
    EXPECT_TRUE(p.is(dp::HandleEvent::Kind::Press));
    EXPECT_EQ(p.position, (tk::Point{50, 50})) << "the handle, not the pointer";
    const dp::HandleEvent still = send(tk::mouse::CursorMoved{{56, 42}}, {56, 42});
    EXPECT_EQ(still.position, (tk::Point{50, 50}));
    EXPECT_FALSE(still.moved());
    const dp::HandleEvent d = send(tk::mouse::CursorMoved{{66, 39}}, {66, 39});
    // The pointer went from (56, 42) to (66, 39), a travel of (10, -3). Added to the handle at
    // (50, 50), this gives (60, 47), and the press offset of (6, -8) never appears in the result.
    EXPECT_EQ(d.position, (tk::Point{60, 47}));
    EXPECT_EQ(d.travel, (tk::Point{10, -3}));
    EXPECT_TRUE(d.moved_x() && d.moved_y());
    // Ends the first drag, so that the next press starts a new one in the same state.
    send(tk::mouse::ButtonReleased{}, {66, 39});

    // A display that shows a modulated value starts the drag where the host's value puts it.
    send(tk::mouse::ButtonPressed{}, {50, 50});
    // Called after the press and before the first move. It replaces the point the drag counts
    // from: 5 px of travel from (30, 50) gives (35, 50), where the handle itself would have given
    // (55, 50).
    dp::start_drag_from(s, {30, 50});
    const dp::HandleEvent m = send(tk::mouse::CursorMoved{{55, 50}}, {55, 50});
    EXPECT_EQ(m.position, (tk::Point{35, 50}));
    EXPECT_TRUE(m.moved_x());
    EXPECT_FALSE(m.moved_y());
}

// ---- the modulation ring, the drawbar, the slider ----

struct ClickDragControlCase {
    const char* what;
    std::function<tk::Element<ParamGesture>()> element;
    tk::Size size;
    tk::Point at;
    // The parameter that the press at this point must edit. The ring and the knob share one
    // element, so it also shows which of the two was hit.
    const Param* param;
};

TEST(EditorClickIsNotADrag, AStillClickOnAControlSendsBeginAndEndOnly) {
    // The parameters are declared before the cases because the elements built from them refer to
    // them by address.
    FloatParam mix{"Mix", 0.5f, FloatRange::linear(0.0f, 1.0f)};
    FloatParam amount{"Amount", 0.7000001f, FloatRange::linear(-1.0f, 1.0f)};
    IntParam bar{"Drawbar", 5, IntRange{0, 8}};
    FloatParam slot_amount{"Slot Amount", 0.3f, FloatRange::linear(-1.0f, 1.0f)};
    // Builds a new knob on each call, since the record is moved into its element. The ring case
    // presses 12 px to the right of the point the knob case uses.
    auto ring_knob = [&] {
        widgets::Knob k;
        k.param = &mix;
        k.label = "Mix";
        k.label_font = tk::Font::geist();
        k.ring_colors = std::vector<tk::Color>{tk::Color::hex(0x22C9DC)};
        k.ring_amount = &amount;
        return widgets::knob_element(std::move(k));
    };
    const tk::Rect drawbar{0, 0, 26, 128}, slider{0, 0, 112, 12};
    auto centre = [](const tk::Rect& r) { return tk::Point{r.x + r.width / 2, r.y + r.height / 2}; };
    // The cap is placed from the parameter's present value, 5 of 8 or 0.625 along the slot. The
    // rectangle must match the size of the drawbar case below, or the press point would be off the
    // cap.
    const tk::Point cap = centre(widgets::drawbar_cap(drawbar, bar.normalized_value()));
    const tk::Point disc = centre(widgets::slider_handle(slider, slot_amount.normalized_value()));
    const std::vector<ClickDragControlCase> cases = {
        {"modulation ring", ring_knob, {48, 54}, {24 + 12, 18}, &amount},
        {"knob", ring_knob, {48, 54}, {24, 18}, &mix},
        {"drawbar on its cap, off its centre",
         [&] {
             return widgets::drawbar_element({.param = &bar, .label = "4'", .bar_colour = {0.9f, 0.9f, 0.9f, 1}});
         },
         {26, 128},
         cap + tk::Vector{3, 4},
         &bar},
        {"slider on its handle, off its centre",
         [&] { return widgets::slider_element({.param = &slot_amount}); },
         {112, 12},
         disc + tk::Vector{-4, 1},
         &slot_amount},
    };
    for (const ClickDragControlCase& c : cases) {
        SCOPED_TRACE(c.what);
        test_support::ControlHarness h(c.element(), c.size);
        h.move(c.at.x, c.at.y);
        h.press();
        h.move(c.at.x, c.at.y);  // a window's report of the pointer where it already is
        h.release();
        // The whole list is compared, so order counts as well. Any Set fails the case, even one
        // that would only rewrite the value with a rounding error.
        EXPECT_EQ(h.take(), (std::vector<test_support::G>{{'b', c.param}, {'e', c.param}}));
    }
}

TEST(EditorClickIsNotADrag, APressOnASliderHandleKeepsItsOffsetAndATrackPressJumps) {
    FloatParam amount{"Slot Amount", 0.3f, FloatRange::linear(-1.0f, 1.0f)};
    const tk::Rect b{0, 0, 112, 12};
    // Taken before the press, so handle_x is the place of the start value, 0.65 of the track.
    const widgets::SliderGeometry g = widgets::slider_geometry(b, amount.normalized_value());
    test_support::ControlHarness h(widgets::slider_element({.param = &amount}), {112, 12});
    const float start = amount.normalized_value();
    h.move(g.handle_x + 4, g.line_y);
    h.press();
    // The pointer is now 14 px right of the handle's start but has travelled 10. A slider that
    // jumped to the pointer would end 4 px further on than the value expected below.
    h.move(g.handle_x + 14, g.line_y);  // 10 px of travel
    h.apply();
    h.release();
    EXPECT_NEAR(amount.normalized_value(), start + 10 / g.length, 1e-5f) << "by the travel, not to the pointer";
    // Off the handle the press still jumps to the pointer.
    h.take();
    // The track's left end is far from the handle, which now lies beyond 0.65, so this press
    // counts as one on the track and gives the range's minimum exactly.
    h.move(g.left, g.line_y);
    h.press();
    h.apply();
    h.release();
    EXPECT_EQ(amount.value(), -1.0f);
}

TEST(EditorClickIsNotADrag, TheRingSendsAnAmountOnlyWhenItChanges) {
    FloatParam mix{"Mix", 0.5f, FloatRange::linear(0.0f, 1.0f)};
    FloatParam amount{"Amount", 0.0f, FloatRange::linear(-1.0f, 1.0f)};
    widgets::Knob k;
    k.param = &mix;
    k.ring_colors = std::vector<tk::Color>{tk::Color::hex(0x22C9DC)};
    k.ring_amount = &amount;
    k.label = "Mix";
    k.label_font = tk::Font::geist();
    test_support::ControlHarness h(widgets::knob_element(std::move(k)), {48, 54});
    // 12 px above (24, 18), the point that takes the knob itself in the test before. Here the
    // press lands on the ring.
    const tk::Point ring{24, 6};
    h.move(ring.x, ring.y);
    h.press();
    // One movement of a hidden-cursor drag: the move, the pointer put back, the release there.
    h.move(ring.x, ring.y - 6);
    h.apply();
    // Plays the pointer being put back at the press point. It must not count as travel in the
    // other direction, or a second Set would undo the first.
    h.move(ring.x, ring.y);
    h.release();
    const auto g = h.take();
    // Begin, one Set and End. It is an ASSERT because the lines below index into the list.
    ASSERT_EQ(g.size(), 3u);
    EXPECT_EQ(g[1].kind, 's');
    // Gesture values are normalised. An amount of 0 in the range -1 to 1 lies at 0.5, and the 6 px
    // upwards add 0.02, which is a plain amount of 0.04.
    EXPECT_NEAR(g[1].value, 0.52f, 1e-5f);
}

// ---- split handles ----

struct ClickDragZoneBar {
    IntParam split{"Split", 48, IntRange{36, 49}};
    // Its value is the bottom of its range and equals the number passed with its handle in bar().
    // The test table calls this handle parked.
    IntParam lower{"Lower Split", 36, IntRange{36, 84}};
    static constexpr tk::Rect kBounds{0, 0, 860, 24};
    // Returns a new bar on each call, tied to this struct's parameters, so the struct must outlive
    // any widget made from it. The split handle is added first and the lower one second, which
    // gives them the layout indices 0 and 1.
    widgets::ZoneBar bar() {
        return widgets::with_handle(widgets::with_handle(widgets::zone_bar_new(24, 96), split, std::nullopt), lower,
                                    36);
    }
};

TEST(EditorClickIsNotADrag, ASplitHandleMovesByTheTravelAndAStillClickSendsNoValue) {
    ClickDragZoneBar z;
    const widgets::ZoneLayout layout = widgets::zone_bar_layout_zones(z.bar(), ClickDragZoneBar::kBounds);
    // Stops the test here if a handle is absent, since the cases below index handles 0 and 1.
    ASSERT_EQ(layout.handles.size(), 2u);
    struct Case {
        const char* what;
        std::size_t handle;
        float off;
        IntParam* param;
    };
    for (const Case c : {Case{"Split, 5 px right", 0, 5, &z.split}, Case{"Split, 6 px left", 0, -6, &z.split},
                         Case{"parked Lower Split", 1, 4, &z.lower}}) {
        SCOPED_TRACE(c.what);
        // A new widget for each case, so the presses cannot add up to a double click.
        test_support::ControlHarness h(tk::Element<ParamGesture>(std::make_unique<widgets::ZoneBarWidget>(z.bar())),
                                       {860, 24});
        // The layout was made once, before the loop. It stays correct because a still click must
        // not change either split.
        const float x = layout.handles[c.handle].x + c.off;
        h.move(x, 12);
        h.press();
        h.move(x, 12);
        h.release();
        EXPECT_EQ(h.take(), (std::vector<test_support::G>{{'b', c.param}, {'e', c.param}}));
    }
    // A drag: the handle goes where its own place plus the travel lies, whatever the offset.
    test_support::ControlHarness h(tk::Element<ParamGesture>(std::make_unique<widgets::ZoneBarWidget>(z.bar())),
                                   {860, 24});
    const widgets::KeyboardGeometry g = widgets::zone_bar_geometry(z.bar(), ClickDragZoneBar::kBounds);
    const float handle = layout.handles[0].x;
    // Checks the test's own setup: the two candidate landing points must fall on different splits.
    // Otherwise a drag that wrongly kept the 5 px offset would give the same answer and pass.
    ASSERT_NE(widgets::nearest_split(g, handle - 40), widgets::nearest_split(g, handle + 5 - 40))
        << "the offset would show";
    h.move(handle + 5, 12);
    h.press();
    // The pointer ends 35 px left of the handle's start, but its travel is 40 px. The split
    // expected below is the one nearest to the handle's own place less 40.
    h.move(handle + 5 - 40, 12);
    h.apply();
    h.release();
    EXPECT_EQ(z.split.value(), widgets::nearest_split(g, handle - 40));
}

}  // namespace
}  // namespace quorle::pallidor
