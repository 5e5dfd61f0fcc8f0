// PluginInstance's saved state and the audio thread: the plug-in lock is held only to copy the
// values or to store them, so no block waits while a state is formatted or parsed.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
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
        for (int i = 0; i < count; ++i)
            params_.push_back(std::make_unique<FloatParam>("P", 0.25f, FloatRange::linear(0.0f, 1.0f)));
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

// Writes the first parameter's value as its output.
class TinyPlugin final : public Plugin {
public:
    explicit TinyPlugin(int params) : set_(params) {}
    ParamSet& param_set() noexcept override { return set_; }
    bool initialize(float) override { return true; }
    void reset() override {}
    ProcessStatus process(AudioOutput& output, EventQueue&, ProcessContext&) noexcept override {
        for (std::uint32_t i = 0; i < output.frames; ++i) output.channels[0][i] = set_.first().value();
        return ProcessStatus::Normal;
    }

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

// The state of twelve thousand parameters takes a tenth of a second or more to format, and a
// padded one as long to parse, while a block of this plug-in takes microseconds. With the lock
// held through either, most saves and loads would hold up one block for about as long as they
// take. A loaded machine may hold up a block too, now and then, though rarely for that long;
// the check allows one such block.
TEST(PluginInstanceState, NoBlockWaitsForAStateToBeFormattedOrParsed) {
    using Clock = std::chrono::steady_clock;
    constexpr int kParams = 12000;
    constexpr int kRounds = 4;
    NullHost host;
    PluginInstance instance(std::make_unique<TinyPlugin>(kParams), host, "1");
    ASSERT_TRUE(instance.activate(48000.0));
    const std::string saved = instance.save_state();
    std::string padded = saved.substr(0, saved.size() - 1) + ",\"padding\":[";
    while (padded.size() < 3'000'000) padded += "0.5,";
    padded += "0]}";
    auto seconds = [](auto&& work) {
        const auto t0 = Clock::now();
        work();
        return std::chrono::duration<double>(Clock::now() - t0).count();
    };
    // Half the quickest save or load, measured while nothing else runs.
    double quickest = 1e9;
    for (int i = 0; i < 2; ++i) {
        quickest = std::min(quickest, seconds([&] { (void)instance.save_state(); }));
        quickest = std::min(quickest, seconds([&] { (void)instance.load_state(padded); }));
    }
    const double long_block = quickest / 2;

    std::atomic<bool> done{false};
    std::atomic<bool> wrong_output{false};
    std::atomic<int> long_blocks{0};
    std::thread audio([&] {
        EventQueue queue;
        float samples[64] = {};
        float* channels[1] = {samples};
        AudioOutput out{channels, 1, 64};
        while (!done.load()) {
            if (seconds([&] { instance.process(out, queue, std::nullopt); }) >= long_block) ++long_blocks;
            if (samples[0] != 0.25f) wrong_output = true;
        }
    });
    for (int r = 0; r < kRounds; ++r) {
        EXPECT_EQ(instance.save_state(), saved);
        EXPECT_TRUE(instance.load_state(padded));
    }
    done = true;
    audio.join();
    std::printf("quickest save or load %.2f ms; blocks of %.2f ms or more: %d\n", quickest * 1e3, long_block * 1e3,
                long_blocks.load());
    EXPECT_LE(long_blocks.load(), 1) << "blocks waited for the formatting or the parsing";
    EXPECT_FALSE(wrong_output.load()) << "a block saw a value other than the saved one";
}
