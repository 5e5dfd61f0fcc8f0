// PluginObject: COM plumbing, lifecycle, buses, activation, state and host notifications.
// Parameters live in plugin_params.cpp, the audio processor in plugin_process.cpp.
#include "bridge/vst3/plugin_object.hpp"

#include <cmath>
#include <cstring>

#include "bridge/core/logger.hpp"
#include "bridge/core/saved_state.hpp"
#include "bridge/vst3/editor_view.hpp"
#include "bridge/vst3/state_stream.hpp"
#include "bridge/vst3/strings.hpp"

namespace bridge::vst3 {

namespace {

constexpr const char* kTarget = "bridge::vst3";

void log_error(const char* what) noexcept {
    try {
        bridge::core::log(bridge::core::LogLevel::Error, kTarget, what);
    } catch (...) {
    }
}

}  // namespace

PluginObject::PluginObject() = default;

PluginObject::~PluginObject() { tear_down(); }

// ---- FUnknown ---------------------------------------------------------------------------

tresult PLUGIN_API PluginObject::queryInterface(const TUID iid, void** obj) {
    if (obj == nullptr) return kInvalidArgument;
    *obj = nullptr;
    if (iid == nullptr) return kInvalidArgument;
    auto is = [&](const FUID& id) { return FUnknownPrivate::iidEqual(iid, id.toTUID()); };
    if (is(FUnknown::iid) || is(IPluginBase::iid) || is(Vst::IComponent::iid))
        *obj = static_cast<Vst::IComponent*>(this);
    else if (is(Vst::IAudioProcessor::iid))
        *obj = static_cast<Vst::IAudioProcessor*>(this);
    else if (is(Vst::IProcessContextRequirements::iid))
        *obj = static_cast<Vst::IProcessContextRequirements*>(this);
    else if (is(Vst::IEditController::iid))
        *obj = static_cast<Vst::IEditController*>(this);
    else if (is(Vst::IMidiMapping::iid))
        *obj = static_cast<Vst::IMidiMapping*>(this);
    else if (is(Vst::IUnitInfo::iid))
        *obj = static_cast<Vst::IUnitInfo*>(this);
    else
        return kNoInterface;
    addRef();
    return kResultOk;
}

uint32 PLUGIN_API PluginObject::addRef() { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32 PLUGIN_API PluginObject::release() {
    const uint32 left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
}

// ---- IPluginBase ------------------------------------------------------------------------

tresult PLUGIN_API PluginObject::initialize(FUnknown* /*context*/) {
    try {
        if (init_count_++ > 0) return kResultOk;
        instance_ = std::make_unique<bridge::core::PluginInstance>(bridge::core::create_plugin(), notifier_,
                                                                   bridge::core::plugin_identity().version);
        const auto& params = instance_->params();
        units_ = build_unit_tree(params.entries());
        if (!units_.consistent) log_error("Inconsistent parameter groups");
        proxies_ = std::make_unique<MidiProxies>(params);
        cursors_.reserve(params.size() + MidiProxies::kCount);
        worker_ = std::make_unique<HostCallbackWorker>([this] {
            if (instance_) instance_->on_main_thread();
        });
        return kResultOk;
    } catch (...) {
        log_error("initialize failed");
        tear_down();
        init_count_ = 0;
        return kResultFalse;
    }
}

tresult PLUGIN_API PluginObject::terminate() {
    if (init_count_ == 0) return kResultOk;
    if (--init_count_ > 0) return kResultOk;
    tear_down();
    return kResultOk;
}

void PluginObject::tear_down() noexcept {
    // The worker goes first: it is the only other thread that touches the instance.
    worker_.reset();
    try {
        if (instance_ && instance_->is_active()) instance_->deactivate();
    } catch (...) {
    }
    Vst::IComponentHandler* old = nullptr;
    {
        std::lock_guard<std::mutex> g(handler_lock_);
        old = handler_;
        handler_ = nullptr;
    }
    if (old) old->release();
    instance_.reset();
    proxies_.reset();
}

// ---- IComponent -------------------------------------------------------------------------

tresult PLUGIN_API PluginObject::getControllerClassId(TUID /*class_id*/) { return kNotImplemented; }

tresult PLUGIN_API PluginObject::setIoMode(Vst::IoMode /*mode*/) { return kResultOk; }

int32 PLUGIN_API PluginObject::getBusCount(Vst::MediaType type, Vst::BusDirection dir) {
    if (type == Vst::kAudio && dir == Vst::kOutput) return 1;
    if (type == Vst::kEvent && dir == Vst::kInput) return 1;
    return 0;
}

tresult PLUGIN_API PluginObject::getBusInfo(Vst::MediaType type, Vst::BusDirection dir, int32 index,
                                            Vst::BusInfo& bus) {
    if (index != 0 || getBusCount(type, dir) == 0) return kInvalidArgument;
    try {
        const auto& id = bridge::core::plugin_identity();
        bus.mediaType = type;
        bus.direction = dir;
        bus.busType = Vst::kMain;
        bus.flags = Vst::BusInfo::kDefaultActive;
        if (type == Vst::kAudio) {
            bus.channelCount = static_cast<int32>(id.output_channels);
            copy_utf16("Output", bus.name, 128);
        } else {
            bus.channelCount = 16;
            copy_utf16(id.note_port_name, bus.name, 128);
        }
        return kResultOk;
    } catch (...) {
        return kInternalError;
    }
}

tresult PLUGIN_API PluginObject::getRoutingInfo(Vst::RoutingInfo& in_info, Vst::RoutingInfo& out_info) {
    if (in_info.mediaType != Vst::kEvent || in_info.busIndex != 0) return kResultFalse;
    out_info.mediaType = Vst::kAudio;
    out_info.busIndex = 0;
    out_info.channel = -1;
    return kResultOk;
}

tresult PLUGIN_API PluginObject::activateBus(Vst::MediaType type, Vst::BusDirection dir, int32 index, TBool /*state*/) {
    return index == 0 && getBusCount(type, dir) == 1 ? kResultOk : kInvalidArgument;
}

tresult PLUGIN_API PluginObject::setActive(TBool state) {
    if (!instance_) return kNotInitialized;
    try {
        if (state) return instance_->activate(sample_rate_) ? kResultOk : kResultFalse;
        instance_->deactivate();
        return kResultOk;
    } catch (...) {
        log_error("setActive failed");
        return kInternalError;
    }
}

tresult PluginObject::set_component_state(IBStream* state) {
    if (!instance_ || state == nullptr) return kInvalidArgument;
    try {
        const auto bytes = read_stream(*state, bridge::core::kMaxStateBytes);
        if (!bytes) {
            log_error("saved state refused: empty, unreadable or too large");
            return kResultFalse;
        }
        return instance_->load_state(*bytes) ? kResultOk : kResultFalse;
    } catch (...) {
        log_error("setState failed");
        return kResultFalse;
    }
}

tresult PluginObject::get_component_state(IBStream* state) {
    if (!instance_ || state == nullptr) return kInvalidArgument;
    try {
        return write_stream(*state, instance_->save_state()) ? kResultOk : kResultFalse;
    } catch (...) {
        log_error("getState failed");
        return kResultFalse;
    }
}

// The controller is this same object, so it has no state of its own: the component state
// already carries everything.
tresult PluginObject::set_controller_state(IBStream* /*state*/) { return kResultOk; }
tresult PluginObject::get_controller_state(IBStream* /*state*/) { return kResultOk; }
tresult PLUGIN_API PluginObject::setComponentState(IBStream* /*state*/) { return kResultOk; }

// ---- Host notifications ------------------------------------------------------------------

tresult PLUGIN_API PluginObject::setComponentHandler(Vst::IComponentHandler* handler) {
    if (handler) handler->addRef();
    Vst::IComponentHandler* old = nullptr;
    {
        std::lock_guard<std::mutex> g(handler_lock_);
        old = handler_;
        handler_ = handler;
    }
    if (old) old->release();
    return kResultOk;
}

Vst::IComponentHandler* PluginObject::acquire_handler() {
    std::lock_guard<std::mutex> g(handler_lock_);
    if (handler_) handler_->addRef();
    return handler_;
}

void PluginObject::Notifier::request_main_thread_callback() noexcept {
    if (owner_.worker_) owner_.worker_->wake();
}

// Called outside the handler lock: hosts may re-enter (setActive, setComponentHandler) from
// inside restartComponent.
void PluginObject::Notifier::latency_changed() {
    if (auto* h = owner_.acquire_handler()) {
        h->restartComponent(Vst::kLatencyChanged);
        h->release();
    }
}

void PluginObject::Notifier::param_gesture_begin(std::uint32_t hash) {
    if (auto* h = owner_.acquire_handler()) {
        h->beginEdit(hash);
        h->release();
    }
}

void PluginObject::Notifier::param_value_changed(std::uint32_t hash, float normalized) {
    if (auto* h = owner_.acquire_handler()) {
        h->performEdit(hash, normalized);
        h->release();
    }
}

void PluginObject::Notifier::param_gesture_end(std::uint32_t hash) {
    if (auto* h = owner_.acquire_handler()) {
        h->endEdit(hash);
        h->release();
    }
}

IPlugView* PLUGIN_API PluginObject::createView(FIDString name) {
    if (!name || std::strcmp(name, Vst::ViewType::kEditor) != 0 || !instance_) return nullptr;
    try {
        auto editor = instance_->plugin().create_editor(*instance_);
        if (!editor) return nullptr;  // the plug-in has no editor
        return create_editor_view(std::move(editor), static_cast<Vst::IEditController*>(this));
    } catch (...) {
        log_error("createView failed");
        return nullptr;
    }
}

}  // namespace bridge::vst3
