// Window tests of Quorle's own editor in the in-repo CLAP host: the built plug-in, activated and
// processing, with its editor open in this platform's parent window (gui_test_fixture.hpp) and
// painted. A fixture that prepares the plug-in or the environment before the editor opens
// constructs this one with `open_at_setup` false and calls open_editor() itself. pump_until
// runs audio blocks and the editor's loop together, as a host does (the
// blocks raise the refresh flag that brings the editor its ticks; on Windows the loop also
// dispatches the window messages). Skipped without xdotool, which the tests drive the pointer
// with on Linux.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hosts/clap_host.hpp"
#include "hosts/gui_test_fixture.hpp"
#include "quorle_test_paths.hpp"

namespace quorle::test {

class ClapEditorTest : public PlatformGuiTest {
protected:
    static constexpr int kEditorTimeoutMs = kOutcomeDeadlineMs;

    explicit ClapEditorTest(bool open_at_setup = true) : open_at_setup_(open_at_setup) {}

    void SetUp() override {
        PlatformGuiTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (!xdotool_installed()) GTEST_SKIP() << "the editor tests drive the pointer with xdotool";
        std::string error;
        library_ = ClapLibrary::open(QUORLE_CLAP_PATH, &error);
        ASSERT_NE(library_, nullptr) << error;
        plugin_ = ClapInstance::create(*library_);
        ASSERT_NE(plugin_, nullptr);
        ASSERT_TRUE(plugin_->activate(48000.0, 1, 512));
        ASSERT_TRUE(plugin_->start_processing());
        if (open_at_setup_) open_editor();
    }
    // Opens the editor in the parent window and waits for its first frame.
    void open_editor() {
        std::string error;
        ASSERT_TRUE(plugin_->gui_open(parent().id(), 1.0, &error)) << error;
        ASSERT_TRUE(pump_until([&] { return editor_painted(parent()); })) << "the editor paints";
    }
    void TearDown() override {
        if (plugin_) {
            if (plugin_->gui_is_open()) plugin_->gui_close();
            plugin_->stop_processing();
        }
        plugin_.reset();
        library_.reset();
        PlatformGuiTest::TearDown();
    }

    // Runs audio blocks and the editor's loop until `done` holds or the time is up; `peak_`
    // holds the last block's peak on the left channel, `ended_edits_` the parameters whose edits
    // the blocks ended, in order.
    bool pump_until(const std::function<bool()>& done, int ms = kEditorTimeoutMs) {
        return PlatformGuiTest::pump_until(
            [&] {
                const ClapBlock block = plugin_->process(256);
                peak_ = 0;
                if (!block.out.empty())
                    for (float v : block.out[0]) peak_ = std::max(peak_, std::abs(v));
                for (const ClapAnyEvent& e : block.out_events)
                    if (e.header.type == abi::kClapEventParamGestureEnd) ended_edits_.push_back(e.gesture.param_id);
                if (plugin_->gui_is_open()) plugin_->run_loop().run_for(10);
            },
            done, ms);
    }
    bool edit_ended(abi::clap_id param) const {
        return std::find(ended_edits_.begin(), ended_edits_.end(), param) != ended_edits_.end();
    }
    void pump_for(int ms) {
        pump_until([] { return false; }, ms);
    }
    std::optional<std::uint32_t> child_pixel(int x, int y) {
        const auto kids = parent().children();
        if (kids.size() != 1) return std::nullopt;
        return parent().pixel(kids[0], x, y);
    }
    std::optional<abi::clap_id> param_id(const std::string& name) {
        for (const ClapParamInfo& p : plugin_->params())
            if (p.name == name) return p.id;
        return std::nullopt;
    }

    std::unique_ptr<ClapLibrary> library_;
    std::unique_ptr<ClapInstance> plugin_;
    float peak_ = 0;
    std::vector<abi::clap_id> ended_edits_;

private:
    bool open_at_setup_;
};

}  // namespace quorle::test
