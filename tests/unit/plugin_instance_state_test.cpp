// PluginInstance's saved state and the audio thread: the plug-in lock is held only to copy the
// values or to store them, so blocks keep running while a state is formatted or parsed.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bridge/core/plugin_instance.hpp"

namespace {

using namespace bridge::core;
using namespace bridge::params;

// A parameter tree large enough that formatting its state takes many blocks' time.
class ManyParams final : public ParamSet {
public:
    explicit ManyParams(int count) {
        for (int i = 0; i < count; ++i) params_.push_back(std::make_unique<FloatParam>("P", 0.25f, FloatRange::linear(0.0f, 1.0f)));
    }
    ParamList list_parameters() override {
        ParamList out;
        for (std::size_t i = 0; i < params_.size(); ++i) out.push_back(entry(*params_[i], "p" + std::to_string(i)));
        return out;
    }
    FieldMap save_fields() const override { return {}; }
    void load_fields(const FieldMap&) override {}
    FloatParam& first() { return *params_.front(); }

private:
    std::vector<std::unique_ptr<FloatParam>> params_;
};

// Counts the blocks that run while the test says a save or load is under way, and writes the
// first parameter's value as its output.
class CountingPlugin final : public Plugin {
public:
    explicit CountingPlugin(int params) : set_(params) {}
    ParamSet& param_set() noexcept override { return set_; }
    bool initialize(float) override { return true; }
    void reset() override {}
    ProcessStatus process(AudioOutput& output, EventQueue&, ProcessContext&) noexcept override {
        for (std::uint32_t i = 0; i < output.frames; ++i) output.channels[0][i] = set_.first().value();
        if (busy.load()) blocks_while_busy.fetch_add(1);
        return ProcessStatus::Normal;
    }
    std::atomic<bool> busy{false};
    std::atomic<int> blocks_while_busy{0};

private:
    ManyParams set_;
};

struct NullHost final : HostNotifier {
    void request_main_thread_callback() noexcept override {}
    void latency_changed() override {}
    void param_gesture_begin(std::uint32_t) override {}
    void param_value_changed(std::uint32_t, float) override {}
    void param_gesture_end(std::uint32_t) override {}
};

}  // namespace

// The state of a few thousand parameters takes milliseconds to format (tens of blocks) and a
// padded one as long to parse; with the lock held through either, no block could run meanwhile.
// Every round gives the audio thread many blocks' time, so a loaded machine still lets it run
// during most of them; the check asks for more than one block per round on average.
TEST(PluginInstanceState, BlocksRunWhileAStateIsFormattedOrParsed) {
    constexpr int kParams = 4000;
    constexpr int kRounds = 6;
    NullHost host;
    auto owned = std::make_unique<CountingPlugin>(kParams);
    CountingPlugin& plugin = *owned;
    PluginInstance instance(std::move(owned), host, "1");
    ASSERT_TRUE(instance.activate(48000.0));
    const std::string saved = instance.save_state();
    std::string padded = saved.substr(0, saved.size() - 1) + ",\"padding\":[";
    while (padded.size() < 1'000'000) padded += "0.5,";
    padded += "0]}";

    std::atomic<bool> done{false};
    std::atomic<bool> wrong_output{false};
    std::thread audio([&] {
        EventQueue queue;
        float samples[64] = {};
        float* channels[1] = {samples};
        AudioOutput out{channels, 1, 64};
        while (!done.load()) {
            instance.process(out, queue, std::nullopt);
            if (samples[0] != 0.25f) wrong_output = true;
        }
    });
    auto count_during = [&](auto&& work) {
        plugin.blocks_while_busy = 0;
        plugin.busy = true;
        work();
        plugin.busy = false;
        return plugin.blocks_while_busy.load();
    };
    int during_saves = 0, during_loads = 0;
    for (int r = 0; r < kRounds; ++r) {
        during_saves += count_during([&] { EXPECT_EQ(instance.save_state(), saved); });
        during_loads += count_during([&] { EXPECT_TRUE(instance.load_state(padded)); });
    }
    done = true;
    audio.join();
    std::printf("blocks during %d saves: %d, during %d loads: %d\n", kRounds, during_saves, kRounds, during_loads);
    EXPECT_GT(during_saves, kRounds) << "blocks waited for the formatting";
    EXPECT_GT(during_loads, kRounds) << "blocks waited for the parsing";
    EXPECT_FALSE(wrong_output.load()) << "a block saw a value other than the saved one";
}
