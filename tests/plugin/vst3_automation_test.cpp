// VST3 automation lands at its samples: a parameter queue's points inside a block take effect
// where they lie, merged in time order with the MIDI controllers' points and the notes, exactly
// as the same changes sent to the CLAP front-end as timed events.
#include <cmath>
#include <string>
#include <vector>

#include "hosts/clap_host.hpp"
#include "hosts/vst3_fixture.hpp"
#include "quorle_test_paths.hpp"

namespace quorle::test {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using bridge::core::param_hash;

constexpr int32 kFrames = 1024;

struct Point {
    const char* id;  // a parameter id, or "cc11" for the expression pedal on channel 1
    int32 offset;
    double normalized;
};

struct Note {
    int16 key;
    int32 offset;
    bool on;
};

class Vst3Automation : public Vst3Test {
protected:
    static void SetUpTestSuite() {
        Vst3Test::SetUpTestSuite();
        clap_ = ClapLibrary::open(QUORLE_CLAP_PATH).release();
        ASSERT_NE(clap_, nullptr);
    }
    static void TearDownTestSuite() {
        delete clap_;
        clap_ = nullptr;
        Vst3Test::TearDownTestSuite();
    }
    static ClapLibrary* clap_;
};
ClapLibrary* Vst3Automation::clap_ = nullptr;

// Points as one queue per parameter, each in time order.
void add_points(Vst3Block& b, const std::vector<Point>& points, ParamID expression) {
    for (const auto& p : points) {
        const ParamID id = std::string(p.id) == "cc11" ? expression : param_hash(p.id);
        b.set_param(id, p.normalized, p.offset);
    }
}

// The same block through both front-ends (two blocks of silence and held notes before it, so
// that the smoothers and the organ are in the same state); the left channels.
std::pair<std::vector<float>, std::vector<float>> render_both(Vst3Module& module, ClapLibrary& clap,
                                                              const std::vector<Point>& points,
                                                              const std::vector<Note>& notes) {
    auto vst = module.create();
    EXPECT_NE(vst, nullptr);
    EXPECT_TRUE(vst->setup(48000.0, kFrames));
    EXPECT_TRUE(vst->activate(true));
    EXPECT_TRUE(vst->set_processing(true));
    auto* mapping = vst->query<IMidiMapping>();
    ParamID expression = 0;
    EXPECT_TRUE(mapping && mapping->getMidiControllerAssignment(0, 0, kCtrlExpression, expression) == kResultTrue);

    auto cl = ClapInstance::create(clap);
    EXPECT_NE(cl, nullptr);
    EXPECT_TRUE(cl->activate(48000.0, 1, kFrames));
    EXPECT_TRUE(cl->start_processing());

    Vst3Block warm(kFrames);
    warm.note_on(48, 0.8f, 0).note_on(60, 0.8f, 0).note_on(64, 0.8f, 0);
    EXPECT_EQ(vst->process(warm), kResultOk);
    cl->process(kFrames, ClapEvents().note_on(0, 48, 0.8).note_on(0, 60, 0.8).note_on(0, 64, 0.8));

    Vst3Block b(kFrames);
    add_points(b, points, expression);
    for (const auto& n : notes) {
        if (n.on)
            b.note_on(n.key, 0.8f, n.offset);
        else
            b.note_off(n.key, n.offset);
    }
    EXPECT_EQ(vst->process(b), kResultOk);

    // CLAP: every point and note as a timed event, in time order (points before notes at a tie).
    struct Timed {
        int32 offset;
        int order;
        ClapAnyEvent event;
    };
    std::vector<Timed> timed;
    for (const auto& p : points) {
        ClapEvents e;
        if (std::string(p.id) == "cc11") {
            e.midi(static_cast<std::uint32_t>(p.offset), 0xB0, 11,
                   static_cast<std::uint8_t>(std::lround(p.normalized * 127)));
        } else {
            const auto id = param_hash(p.id);
            const auto info = cl->param(id);
            EXPECT_TRUE(info) << p.id;
            const double steps = info ? info->max - info->min : 1.0;
            const double value = steps > 1.0 ? std::round(p.normalized * steps) : p.normalized;
            e.param_value(static_cast<std::uint32_t>(p.offset), id, value);
        }
        timed.push_back({p.offset, 0, e.events().front()});
    }
    for (const auto& n : notes) {
        ClapEvents e;
        if (n.on)
            e.note_on(static_cast<std::uint32_t>(n.offset), n.key, 0.8);
        else
            e.note_off(static_cast<std::uint32_t>(n.offset), n.key);
        timed.push_back({n.offset, 1, e.events().front()});
    }
    std::stable_sort(timed.begin(), timed.end(), [](const Timed& a, const Timed& b) {
        return a.offset != b.offset ? a.offset < b.offset : a.order < b.order;
    });
    ClapEvents events;
    for (const auto& t : timed) events.add(t.event);
    const auto block = cl->process(kFrames, events);
    return {b.outputs[0], block.out[0]};
}

// A ramp over a 1,024-frame block (a point every 64 frames), steps of a stepped parameter,
// points closer together than the runner's smallest split, and the ramps merged with the
// expression pedal's points and with notes: VST3 sounds as CLAP does, sample for sample.
TEST_F(Vst3Automation, PointsLandAtTheirSamplesAsCLAPEventsDo) {
    std::vector<Point> gain_ramp, drawbar_steps, dense, mixed;
    for (int32 t = 0; t < kFrames; t += 64) gain_ramp.push_back({"gain", t, 1.0 - t / 1024.0});
    for (int32 k = 0; k <= 8; ++k) drawbar_steps.push_back({"pos_3", k * 110, (8 - k) / 8.0});
    for (int32 t = 0; t < kFrames; t += 5) dense.push_back({"gain", t, 0.5 + 0.5 * std::sin(t / 50.0)});
    mixed = gain_ramp;
    // Controller values are whole MIDI steps, as the CLAP side sends them.
    for (int32 t = 30; t < kFrames; t += 100) mixed.push_back({"cc11", t, (t / 100 * 29 % 128) / 127.0});
    mixed.push_back({"fx_rotary_speed", 700, 1.0});
    const struct {
        const char* name;
        std::vector<Point> points;
        std::vector<Note> notes;
    } cases[] = {
        {"gain ramp", gain_ramp, {}},
        {"drawbar steps", drawbar_steps, {}},
        {"dense points", dense, {}},
        {"ramp, pedal and notes", mixed, {{72, 200, true}, {48, 500, false}, {76, 700, true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [vst, clap] = render_both(module(), *clap_, c.points, c.notes);
        ASSERT_EQ(vst.size(), clap.size());
        for (std::size_t i = 0; i < vst.size(); ++i) {
            ASSERT_EQ(vst[i], clap[i]) << "first difference at sample " << i;
        }
    }

    // And the ramp is heard where it lies: the first 64 samples are those of an unchanged gain.
    const auto [ramped, unused] = render_both(module(), *clap_, gain_ramp, {});
    const auto [flat, unused2] = render_both(module(), *clap_, {{"gain", 0, 1.0}}, {});
    for (std::size_t i = 0; i < 64; ++i) EXPECT_EQ(ramped[i], flat[i]) << i;
    double late_ramped = 0.0, late_flat = 0.0;
    for (std::size_t i = 900; i < 1024; ++i) {
        late_ramped += std::fabs(ramped[i]);
        late_flat += std::fabs(flat[i]);
    }
    EXPECT_LT(late_ramped, 0.5 * late_flat);
}

}  // namespace
}  // namespace quorle::test
