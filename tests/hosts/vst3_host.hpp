// An in-repo VST3 host for tests: loads a bundle the way a DAW does (the bundle's binary,
// ModuleEntry or InitDll, GetPluginFactory), creates instances, drives them block by block with notes and parameter
// changes, and records what the plug-in tells the host.
//
//   auto module = Vst3Module::load(QUORLE_VST3_BUNDLE_PATH, &error);
//   auto plugin = module->create();          // initialized, handler installed
//   plugin->setup(48000, 512); plugin->activate(true); plugin->set_processing(true);
//   Vst3Block block(256);
//   block.note_on(60, 0.8f, 0);
//   block.set_param(id, 1.0, 0);
//   plugin->process(block);                  // block.outputs holds the audio
//
// An instance keeps its module loaded; destroy instances on the thread that created them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "pluginterfaces/vst/ivstunits.h"

namespace quorle::test {

namespace sb = Steinberg;
namespace vst = Steinberg::Vst;

std::string vst3_to_utf8(const sb::char16* text, std::size_t capacity = 128);

// ---- Host-side interfaces ------------------------------------------------------------------

// A growable memory stream. `max_chunk` limits each read and write, as some hosts do.
class Vst3MemoryStream final : public sb::IBStream {
public:
    explicit Vst3MemoryStream(std::string bytes = {}, sb::int32 max_chunk = 0)
        : bytes_(std::move(bytes)), max_chunk_(max_chunk) {}
    const std::string& bytes() const { return bytes_; }

    sb::tresult PLUGIN_API queryInterface(const sb::TUID iid, void** obj) override;
    sb::uint32 PLUGIN_API addRef() override { return 1; }  // owned by the test
    sb::uint32 PLUGIN_API release() override { return 1; }
    sb::tresult PLUGIN_API read(void* buffer, sb::int32 n, sb::int32* done) override;
    sb::tresult PLUGIN_API write(void* buffer, sb::int32 n, sb::int32* done) override;
    sb::tresult PLUGIN_API seek(sb::int64 pos, sb::int32 mode, sb::int64* result) override;
    sb::tresult PLUGIN_API tell(sb::int64* pos) override;

private:
    std::string bytes_;
    std::size_t pos_ = 0;
    sb::int32 max_chunk_ = 0;
};

// What the plug-in told the host through IComponentHandler. Thread-safe: the plug-in may call
// restartComponent from a thread of its own.
class Vst3ComponentHandler final : public vst::IComponentHandler {
public:
    enum class Kind { Begin, Perform, End, Restart };
    struct Call {
        Kind kind;
        vst::ParamID id = 0;
        double value = 0.0;
        sb::int32 flags = 0;
    };

    sb::tresult PLUGIN_API queryInterface(const sb::TUID iid, void** obj) override;
    sb::uint32 PLUGIN_API addRef() override { return 1; }
    sb::uint32 PLUGIN_API release() override { return 1; }
    sb::tresult PLUGIN_API beginEdit(vst::ParamID id) override;
    sb::tresult PLUGIN_API performEdit(vst::ParamID id, vst::ParamValue value) override;
    sb::tresult PLUGIN_API endEdit(vst::ParamID id) override;
    sb::tresult PLUGIN_API restartComponent(sb::int32 flags) override;

    std::vector<Call> calls() const;
    void clear();
    // Waits up to `timeout_ms` for a restartComponent call carrying `flag`.
    bool wait_for_restart(sb::int32 flag, int timeout_ms) const;

private:
    mutable std::mutex lock_;
    std::vector<Call> calls_;
};

class Vst3HostApplication final : public vst::IHostApplication {
public:
    sb::tresult PLUGIN_API queryInterface(const sb::TUID iid, void** obj) override;
    sb::uint32 PLUGIN_API addRef() override { return 1; }
    sb::uint32 PLUGIN_API release() override { return 1; }
    sb::tresult PLUGIN_API getName(vst::String128 name) override;
    sb::tresult PLUGIN_API createInstance(sb::TUID cid, sb::TUID iid, void** obj) override;
};

class Vst3EventList final : public vst::IEventList {
public:
    std::vector<vst::Event> events;

    sb::tresult PLUGIN_API queryInterface(const sb::TUID iid, void** obj) override;
    sb::uint32 PLUGIN_API addRef() override { return 1; }
    sb::uint32 PLUGIN_API release() override { return 1; }
    sb::int32 PLUGIN_API getEventCount() override { return static_cast<sb::int32>(events.size()); }
    sb::tresult PLUGIN_API getEvent(sb::int32 index, vst::Event& e) override;
    sb::tresult PLUGIN_API addEvent(vst::Event& e) override;
};

class Vst3ParamValueQueue final : public vst::IParamValueQueue {
public:
    explicit Vst3ParamValueQueue(vst::ParamID id) : id_(id) {}
    std::vector<std::pair<sb::int32, vst::ParamValue>> points;

    sb::tresult PLUGIN_API queryInterface(const sb::TUID iid, void** obj) override;
    sb::uint32 PLUGIN_API addRef() override { return 1; }
    sb::uint32 PLUGIN_API release() override { return 1; }
    vst::ParamID PLUGIN_API getParameterId() override { return id_; }
    sb::int32 PLUGIN_API getPointCount() override { return static_cast<sb::int32>(points.size()); }
    sb::tresult PLUGIN_API getPoint(sb::int32 index, sb::int32& offset, vst::ParamValue& value) override;
    sb::tresult PLUGIN_API addPoint(sb::int32 offset, vst::ParamValue value, sb::int32& index) override;

private:
    vst::ParamID id_;
};

class Vst3ParameterChanges final : public vst::IParameterChanges {
public:
    // Adds a point to the parameter's queue (created on first use).
    void add(vst::ParamID id, sb::int32 offset, vst::ParamValue value);
    void clear() { queues_.clear(); }

    sb::tresult PLUGIN_API queryInterface(const sb::TUID iid, void** obj) override;
    sb::uint32 PLUGIN_API addRef() override { return 1; }
    sb::uint32 PLUGIN_API release() override { return 1; }
    sb::int32 PLUGIN_API getParameterCount() override { return static_cast<sb::int32>(queues_.size()); }
    vst::IParamValueQueue* PLUGIN_API getParameterData(sb::int32 index) override;
    vst::IParamValueQueue* PLUGIN_API addParameterData(const vst::ParamID& id, sb::int32& index) override;

private:
    std::vector<std::unique_ptr<Vst3ParamValueQueue>> queues_;
};

// ---- A block to process --------------------------------------------------------------------

struct Vst3Block {
    explicit Vst3Block(sb::int32 frames, sb::int32 channels = 2);

    Vst3Block& note_on(sb::int16 key, float velocity, sb::int32 offset, sb::int16 channel = 0);
    Vst3Block& note_off(sb::int16 key, sb::int32 offset, sb::int16 channel = 0, float velocity = 0.0f);
    Vst3Block& set_param(vst::ParamID id, vst::ParamValue value, sb::int32 offset = 0);

    sb::int32 frames;
    std::optional<double> tempo;  // kTempoValid when set
    Vst3EventList events;
    Vst3ParameterChanges changes;
    std::vector<std::vector<float>> outputs;  // filled by process, one vector per channel
};

// ---- Module and instance -------------------------------------------------------------------

struct Vst3FactoryInfo {
    std::string vendor, url, email;
    sb::int32 flags = 0;
};

struct Vst3ClassInfo {
    std::array<std::uint8_t, 16> cid{};
    sb::int32 cardinality = 0;
    std::string category, name;
    // From IPluginFactory2 (empty when the factory lacks it).
    std::string subcategories, vendor, version, sdk_version;
    sb::uint32 class_flags = 0;
    // From IPluginFactory3 (empty when the factory lacks it).
    std::string name_w, vendor_w, version_w, sdk_version_w;
};

class Vst3Instance;

class Vst3Module : public std::enable_shared_from_this<Vst3Module> {
public:
    // The bundle folder (…/Quorle.vst3); null and `error` set when it cannot be loaded.
    static std::shared_ptr<Vst3Module> load(const std::string& bundle, std::string* error = nullptr);
    ~Vst3Module();
    Vst3Module(const Vst3Module&) = delete;
    Vst3Module& operator=(const Vst3Module&) = delete;

    sb::IPluginFactory* factory() const { return factory_; }
    bool has_factory2() const;
    bool has_factory3() const;
    Vst3FactoryInfo factory_info() const;
    std::vector<Vst3ClassInfo> classes() const;

    // Creates the first audio-module class (or `cid`), initialized with the host context and
    // with the recording component handler installed. Null on failure.
    std::unique_ptr<Vst3Instance> create(const std::array<std::uint8_t, 16>* cid = nullptr);

private:
    Vst3Module() = default;
    void* library_ = nullptr;
    sb::IPluginFactory* factory_ = nullptr;
    bool (*module_exit_)() = nullptr;
};

class Vst3Instance {
public:
    Vst3Instance(std::shared_ptr<Vst3Module> module, vst::IComponent* component);
    ~Vst3Instance();
    Vst3Instance(const Vst3Instance&) = delete;
    Vst3Instance& operator=(const Vst3Instance&) = delete;

    vst::IComponent* component() const { return component_; }
    vst::IAudioProcessor* processor() const { return processor_; }
    vst::IEditController* controller() const { return controller_; }
    // Null when the plug-in does not offer it. The pointer is owned by the instance.
    template <typename T>
    T* query() {
        void* p = nullptr;
        if (component_ && component_->queryInterface(T::iid.toTUID(), &p) == sb::kResultOk && p) {
            held_.push_back(static_cast<sb::FUnknown*>(static_cast<T*>(p)));
            return static_cast<T*>(p);
        }
        return nullptr;
    }
    Vst3ComponentHandler& handler() { return handler_; }

    std::vector<vst::BusInfo> buses(vst::MediaType type, vst::BusDirection dir) const;
    std::vector<vst::ParameterInfo> parameters() const;
    std::optional<vst::ParameterInfo> parameter(vst::ParamID id) const;
    std::vector<vst::UnitInfo> units();
    // The unit names from the root's child down to `unit`, joined by "/" ("" for the root).
    std::string unit_path(vst::UnitID unit);

    std::optional<std::string> text(vst::ParamID id, double normalized) const;
    std::optional<double> value_of_text(vst::ParamID id, const std::string& text) const;

    bool setup(double sample_rate, sb::int32 max_block);
    bool activate(bool on);
    bool set_processing(bool on);
    // Fills block.outputs; the tresult of IAudioProcessor::process.
    sb::tresult process(Vst3Block& block);

    std::optional<std::string> get_state() const;
    sb::tresult set_state(const std::string& bytes, sb::int32 max_chunk = 0);

private:
    std::shared_ptr<Vst3Module> module_;
    Vst3HostApplication host_;
    Vst3ComponentHandler handler_;
    vst::IComponent* component_ = nullptr;
    vst::IAudioProcessor* processor_ = nullptr;
    vst::IEditController* controller_ = nullptr;
    std::vector<sb::FUnknown*> held_;
    bool active_ = false;
    bool processing_ = false;
    double sample_rate_ = 48000.0;
    sb::int64 sample_pos_ = 0;
};

}  // namespace quorle::test
