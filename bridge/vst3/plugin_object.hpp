// The VST3 face of one plug-in instance: a single reference-counted object that is component,
// audio processor and edit controller at once (getControllerClassId answers kNotImplemented,
// so hosts query the controller from the component), plus unit info and MIDI mapping.
//
// Sections: COM plumbing; component (buses, activation, state); audio processor; edit
// controller (parameters, texts); unit info; MIDI mapping; host notifications.
//
// Threads: process runs on the audio thread; setProcessing may too; everything else on the
// host's main thread. The latency notice leaves the audio thread through HostCallbackWorker.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "bridge/core/block_runner.hpp"
#include "bridge/core/events.hpp"
#include "bridge/core/plugin_instance.hpp"
#include "bridge/vst3/host_callback_worker.hpp"
#include "bridge/vst3/midi_proxies.hpp"
#include "bridge/vst3/units.hpp"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstunits.h"

namespace bridge::vst3 {

using namespace Steinberg;

// IComponent and IEditController both declare setState/getState with the same signature but
// mean different things; these facets give each its own name so one object can answer both.
class ComponentFacet : public Vst::IComponent {
public:
    tresult PLUGIN_API setState(IBStream* state) final { return set_component_state(state); }
    tresult PLUGIN_API getState(IBStream* state) final { return get_component_state(state); }

protected:
    virtual tresult set_component_state(IBStream* state) = 0;
    virtual tresult get_component_state(IBStream* state) = 0;
};

class ControllerFacet : public Vst::IEditController {
public:
    tresult PLUGIN_API setState(IBStream* state) final { return set_controller_state(state); }
    tresult PLUGIN_API getState(IBStream* state) final { return get_controller_state(state); }

protected:
    virtual tresult set_controller_state(IBStream* state) = 0;
    virtual tresult get_controller_state(IBStream* state) = 0;
};

class PluginObject final : public ComponentFacet,
                           public Vst::IAudioProcessor,
                           public Vst::IProcessContextRequirements,
                           public ControllerFacet,
                           public Vst::IMidiMapping,
                           public Vst::IUnitInfo {
public:
    PluginObject();
    PluginObject(const PluginObject&) = delete;
    PluginObject& operator=(const PluginObject&) = delete;

    // ---- FUnknown ----
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
    uint32 PLUGIN_API addRef() override;
    uint32 PLUGIN_API release() override;

    // ---- IPluginBase (shared by component and controller; counted, so a host that
    // initializes both faces of the one object gets one set-up and one tear-down) ----
    tresult PLUGIN_API initialize(FUnknown* context) override;
    tresult PLUGIN_API terminate() override;

    // ---- IComponent ----
    tresult PLUGIN_API getControllerClassId(TUID class_id) override;
    tresult PLUGIN_API setIoMode(Vst::IoMode mode) override;
    int32 PLUGIN_API getBusCount(Vst::MediaType type, Vst::BusDirection dir) override;
    tresult PLUGIN_API getBusInfo(Vst::MediaType type, Vst::BusDirection dir, int32 index, Vst::BusInfo& bus) override;
    tresult PLUGIN_API getRoutingInfo(Vst::RoutingInfo& in_info, Vst::RoutingInfo& out_info) override;
    tresult PLUGIN_API activateBus(Vst::MediaType type, Vst::BusDirection dir, int32 index, TBool state) override;
    tresult PLUGIN_API setActive(TBool state) override;

    // ---- IAudioProcessor ----
    tresult PLUGIN_API setBusArrangements(Vst::SpeakerArrangement* inputs, int32 num_ins,
                                          Vst::SpeakerArrangement* outputs, int32 num_outs) override;
    tresult PLUGIN_API getBusArrangement(Vst::BusDirection dir, int32 index, Vst::SpeakerArrangement& arr) override;
    tresult PLUGIN_API canProcessSampleSize(int32 symbolic_sample_size) override;
    uint32 PLUGIN_API getLatencySamples() override;
    tresult PLUGIN_API setupProcessing(Vst::ProcessSetup& setup) override;
    tresult PLUGIN_API setProcessing(TBool state) override;
    tresult PLUGIN_API process(Vst::ProcessData& data) override;
    uint32 PLUGIN_API getTailSamples() override;

    // ---- IProcessContextRequirements ----
    uint32 PLUGIN_API getProcessContextRequirements() override;

    // ---- IEditController ----
    tresult PLUGIN_API setComponentState(IBStream* state) override;
    int32 PLUGIN_API getParameterCount() override;
    tresult PLUGIN_API getParameterInfo(int32 index, Vst::ParameterInfo& info) override;
    tresult PLUGIN_API getParamStringByValue(Vst::ParamID id, Vst::ParamValue value, Vst::String128 string) override;
    tresult PLUGIN_API getParamValueByString(Vst::ParamID id, Vst::TChar* string, Vst::ParamValue& value) override;
    Vst::ParamValue PLUGIN_API normalizedParamToPlain(Vst::ParamID id, Vst::ParamValue value) override;
    Vst::ParamValue PLUGIN_API plainParamToNormalized(Vst::ParamID id, Vst::ParamValue plain) override;
    Vst::ParamValue PLUGIN_API getParamNormalized(Vst::ParamID id) override;
    tresult PLUGIN_API setParamNormalized(Vst::ParamID id, Vst::ParamValue value) override;
    tresult PLUGIN_API setComponentHandler(Vst::IComponentHandler* handler) override;
    IPlugView* PLUGIN_API createView(FIDString name) override;

    // ---- IMidiMapping ----
    tresult PLUGIN_API getMidiControllerAssignment(int32 bus_index, int16 channel, Vst::CtrlNumber controller,
                                                   Vst::ParamID& id) override;

    // ---- IUnitInfo ----
    int32 PLUGIN_API getUnitCount() override;
    tresult PLUGIN_API getUnitInfo(int32 unit_index, Vst::UnitInfo& info) override;
    int32 PLUGIN_API getProgramListCount() override;
    tresult PLUGIN_API getProgramListInfo(int32 list_index, Vst::ProgramListInfo& info) override;
    tresult PLUGIN_API getProgramName(Vst::ProgramListID list_id, int32 program_index, Vst::String128 name) override;
    tresult PLUGIN_API getProgramInfo(Vst::ProgramListID list_id, int32 program_index, Vst::CString attribute_id,
                                      Vst::String128 attribute_value) override;
    tresult PLUGIN_API hasProgramPitchNames(Vst::ProgramListID list_id, int32 program_index) override;
    tresult PLUGIN_API getProgramPitchName(Vst::ProgramListID list_id, int32 program_index, int16 midi_pitch,
                                           Vst::String128 name) override;
    Vst::UnitID PLUGIN_API getSelectedUnit() override;
    tresult PLUGIN_API selectUnit(Vst::UnitID unit_id) override;
    tresult PLUGIN_API getUnitByBus(Vst::MediaType type, Vst::BusDirection dir, int32 bus_index, int32 channel,
                                    Vst::UnitID& unit_id) override;
    tresult PLUGIN_API setUnitProgramData(int32 list_or_unit_id, int32 program_index, IBStream* data) override;

private:
    ~PluginObject();

    tresult set_component_state(IBStream* state) override;
    tresult get_component_state(IBStream* state) override;
    tresult set_controller_state(IBStream* state) override;
    tresult get_controller_state(IBStream* state) override;

    // What the instance asks of the host, forwarded to the component handler.
    class Notifier final : public bridge::core::HostNotifier {
    public:
        explicit Notifier(PluginObject& owner) : owner_(owner) {}
        void request_main_thread_callback() noexcept override;
        void latency_changed() override;
        void param_gesture_begin(std::uint32_t hash) override;
        void param_value_changed(std::uint32_t hash, float normalized) override;
        void param_gesture_end(std::uint32_t hash) override;

    private:
        PluginObject& owner_;
    };

    // The handler with a reference held for the caller, or null.
    Vst::IComponentHandler* acquire_handler();
    void tear_down() noexcept;
    // Index into the host list (parameters, then proxies) of a parameter id, or -1.
    std::ptrdiff_t param_index(Vst::ParamID id) const noexcept;
    const bridge::params::Param* param_of(Vst::ParamID id) const noexcept;
    // The next change point of one of the host's parameter queues in this block: a MIDI
    // proxy's (each point one MIDI message) or an ordinary parameter's.
    struct ChangeCursor {
        Vst::IParamValueQueue* queue = nullptr;
        Vst::ParamID id = 0;
        std::size_t proxy = kNoProxy;
        int32 point = 0;
        int32 points = 0;
        std::uint32_t timing = 0;
        double value = 0.0;
        int32 order = 0;  // the queue's place in the host's list, which orders equal times
    };
    static constexpr std::size_t kNoProxy = SIZE_MAX;

    // Gathers a cursor for every queue with a usable point (`runner` may be null when the block
    // plays nothing).
    void collect_parameter_changes(Vst::IParameterChanges& changes, int32 frames,
                                   bridge::core::BlockRunner* runner) noexcept;
    // One change point: a proxy's becomes a MIDI event; an ordinary parameter's is staged, after
    // the block is rendered up to the point when `at_its_sample`.
    void apply_change(const ChangeCursor& cursor, bridge::core::BlockRunner* runner, bool at_its_sample) noexcept;
    // The note event at `index` of the list, if it is one the plug-in takes.
    static std::optional<bridge::core::Event> note_event(Vst::IEventList& list, int32 index, int32 frames) noexcept;
    // Feeds every parameter change point and note event to `runner` in time order; at equal
    // times parameter changes go before notes, in the order the host listed their queues.
    void feed_events(Vst::IEventList* list, int32 frames, bridge::core::BlockRunner& runner) noexcept;

    std::atomic<uint32> refs_{1};
    int init_count_ = 0;  // main thread

    Notifier notifier_{*this};
    // Set up in initialize, dropped in the last terminate (main thread).
    std::unique_ptr<bridge::core::PluginInstance> instance_;
    std::unique_ptr<MidiProxies> proxies_;
    UnitTree units_;
    std::unique_ptr<HostCallbackWorker> worker_;

    std::mutex handler_lock_;
    Vst::IComponentHandler* handler_ = nullptr;  // guarded by handler_lock_

    double sample_rate_ = 44100.0;  // main thread
    Vst::UnitID selected_unit_ = Vst::kRootUnitId;
    // Audio thread only: sized once, so process never allocates.
    bridge::core::EventQueue events_;
    // Audio thread only: a min-heap by (timing, order), its room reserved in initialize for one
    // queue per parameter and proxy, so process never allocates.
    std::vector<ChangeCursor> cursors_;
};

}  // namespace bridge::vst3
