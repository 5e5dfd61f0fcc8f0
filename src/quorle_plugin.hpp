// The plug-in object: one per instance, driven by the host bridge. Owns the parameter tree,
// the MIDI controller state, the note-routing tables and the channels it shares with the
// editor; runs the per-block process loop.
//
// Threads: construct, initialize and reset run on the main thread (CLAP resets on the audio
// thread), process on the audio thread; the bridge never lets them overlap. Process allocates
// nothing and never waits: the editor's note queue is only tried.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "bridge/core/editor_window_state.hpp"
#include "bridge/core/plugin.hpp"
#include "kestrune/src/channels/gui_notify.hpp"
#include "kestrune/src/channels/note_queue.hpp"
#include "kestrune/src/effects/chain/fx_chain.hpp"
#include "kestrune/src/osc_buffer/data_channel.hpp"
#include "kestrune/src/osc_buffer/osc_buffer.hpp"
#include "kestrune/src/synthesis/quorle/organ_engine.hpp"
#include "src/editor_refresh_watch.hpp"
#include "src/fx_frame_builder.hpp"
#include "src/midi_state.hpp"
#include "src/note_router.hpp"
#include "src/params/quorle_params.hpp"

namespace quorle {

inline constexpr float kDefaultSampleRate = 44100.0f;
inline constexpr float kMinSampleRate = 8000.0f;  // the engine's floor
inline constexpr float kDefaultTempoBpm = 120.0f;
inline constexpr std::uint32_t kDistortionLatencySamples = 31;
inline constexpr std::size_t kModSourceCount = 13;
inline constexpr std::size_t kModDestSlots = 64;

inline constexpr float kEditorWidth = 900.0f;  // logical pixels at creation
inline constexpr float kEditorHeight = 580.0f;

class QuorlePlugin final : public bridge::core::Plugin {
public:
    QuorlePlugin();
    ~QuorlePlugin() override;

    bridge::params::ParamSet& param_set() noexcept override { return *param_tree_; }
    // Raises the editor's refresh flag.
    void host_changed_params() noexcept override;
    bool initialize(float sample_rate) override;
    void reset() override;
    bridge::core::ProcessStatus process(bridge::core::AudioOutput& output, bridge::core::EventQueue& events,
                                        bridge::core::ProcessContext& context) noexcept override;
    // Main thread: a new editor holding its own references to the shared handles; none in a
    // build without the GUI layers.
    std::unique_ptr<bridge::core::Editor> create_editor(bridge::core::GuiContext& gui) override;
    bool has_editor() const override;

    // Shared handles (cloned into the editor).
    const std::shared_ptr<params::QuorleParams>& params() const noexcept { return param_tree_; }
    const kestrune::channels::NoteQueueHandle& note_queue() const noexcept { return note_queue_; }
    const kestrune::osc_buffer::OscBufferHandle& osc_buffer() const noexcept { return osc_buffer_; }
    const kestrune::osc_buffer::DataChannelHandle& rotary_display() const noexcept { return rotary_display_; }
    const kestrune::osc_buffer::DataChannelHandle& mod_source_values() const noexcept { return mod_source_values_; }
    const kestrune::osc_buffer::DataChannelHandle& mod_dest_offsets() const noexcept { return mod_dest_offsets_; }
    const kestrune::channels::GuiNotifyHandle& notify() const noexcept { return notify_; }
    const std::shared_ptr<bridge::core::EditorWindowState>& window_state() const noexcept { return window_state_; }

    float sample_rate() const noexcept { return sample_rate_; }
    const MidiState& midi() const noexcept { return midi_; }
    const RoutingConfig& routing() const noexcept { return routing_; }
    const kestrune::synthesis::quorle::OrganEngine& organ() const noexcept { return *organ_; }
    const kestrune::effects::chain::FxChain& fx_chain() const noexcept { return *fx_chain_; }

    // Whether a run takes what stands still at its start once (the default) or steps every
    // value sample by sample; both give the same output. For tests and benchmarks that compare
    // the two; call it between blocks.
    void set_steady_runs(bool on) noexcept { steady_runs_ = on; }

private:
    struct Keys;

    // Split points and channels of the lower manual and the pedal.
    void read_routing() noexcept;
    // Once per block, before any event: the organ snapshot, the routing configuration and the
    // effect switches, order and pre-delay handed to the chain.
    kestrune::synthesis::quorle::OrganControls read_organ_controls() noexcept;
    // Output samples start .. start + n - 1 (n <= kFxBlockMax) with no event inside: the organ
    // and the effect frames, the effect slots over the run, then the output stage. Whatever
    // stands still at the run's start is taken once for the whole run.
    void render_run(kestrune::synthesis::quorle::OrganControls& controls, float tempo, const FxFrameBlock& fx_block,
                    bridge::core::AudioOutput& output, std::uint32_t start, std::uint32_t n) noexcept;
    void apply_action(NoteAction& action, int channel) noexcept;
    void render_block(bridge::core::AudioOutput& output, bridge::core::EventQueue& events,
                      kestrune::synthesis::quorle::OrganControls& controls, float tempo) noexcept;
    // Block end: the editor's channels, and its refresh flag when what they show changed.
    void publish(std::uint32_t frames) noexcept;

    MidiState midi_;
    std::shared_ptr<params::QuorleParams> param_tree_;
    std::shared_ptr<bridge::core::EditorWindowState> window_state_;
    kestrune::channels::GuiNotifyHandle notify_;
    kestrune::channels::NoteQueueHandle note_queue_;
    kestrune::osc_buffer::OscBufferHandle osc_buffer_;
    kestrune::osc_buffer::DataChannelHandle rotary_display_;
    NoteRoutes note_routes_{};
    kestrune::osc_buffer::DataChannelHandle mod_source_values_;
    kestrune::osc_buffer::DataChannelHandle mod_dest_offsets_;

    // Audio-thread state; touched by initialize and reset only while no block runs.
    std::unique_ptr<kestrune::synthesis::quorle::OrganEngine> organ_;
    std::unique_ptr<kestrune::effects::chain::FxChain> fx_chain_;
    // One run's effect frames and samples (render_run).
    std::array<kestrune::effects::FxFrame, kestrune::effects::chain::kFxBlockMax> fx_frames_{};
    std::array<kestrune::effects::StereoSample, kestrune::effects::chain::kFxBlockMax> fx_io_{};
    // How many leading entries of fx_frames_ hold one frame that a run repeated (0: none).
    std::uint32_t frames_repeated_ = 0;
    bool steady_runs_ = true;
    RoutingConfig routing_;
    kestrune::synthesis::quorle::ContactTiming contact_timing_;
    ModulationState modulation_;
    // What the editor was last shown, and the largest |sample| handed to the scope this block.
    EditorRefreshWatch refresh_watch_;
    float scope_peak_ = 0.0f;
    float sample_rate_ = kDefaultSampleRate;
    float swell_ = 1.0f;
    float swell_coeff_ = 0.0f;
};

}  // namespace quorle
