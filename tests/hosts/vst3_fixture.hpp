// The gtest fixture shared by the VST3 plug-in tests: loads the built bundle once per suite
// and creates initialized instances; also the parameter list the plug-in is expected to show,
// built in-process from the same plug-in core.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "bridge/core/param_map.hpp"
#include "bridge/core/plugin.hpp"
#include "hosts/vst3_host.hpp"
#include "quorle_test_paths.hpp"

namespace quorle::test {

class Vst3Test : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        module_ = Vst3Module::load(QUORLE_VST3_BUNDLE_PATH, &error);
        ASSERT_NE(module_, nullptr) << error;
    }
    static void TearDownTestSuite() { module_.reset(); }

    static Vst3Module& module() { return *module_; }

    // Initialized, with the recording handler installed; not yet active.
    static std::unique_ptr<Vst3Instance> make() {
        auto p = module_->create();
        EXPECT_NE(p, nullptr);
        return p;
    }
    // Set up for 48 kHz, active and processing.
    static std::unique_ptr<Vst3Instance> make_running(Steinberg::int32 max_block = 512) {
        auto p = make();
        if (p) {
            EXPECT_TRUE(p->setup(48000.0, max_block));
            EXPECT_TRUE(p->activate(true));
            EXPECT_TRUE(p->set_processing(true));
        }
        return p;
    }

    // The host list the plug-in core builds, for comparison with what the bundle shows.
    struct Expected {
        std::unique_ptr<bridge::core::Plugin> plugin = bridge::core::create_plugin();
        bridge::core::ParamMap map{plugin->param_set().list_parameters()};
    };

    static inline std::shared_ptr<Vst3Module> module_;
};

}  // namespace quorle::test
