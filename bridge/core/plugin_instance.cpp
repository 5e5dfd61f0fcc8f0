/*
 * Carries calls between a host front-end and the plug-in, keeping the audio thread from waiting.
 * Parameter changes are staged by index and drained at the start of process(). A loaded state is
 * stored at once while inactive; while active it waits in handoff_ until begin_block() or
 * deactivate() takes it. Host reads, saves and value writes consult handoff_ too, so that a
 * waiting state already counts as the current one. Latency changes and editor gestures travel the
 * other way, through HostNotifier.
 */
#include "bridge/core/plugin_instance.hpp"

#include <xmmintrin.h>
#include <algorithm>
#include <cmath>

#include "bridge/core/logger.hpp"
#include "bridge/core/saved_state.hpp"

namespace bridge::core {

namespace {

constexpr const char* kTarget = "bridge::instance";

// Flush-to-zero and denormals-are-zero for the duration of one process call.
class ScopedFlushToZero {
public:
    // In the SSE control register 0x8000 is flush-to-zero and 0x0040 is denormals-are-zero. OR-ing
    // them in leaves the host's rounding mode and exception masks as they were.
    ScopedFlushToZero() noexcept : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | 0x8040u); }
    ~ScopedFlushToZero() { _mm_setcsr(saved_); }
    ScopedFlushToZero(const ScopedFlushToZero&) = delete;
    ScopedFlushToZero& operator=(const ScopedFlushToZero&) = delete;

private:
    unsigned int saved_;
};

template <typename F>
void for_each_param(const ParamMap& map, F&& f) {
    for (const auto& e : map.entries()) f(*e.param.param);
}

}  // namespace

// The process context handed to the plug-in for one block.
class PluginInstance::Context final : public ProcessContext {
public:
    Context(PluginInstance& owner, std::optional<double> tempo) : owner_(owner), tempo_(tempo) {}
    std::optional<double> tempo() const noexcept override { return tempo_; }
    void set_latency(std::uint32_t samples) noexcept override {
        // Only a different value goes further: reporting 64 twice asks for one callback. The flag
        // is set before the request, otherwise the main thread could run first, find no flag and
        // miss the change. The release store pairs with the exchange in on_main_thread(), which
        // makes the new latency visible there.
        if (owner_.latency_.exchange(samples, std::memory_order_relaxed) != samples) {
            owner_.latency_pending_.store(true, std::memory_order_release);
            owner_.host_.request_main_thread_callback();
        }
    }

private:
    PluginInstance& owner_;
    std::optional<double> tempo_;
};

// Members are initialised in declaration order, and this relies on it: params_ is built from the
// tree inside plugin_, and staged_ is sized from params_. Destruction runs in reverse, so the
// map's raw parameter pointers go before the plug-in that owns the parameters. `plugin` must not
// be null.
PluginInstance::PluginInstance(std::unique_ptr<Plugin> plugin, HostNotifier& host, std::string version)
    : plugin_(std::move(plugin)),
      host_(host),
      params_(std::make_unique<ParamMap>(plugin_->param_set().list_parameters())),
      version_(std::move(version)),
      staged_(params_->size()) {
    if (!params_->ids_unique()) log(LogLevel::Error, kTarget, "parameter ids are not unique; some cannot be reached");
}

PluginInstance::~PluginInstance() = default;

bool PluginInstance::activate(double sample_rate) {
    // The finite test is needed as well, because a NaN compares false with <= 0.
    if (!std::isfinite(sample_rate) || sample_rate <= 0.0) {
        log(LogLevel::Error, kTarget, "refusing to activate with an invalid sample rate");
        return false;
    }
    std::lock_guard<std::mutex> g(lock_);
    sample_rate_ = sample_rate;
    // Every parameter knows the new rate, and its smoother is reset, before the plug-in's own
    // initialize() runs.
    for_each_param(*params_, [&](bridge::params::Param& p) {
        p.set_sample_rate(static_cast<float>(sample_rate));
        p.reset_smoother();
    });
    // On failure active_ is not set, so activation is reported only after the plug-in has accepted
    // the rate.
    if (!plugin_->initialize(static_cast<float>(sample_rate))) return false;
    active_.store(true, std::memory_order_relaxed);
    return true;
}

void PluginInstance::deactivate() {
    std::lock_guard<std::mutex> g(lock_);
    // Cleared first, so that from here on load_state() stores directly instead of posting to a
    // block that will not come.
    active_.store(false, std::memory_order_relaxed);
    // No block runs any more: a state still waiting for one is stored here.
    if (auto state = handoff_.take_back()) store_state(*state);
}

void PluginInstance::reset() {
    // CLAP resets on the audio thread: only tried, like process(). The formats never reset
    // during activation, so the try succeeds.
    std::unique_lock<std::mutex> g(lock_, std::try_to_lock);
    if (!g.owns_lock()) return;
    for_each_param(*params_, [](bridge::params::Param& p) { p.reset_smoother(); });
    plugin_->reset();
}

void PluginInstance::store_state(const ParsedState& state) noexcept {
    // Values go in before the smoothers are reset; the other way round the smoothers would start
    // from the old values and glide. Parameters the state does not mention have their smoothers
    // reset too.
    apply_state(state, *params_);
    for_each_param(*params_, [](bridge::params::Param& p) { p.reset_smoother(); });
}

void PluginInstance::begin_block() noexcept {
    // The editor is notified here although load_state() has already done so: at that time the
    // values were still waiting and the parameters held the old ones. Call this before staging the
    // block's changes, so that the block's own events win over the loaded state.
    if (handoff_.apply([&](const ParsedState& state) { store_state(state); })) plugin_->host_changed_params();
}

ProcessStatus PluginInstance::process(AudioOutput& output, EventQueue& events, std::optional<double> tempo) noexcept {
    std::unique_lock<std::mutex> g(lock_, std::try_to_lock);
    if (!g.owns_lock()) {
        // Only a host that processes while it activates, deactivates or resets gets here: the
        // part is silent and its events are dropped.
        for (std::uint32_t c = 0; c < output.channel_count; ++c) {
            // A host may pass a null channel pointer, which is skipped.
            if (output.channels[c]) std::fill_n(output.channels[c], output.frames, 0.0f);
        }
        return ProcessStatus::Normal;
    }
    // Runs only once the lock is held. After a failed try the staged changes are not drained and
    // stay for the next call.
    apply_staged_params();
    ScopedFlushToZero ftz;
    Context context(*this, tempo);
    return plugin_->process(output, events, context);
}

bool PluginInstance::stage_param_value(std::size_t index, double normalized) noexcept {
    // NaN has to be refused here, since std::clamp would pass it through. Finite values outside
    // the range are accepted: 1.5 becomes 1.0 and -0.2 becomes 0.0.
    if (index >= params_->size() || !std::isfinite(normalized)) return false;
    // Clamped before the conversion, which would turn a value past float's range infinite.
    staged_.value(index, static_cast<float>(std::clamp(normalized, 0.0, 1.0)));
    return true;
}

bool PluginInstance::stage_param_modulation(std::size_t index, double normalized_offset) noexcept {
    if (index >= params_->size() || !std::isfinite(normalized_offset)) return false;
    // Reads the entry by index, so the range check above must come first.
    if (!params_->entries()[index].param.param->modulatable()) return false;
    // An offset reaches at most across the whole range. Clamping before the conversion keeps an
    // amount past float's range (which would turn infinite) from being refused.
    staged_.modulation(index, static_cast<float>(std::clamp(normalized_offset, -1.0, 1.0)));
    return true;
}

void PluginInstance::apply_staged_params() noexcept {
    // Without this, each part of a block would notify the editor even when nothing had changed.
    if (staged_.empty()) return;
    const auto& entries = params_->entries();
    staged_.drain([&](std::size_t i, float value) { entries[i].param.param->set_normalized(value); },
                  [&](std::size_t i, float offset) { entries[i].param.param->set_modulation_offset(offset); });
    plugin_->host_changed_params();
}

bool PluginInstance::set_param_normalized(std::uint32_t hash, double normalized) noexcept {
    const auto i = params_->index_of_hash(hash);
    if (i < 0 || !std::isfinite(normalized)) return false;
    // Clamped before the conversion, which would turn a value past float's range infinite.
    const auto value = static_cast<float>(std::clamp(normalized, 0.0, 1.0));
    bool set = false;
    // The write goes through the handoff with its index, so that a waiting state can be kept from
    // undoing it for this one parameter. `set` stays false when the parameter refuses the value,
    // and then the editor is not notified.
    handoff_.write_over(static_cast<std::size_t>(i), [&] {
        set = params_->entries()[static_cast<std::size_t>(i)].param.param->set_normalized(value);
    });
    if (set) plugin_->host_changed_params();
    return set;
}

void PluginInstance::clear_modulation() noexcept {
    for_each_param(*params_, [](bridge::params::Param& p) { p.clear_modulation(); });
}

std::optional<double> PluginInstance::param_normalized(std::uint32_t hash) const noexcept {
    const auto i = params_->index_of_hash(hash);
    if (i < 0) return std::nullopt;
    const auto index = static_cast<std::size_t>(i);
    const auto& entry = params_->entries()[index];
    std::optional<double> loaded;
    // The waiting state is consulted before the live value. If the audio thread stores the state
    // just before this look, the live value read below already includes it.
    handoff_.with_pending([&](const ParsedState& state) {
        for (const auto& [at, value] : state.values) {
            if (at == index) loaded = normalized_of_value(entry, value);
        }
    });
    if (loaded) return loaded;
    return entry.param.param->normalized_value();
}

std::optional<std::string> PluginInstance::param_text(std::uint32_t hash, double normalized, bool with_unit) const {
    const auto i = params_->index_of_hash(hash);
    if (i < 0 || !std::isfinite(normalized)) return std::nullopt;
    return params_->entries()[static_cast<std::size_t>(i)].param.param->text_of(static_cast<float>(normalized),
                                                                                with_unit);
}

std::optional<double> PluginInstance::param_from_text(std::uint32_t hash, std::string_view text) const {
    const auto i = params_->index_of_hash(hash);
    if (i < 0) return std::nullopt;
    auto n = params_->entries()[static_cast<std::size_t>(i)].param.param->normalized_of_text(text);
    if (!n || !std::isfinite(*n)) return std::nullopt;
    return *n;
}

std::string PluginInstance::save_state() {
    StateSnapshot snapshot;
    snapshot.values.reserve(params_->size());
    take_snapshot(*params_, snapshot);
    // Snapshot positions and state indexes both follow the map's order, so a waiting value
    // replaces the live one directly: with 0.2 live and 0.7 waiting for the same parameter, 0.7 is
    // saved.
    handoff_.with_pending([&](const ParsedState& state) {
        for (const auto& [index, value] : state.values) {
            if (index < snapshot.values.size()) snapshot.values[index] = value;
        }
    });
    return format_state(*params_, snapshot, plugin_->param_set().save_fields(), version_);
}

bool PluginInstance::load_state(std::string_view json) {
    auto parsed = parse_state(json, *params_);
    if (!parsed) return false;
    // Taken out before the post below gives the rest of the state away. The fields are loaded on
    // this thread in both cases, so the audio thread gets values only. A text that fails to parse
    // has returned by now with nothing changed.
    const bridge::params::FieldMap fields = std::move(parsed->fields);
    if (is_active()) {
        handoff_.post(std::move(*parsed));
    } else {
        // No block runs: stored at once. The lock only keeps out a host that processes while
        // it activates.
        std::lock_guard<std::mutex> g(lock_);
        store_state(*parsed);
    }
    plugin_->param_set().load_fields(fields);
    plugin_->host_changed_params();
    return true;
}

void PluginInstance::on_main_thread() {
    // Clearing the flag and testing it are one step: several changes before the callback give one
    // notification, and a change made during latency_changed() sets the flag again for the next
    // callback.
    if (latency_pending_.exchange(false, std::memory_order_acq_rel)) host_.latency_changed();
}

void PluginInstance::begin_set_parameter(bridge::params::ParamRef param) {
    const auto i = params_->index_of_param(param.param);
    if (i < 0) {
        log(LogLevel::Error, kTarget, "gesture for an unknown parameter ignored");
        return;
    }
    host_.param_gesture_begin(params_->hash_at(static_cast<std::size_t>(i)));
}

void PluginInstance::set_parameter_normalized(bridge::params::ParamRef param, float normalized) {
    const auto i = params_->index_of_param(param.param);
    bool set = false;
    // An unknown parameter leaves `set` false, so the code after the check can rely on a valid
    // index.
    if (i >= 0)
        handoff_.write_over(static_cast<std::size_t>(i), [&] { set = param.param->set_normalized(normalized); });
    if (!set) {
        log(LogLevel::Error, kTarget, "parameter gesture ignored");
        return;
    }
    // Sends the value read back from the parameter rather than the argument, so the host hears
    // what is actually held.
    host_.param_value_changed(params_->hash_at(static_cast<std::size_t>(i)), param.param->normalized_value());
}

void PluginInstance::end_set_parameter(bridge::params::ParamRef param) {
    const auto i = params_->index_of_param(param.param);
    // Returns without logging; begin_set_parameter() logs an unknown parameter for the same
    // gesture.
    if (i < 0) return;
    host_.param_gesture_end(params_->hash_at(static_cast<std::size_t>(i)));
}

}  // namespace bridge::core
