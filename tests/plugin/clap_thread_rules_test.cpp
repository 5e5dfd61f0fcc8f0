// CLAP's thread and state rules for the host callbacks Quorle makes. The test host records
// every callback with its thread and the plug-in's state; the CLAP fixture fails a test whose
// callbacks broke a rule, and the environment below catches the tests that use the host
// without that fixture (the editor's window tests).
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "bridge/core/param_map.hpp"
#include "hosts/clap_fixture.hpp"

namespace quorle::test {
namespace {

using namespace quorle::clap;
using bridge::core::param_hash;

class ClapRulesEnvironment : public ::testing::Environment {
public:
    void TearDown() override {
        for (const auto& broken : take_clap_rule_violations()) ADD_FAILURE() << broken;
    }
};

[[maybe_unused]] const auto* const kRulesEnvironment = ::testing::AddGlobalTestEnvironment(new ClapRulesEnvironment);

class ClapThreadRulesTest : public ClapLibraryTest {};

bool called(const std::vector<ClapHostCall>& calls, const std::string& name) {
    return std::any_of(calls.begin(), calls.end(), [&](const ClapHostCall& c) { return c.name == name; });
}

// A whole session, with a latency change on the way: every callback is recorded, and the
// latency notice comes from inside activate on the main thread.
TEST_F(ClapThreadRulesTest, ASessionKeepsTheRules) {
    auto plugin = ClapInstance::create(lib());
    ASSERT_NE(plugin, nullptr);
    ASSERT_TRUE(plugin->activate(48000.0, 1, 512));
    ASSERT_TRUE(plugin->start_processing());
    plugin->process(512, ClapEvents().param_value(0, param_hash("fx_dist_on"), 1.0).note_on(0, 60, 0.8));
    plugin->process(512, ClapEvents().note_off(10, 60));
    plugin->run_main_thread_callbacks();
    plugin->stop_processing();
    plugin->deactivate();
    ASSERT_TRUE(plugin->activate(44100.0, 1, 512));
    ASSERT_TRUE(plugin->load_state(*plugin->save_state()));
    plugin->deactivate();

    const auto calls = plugin->record().calls();
    EXPECT_TRUE(called(calls, "get_extension"));
    EXPECT_TRUE(called(calls, "request_callback"));
    EXPECT_TRUE(called(calls, "request_restart"));
    const auto notice =
        std::find_if(calls.begin(), calls.end(), [](const ClapHostCall& c) { return c.name == "latency.changed"; });
    ASSERT_NE(notice, calls.end());
    EXPECT_TRUE(notice->main_thread);
    EXPECT_FALSE(notice->audio_thread);
    EXPECT_EQ(notice->phase, ClapPhase::Activating);
    // The request for a main-thread callback came from the audio thread, as it may.
    const auto request =
        std::find_if(calls.begin(), calls.end(), [](const ClapHostCall& c) { return c.name == "request_callback"; });
    ASSERT_NE(request, calls.end());
    EXPECT_TRUE(request->audio_thread);
}

// The recorder itself: a callback made against the rules is caught, with the rule it broke.
TEST_F(ClapThreadRulesTest, ABrokenRuleIsCaught) {
    auto plugin = ClapInstance::create(lib());
    ASSERT_NE(plugin, nullptr);
    const auto* host = plugin->host();
    const auto* latency = static_cast<const clap_host_latency*>(host->get_extension(host, kClapExtLatency));
    const auto* params = static_cast<const clap_host_params*>(host->get_extension(host, kClapExtParams));
    ASSERT_TRUE(latency && params);
    latency->changed(host);                                                   // inactive, not being activated
    std::thread([&] { params->clear(host, 0, kClapParamClearAll); }).join();  // off the main thread
    params->request_flush(host);                                              // main thread: fine
    host->request_callback(host);                                             // any thread: fine
    const auto broken = take_clap_rule_violations();
    ASSERT_EQ(broken.size(), 2u);
    EXPECT_NE(broken[0].find("latency.changed breaks [main-thread & being-activated]"), std::string::npos) << broken[0];
    EXPECT_NE(broken[1].find("params.clear breaks [main-thread]"), std::string::npos) << broken[1];
}

TEST(ClapThreadRules, TheRulesOfEachCallback) {
    struct Case {
        const char* name;
        bool main_thread;
        bool audio_thread;
        ClapPhase phase;
        std::uint32_t flags;
        bool allowed;
    } cases[] = {
        {"latency.changed", true, false, ClapPhase::Activating, 0, true},
        {"latency.changed", true, false, ClapPhase::Active, 0, false},
        {"latency.changed", true, false, ClapPhase::Deactivating, 0, false},
        {"latency.changed", true, false, ClapPhase::Inactive, 0, false},
        {"latency.changed", false, false, ClapPhase::Activating, 0, false},
        {"request_restart", false, true, ClapPhase::Active, 0, true},
        {"request_process", false, false, ClapPhase::Active, 0, true},
        {"request_callback", false, true, ClapPhase::Active, 0, true},
        {"params.request_flush", false, false, ClapPhase::Active, 0, true},
        {"params.request_flush", true, true, ClapPhase::Active, 0, false},
        {"params.rescan", true, false, ClapPhase::Active, kClapParamRescanValues, true},
        {"params.rescan", true, false, ClapPhase::Active, kClapParamRescanAll, false},
        {"params.rescan", true, false, ClapPhase::Inactive, kClapParamRescanAll, true},
        {"params.rescan", false, false, ClapPhase::Inactive, kClapParamRescanValues, false},
        {"params.clear", true, true, ClapPhase::Active, 0, false},
        {"state.mark_dirty", true, false, ClapPhase::Active, 0, true},
        {"state.mark_dirty", false, false, ClapPhase::Active, 0, false},
        {"timer_support.register_timer", false, false, ClapPhase::Inactive, 0, false},
        {"posix_fd_support.unregister_fd", true, false, ClapPhase::Inactive, 0, true},
        {"gui.request_resize", false, false, ClapPhase::Active, 0, true},
        {"log.log", false, true, ClapPhase::Active, 0, true},
        {"get_extension", true, false, ClapPhase::Creating, 0, false},
        {"get_extension", true, false, ClapPhase::Initializing, 0, true},
    };
    for (const auto& c : cases) {
        ClapHostCall call;
        call.name = c.name;
        call.main_thread = c.main_thread;
        call.audio_thread = c.audio_thread;
        call.phase = c.phase;
        call.flags = c.flags;
        EXPECT_EQ(!clap_rule_broken(call).has_value(), c.allowed)
            << c.name << " main " << c.main_thread << " audio " << c.audio_thread << " phase "
            << static_cast<int>(c.phase);
    }
}

}  // namespace
}  // namespace quorle::test
