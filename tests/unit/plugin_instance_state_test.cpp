// PluginInstance's saved state and the audio thread: a block never waits for a save, a load or
// a value the host sets while a loaded state waits, and a state loaded while blocks run is
// stored whole at the start of a block, exactly as if it had been loaded between two blocks.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bridge/core/block_runner.hpp"
#include "bridge/core/plugin_instance.hpp"
#include "hosts/outcome_deadline.hpp"

namespace {

using namespace bridge::core;
using namespace bridge::params;

constexpr std::uint32_t kInstanceStateBlock = 64;

// Holds up the thread that armed it, at the points where the main thread works inside a save
// or a load, until the audio thread has finished a few more blocks (or the deadline passed:
// then the audio thread was waiting for it).
struct InstanceStateGate {
    std::atomic<long> blocks_done{0};
    std::atomic<bool> armed{false};
    std::thread::id holder;
    std::atomic<int> holds{0};
    std::atomic<bool> deadline_passed{false};

    void arm() {
        holder = std::this_thread::get_id();
        holds = 0;
        deadline_passed = false;
        armed = true;
    }
    void hold_here() {
        if (!armed.load() || std::this_thread::get_id() != holder) return;
        ++holds;
        const long until = blocks_done.load() + 3;
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(quorle::test::kOutcomeDeadlineMs);
        while (blocks_done.load() < until) {
            if (std::chrono::steady_clock::now() > deadline) {
                deadline_passed = true;
                return;
            }
            std::this_thread::yield();
        }
    }
};

// A switch whose smoother reset and value changes on the armed thread are held up by the gate.
class InstanceStateHeldSwitch final : public IntParam {
public:
    explicit InstanceStateHeldSwitch(InstanceStateGate& gate) : IntParam("Held", 0, IntRange{0, 4}), gate_(gate) {}
    void reset_smoother() noexcept override { gate_.hold_here(); }
    bool set_normalized(float normalized) noexcept override {
        const bool set = IntParam::set_normalized(normalized);
        gate_.hold_here();
        return set;
    }

private:
    InstanceStateGate& gate_;
};

// A smoothed level (the output), a plain float and the held switch; saving and loading the
// persisted fields are held up by the gate too.
class InstanceStateParams final : public ParamSet {
public:
    explicit InstanceStateParams(InstanceStateGate& gate)
        : level("Level", 0.25f, FloatRange::linear(0.0f, 1.0f), smoothed()),
          other("Other", 2.0f, FloatRange::linear(0.0f, 10.0f)),
          held(gate),
          gate_(gate) {}
    ParamList list_parameters() override { return {entry(level, "level"), entry(other, "other"), entry(held, "held")}; }
    FieldMap save_fields() const override {
        gate_.hold_here();
        return {};
    }
    void load_fields(const FieldMap&) override { gate_.hold_here(); }

    FloatParam level;
    FloatParam other;
    InstanceStateHeldSwitch held;

private:
    static FloatParamOptions smoothed() {
        FloatParamOptions options;
        options.smoothing = SmoothingStyle::Linear;
        options.smoothing_ms = 20.0f;
        return options;
    }

    InstanceStateGate& gate_;
};

// Writes the smoothed level on every sample.
class InstanceStatePlugin final : public Plugin {
public:
    explicit InstanceStatePlugin(InstanceStateGate& gate) : params_(gate) {}
    ParamSet& param_set() noexcept override { return params_; }
    bool initialize(float) override { return true; }
    void reset() override {}
    ProcessStatus process(AudioOutput& output, EventQueue&, ProcessContext&) noexcept override {
        for (std::uint32_t i = 0; i < output.frames; ++i) output.channels[0][i] = params_.level.smoothed_next();
        return ProcessStatus::Normal;
    }
    InstanceStateParams& params() { return params_; }

private:
    InstanceStateParams params_;
};

struct InstanceStateHost final : HostNotifier {
    void request_main_thread_callback() noexcept override {}
    void latency_changed() override {}
    void param_gesture_begin(std::uint32_t) override {}
    void param_value_changed(std::uint32_t, float) override {}
    void param_gesture_end(std::uint32_t) override {}
};

// One instance with its plug-in, activated.
struct InstanceStateRig {
    InstanceStateGate gate;
    InstanceStateHost host;
    InstanceStatePlugin* plugin = nullptr;
    std::unique_ptr<PluginInstance> instance;

    InstanceStateRig() {
        auto p = std::make_unique<InstanceStatePlugin>(gate);
        plugin = p.get();
        instance = std::make_unique<PluginInstance>(std::move(p), host, "1");
        EXPECT_TRUE(instance->activate(48000.0));
    }
    // One host block through the block runner, as a front-end runs it.
    std::vector<float> block() {
        std::vector<float> out(kInstanceStateBlock);
        float* channels[1] = {out.data()};
        AudioOutput output{channels, 1, kInstanceStateBlock};
        EventQueue queue;
        BlockRunner runner(*instance, queue, output, std::nullopt);
        runner.finish();
        gate.blocks_done.fetch_add(1);
        return out;
    }
    std::uint32_t hash(const char* id) const { return param_hash(id); }
};

// The state another instance saves with the level at 0.75, the other value at 7 and the switch at 3.
std::string instance_state_loaded_text() {
    InstanceStateRig source;
    source.plugin->params().level.set_plain(0.75f);
    source.plugin->params().other.set_plain(7.0f);
    source.plugin->params().held.set_plain(3);
    return source.instance->save_state();
}

}  // namespace

// The main thread is held up inside each step of a save or a load, and inside a value set
// while a loaded state waits for a block (where it holds the state), until the audio thread has
// finished three more blocks: none of them may wait for it. (The steps: the values being
// stored and the smoothers reset, the persisted fields read or handed over, the value written.)
TEST(PluginInstanceState, NoBlockWaitsWhileTheMainThreadIsInsideASaveOrALoad) {
    const std::string loaded = instance_state_loaded_text();
    struct Case {
        const char* name;
        bool post_first;  // a loaded state waits for a block while the step runs
        void (*step)(InstanceStateRig&, const std::string&);
    } cases[] = {
        {"load", false, [](InstanceStateRig& r, const std::string& s) { EXPECT_TRUE(r.instance->load_state(s)); }},
        {"save", false, [](InstanceStateRig& r, const std::string&) { (void)r.instance->save_state(); }},
        {"value set while a state waits", true,
         [](InstanceStateRig& r, const std::string&) { r.instance->set_param_normalized(r.hash("held"), 0.5); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InstanceStateRig rig;
        if (c.post_first) {
            ASSERT_TRUE(rig.instance->load_state(loaded));
        }
        rig.gate.arm();
        std::atomic<bool> done{false};
        std::thread audio([&] {
            // With a state waiting, the blocks start once the step holds it, so that they meet it held.
            while (c.post_first && rig.gate.holds.load() == 0) std::this_thread::yield();
            while (!done.load()) (void)rig.block();
        });
        c.step(rig, loaded);
        rig.gate.armed = false;
        done = true;
        audio.join();
        EXPECT_GT(rig.gate.holds.load(), 0) << "the step was never held up";
        EXPECT_FALSE(rig.gate.deadline_passed.load()) << "a block waited for the main thread";
        if (c.post_first) {
            // The state was stored after the hold, around the value set meanwhile.
            (void)rig.block();
            EXPECT_EQ(rig.plugin->params().level.value(), 0.75f);
            EXPECT_EQ(rig.plugin->params().held.value(), 2);
        }
    }
}

// Blocks run on the audio thread while the main thread loads a state that moves the smoothed
// level. The state is stored at the start of one block, whole, and the level jumps there (its
// smoother reset): the output is bit for bit that of an instance which loaded the same state
// between the same two blocks.
TEST(PluginInstanceState, AStateLoadedWhileBlocksRunTakesEffectWholeAtABlockStart) {
    constexpr int kBlocksAfter = 50;
    const std::string loaded = instance_state_loaded_text();
    InstanceStateRig busy;
    std::vector<std::vector<float>> out;
    out.reserve(1 << 16);
    std::atomic<bool> done{false};
    std::atomic<int> rendered{0};
    // Blocks until the main thread is done, and a few more.
    std::thread audio([&] {
        int stop_at = std::numeric_limits<int>::max();
        for (int b = 0; b < stop_at && b < (1 << 16); ++b) {
            out.push_back(busy.block());
            rendered = b + 1;
            if (done.load() && stop_at == std::numeric_limits<int>::max()) stop_at = b + kBlocksAfter;
        }
    });
    while (rendered.load() < kBlocksAfter) std::this_thread::yield();
    EXPECT_TRUE(busy.instance->load_state(loaded));
    done = true;
    audio.join();

    std::size_t first_changed = 0;
    while (first_changed < out.size() && out[first_changed][0] == 0.25f) ++first_changed;
    ASSERT_LT(first_changed, out.size()) << "the state was never stored";
    InstanceStateRig between;
    for (std::size_t b = 0; b < out.size(); ++b) {
        if (b == first_changed) {
            ASSERT_TRUE(between.instance->load_state(loaded));
        }
        const auto expected = between.block();
        ASSERT_EQ(std::memcmp(expected.data(), out[b].data(), sizeof(float) * expected.size()), 0) << "block " << b;
    }
    EXPECT_EQ(out[first_changed][0], 0.75f);
    EXPECT_EQ(busy.plugin->params().other.value(), 7.0f);
}

// Until a block stores it, a state loaded while active is what the host reads back and saves;
// a value the host sets meanwhile is kept when the state is stored; and deactivating stores a
// state no block took.
TEST(PluginInstanceState, AStateWaitingForABlockIsWhatTheHostSees) {
    const std::string loaded = instance_state_loaded_text();
    InstanceStateRig rig;
    auto& params = rig.plugin->params();
    ASSERT_TRUE(rig.instance->load_state(loaded));
    EXPECT_EQ(params.level.value(), 0.25f) << "stored before a block";
    EXPECT_EQ(rig.instance->param_normalized(rig.hash("level")), std::optional<double>(0.75f));
    EXPECT_EQ(rig.instance->param_normalized(rig.hash("held")), std::optional<double>(0.75f));
    EXPECT_EQ(rig.instance->save_state(), loaded);

    ASSERT_TRUE(rig.instance->set_param_normalized(rig.hash("held"), 0.25));
    EXPECT_EQ(rig.instance->param_normalized(rig.hash("held")), std::optional<double>(0.25));
    const auto first = rig.block();
    EXPECT_EQ(first[0], 0.75f);
    EXPECT_EQ(params.other.value(), 7.0f);
    EXPECT_EQ(params.held.value(), 1) << "the value set after the load was overwritten";

    ASSERT_TRUE(rig.instance->load_state(instance_state_loaded_text()));
    rig.instance->deactivate();
    EXPECT_EQ(params.held.value(), 3);
    EXPECT_EQ(rig.instance->save_state(), loaded);
}
