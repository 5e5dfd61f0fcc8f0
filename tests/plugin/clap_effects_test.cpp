// Effects through the built Quorle.clap as a host drives them: the Delay's loop filter when
// its low cut is turned off while echoes ring, and the host tempo that synced effects follow.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bridge/core/param_map.hpp"
#include "hosts/clap_fixture.hpp"

namespace {

using namespace quorle::test;
using namespace quorle::clap;
using bridge::core::param_hash;

constexpr double kRate = 48000.0;
constexpr std::uint32_t kBlock = 480;  // 10 ms

class ClapEffectsTest : public ClapLibraryTest {
protected:
    void SetUp() override {
        plugin_ = ClapInstance::create(lib());
        ASSERT_NE(plugin_, nullptr);
        ASSERT_TRUE(plugin_->activate(kRate, 1, kBlock));
        ASSERT_TRUE(plugin_->start_processing());
    }

    // A parameter event from the text a user would type ("0.3", "Ping-Pong", "20 Hz").
    void set(ClapEvents& events, const char* id, const std::string& text) {
        const auto value = plugin_->text_to_value(param_hash(id), text);
        ASSERT_TRUE(value) << id << " = " << text;
        events.param_value(0, param_hash(id), *value);
    }
    // Renders `blocks` blocks, the first with `events`; returns the left channel.
    std::vector<float> render(int blocks, const ClapEvents& events = {}, std::optional<double> tempo = {}) {
        std::vector<float> out;
        for (int b = 0; b < blocks; ++b) {
            const auto block = plugin_->process(kBlock, b == 0 ? events : ClapEvents(), tempo);
            out.insert(out.end(), block.out[0].begin(), block.out[0].end());
        }
        return out;
    }

    std::unique_ptr<ClapInstance> plugin_;
};

double mean(const std::vector<float>& x, std::size_t from, std::size_t to) {
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i) sum += x[i];
    return sum / static_cast<double>(to - from);
}

double energy(const std::vector<float>& x, std::size_t from, std::size_t to) {
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i) sum += static_cast<double>(x[i]) * x[i];
    return sum;
}

// A low cut turned down to 20 Hz while echoes ring leaves the loop transparent: no DC offset
// builds up on the output, whatever the model and however long the feedback.
TEST_F(ClapEffectsTest, DelayLowCutTurnedOffLeavesNoDcOffset) {
    const struct {
        const char* type;
        const char* feedback;
    } cases[] = {
        {"Digital", "0.7"}, {"Digital", "0.9"}, {"Ping-Pong", "0.9"}, {"Tape", "0.9"}, {"BBD", "0.9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + ", feedback " + c.feedback);
        plugin_->reset();
        ClapEvents setup;
        set(setup, "fx_delay_on", "On");
        set(setup, "fx_delay_type", c.type);
        set(setup, "fx_delay_sync", "Hz");
        set(setup, "fx_delay_time", "0.3");
        set(setup, "fx_delay_mix", "0.5");
        set(setup, "fx_delay_fb", c.feedback);
        set(setup, "fx_delay_lcut", "300");
        setup.note_on(0, 48, 0.8).note_on(0, 55, 0.8).note_on(0, 60, 0.8).note_on(0, 64, 0.8);
        render(100, setup);  // a second of held chord and echoes through the 300 Hz cut

        ClapEvents off;
        set(off, "fx_delay_lcut", "20");
        const auto out = render(400, off);  // four seconds more, the chord still held
        // The chord alone has no DC; the last two seconds average out to almost nothing.
        const std::size_t half = out.size() / 2;
        EXPECT_LT(std::fabs(mean(out, half, out.size())), 0.01);
        EXPECT_GT(energy(out, half, out.size()), 1.0) << "the chord and its echoes still sound";

        ClapEvents release;
        release.note_off(0, 48).note_off(0, 55).note_off(0, 60).note_off(0, 64);
        render(1, release);
    }
}

// A host tempo of 0 is a tempo (held to 1 BPM), not a missing one: a quarter-note delay then
// waits its longest time instead of the 0.5 s of the 120 BPM default.
TEST_F(ClapEffectsTest, AHostTempoOfZeroIsHeldToOneBpm) {
    const struct {
        const char* name;
        std::optional<double> tempo;
        bool echo_at_half_a_second;
    } cases[] = {
        {"no tempo", std::nullopt, true},
        {"120 BPM", 120.0, true},
        {"0 BPM", 0.0, false},
        {"-30 BPM", -30.0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        plugin_->reset();
        ClapEvents setup;
        set(setup, "fx_delay_on", "On");
        set(setup, "fx_delay_type", "Digital");
        set(setup, "fx_delay_sync", "1/4");
        set(setup, "fx_delay_mix", "1");  // the echo only
        set(setup, "fx_delay_fb", "0");
        render(1, setup, c.tempo);
        ClapEvents note;
        note.note_on(0, 60, 1.0);
        auto out = render(10, note, c.tempo);  // 100 ms of the note
        ClapEvents release;
        release.note_off(0, 60);
        const auto rest = render(90, release, c.tempo);
        out.insert(out.end(), rest.begin(), rest.end());
        // The note's echo arrives 0.5 s after it at 120 BPM; at 1 BPM not within this second.
        const auto at = [](double seconds) { return static_cast<std::size_t>(seconds * kRate); };
        const double echo = energy(out, at(0.5), at(0.6));
        if (c.echo_at_half_a_second) {
            EXPECT_GT(echo, 1.0);
        } else {
            EXPECT_LT(echo, 1e-6);
        }
        ClapEvents none;
        render(1, none, c.tempo);
    }
}

}  // namespace
