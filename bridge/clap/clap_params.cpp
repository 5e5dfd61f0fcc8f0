// The params extension: the host's view of the 141 parameters.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "bridge/clap/clap_plugin.hpp"

namespace quorle::clap {

namespace {

using bridge::params::ParamKind;

// Cuts the text to fit and ends it with a null byte. With a capacity of 4, "Cutoff" gives n = 3
// and is stored as "Cut" plus the terminator. A capacity of 0 writes nothing, as there is no room
// even for the terminator.
void copy_text(char* out, std::size_t capacity, std::string_view text) {
    if (capacity == 0) return;
    const std::size_t n = std::min(text.size(), capacity - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

std::uint32_t count(const clap_plugin* plugin) {
    auto* self = ClapPlugin::from(plugin);
    if (!self) return 0;
    return guarded("params.count", 0u, [&] { return static_cast<std::uint32_t>(self->instance().params().size()); });
}

// index is a position in the map, from 0 to count - 1. The id written to info is the map's hash
// for that position, and the other functions here take that id, not the index.
bool get_info(const clap_plugin* plugin, std::uint32_t index, clap_param_info* info) {
    auto* self = ClapPlugin::from(plugin);
    if (!self || !info) return false;
    return guarded("params.get_info", false, [&] {
        const auto& map = self->instance().params();
        if (index >= map.size()) return false;
        const auto& entry = map.entries()[index];
        const auto& param = *entry.param.param;

        // Cleared first, so the bytes behind the short strings are defined as well.
        std::memset(info, 0, sizeof(*info));
        info->id = map.hash_at(index);
        info->cookie = nullptr;
        copy_text(info->name, sizeof(info->name), param.name());
        copy_text(info->module, sizeof(info->module), entry.group);

        std::uint32_t flags = 0;
        const auto steps = param.step_count();
        if (steps > 0) flags |= kClapParamIsStepped;
        if (entry.param.kind == ParamKind::Enum) flags |= kClapParamIsEnum;
        // A hidden parameter is read-only and gets no automation. A visible one gets automation
        // and modulation together if it is modulatable, and otherwise neither flag.
        if (param.flags().hidden) {
            flags |= kClapParamIsHidden | kClapParamIsReadonly;
        } else if (param.modulatable()) {
            flags |= kClapParamIsAutomatable | kClapParamIsModulatable;
        }
        info->flags = flags;
        info->min_value = 0.0;
        // A stepped parameter counts in whole steps: 3 steps give the range 0 to 3, which is four
        // values. One without steps uses 0 to 1.
        info->max_value = steps > 0 ? static_cast<double>(steps) : 1.0;
        // The default is converted because the host expects it in the same range as min_value and
        // max_value, not as a normalized value.
        info->default_value = clap_value_of_normalized(param, param.default_normalized());
        return true;
    });
}

// An unknown id answers false and leaves out untouched.
bool get_value(const clap_plugin* plugin, clap_id id, double* out) {
    auto* self = ClapPlugin::from(plugin);
    if (!self || !out) return false;
    return guarded("params.get_value", false, [&] {
        const auto* param = self->param_of(id);
        if (!param) return false;
        // The instance keeps normalized values, while param tells how to convert one to the host's
        // range, so both lookups must succeed.
        const auto normalized = self->instance().param_normalized(id);
        if (!normalized) return false;
        *out = clap_value_of_normalized(*param, *normalized);
        return true;
    });
}

bool value_to_text(const clap_plugin* plugin, clap_id id, double value, char* out, std::uint32_t capacity) {
    auto* self = ClapPlugin::from(plugin);
    if (!self || !out || capacity == 0) return false;
    return guarded("params.value_to_text", false, [&] {
        const auto* param = self->param_of(id);
        if (!param) return false;
        // The host passes a value in the range get_info reported, but param_text takes a
        // normalized one. A value that cannot be converted is refused.
        const auto normalized = normalized_of_clap_value(*param, value);
        if (!normalized) return false;
        const auto text = self->instance().param_text(id, *normalized);
        if (!text) return false;
        // Text too long for the host's buffer is cut, and the call still succeeds.
        copy_text(out, capacity, *text);
        return true;
    });
}

bool text_to_value(const clap_plugin* plugin, clap_id id, const char* text, double* out) {
    auto* self = ClapPlugin::from(plugin);
    if (!self || !text || !out) return false;
    return guarded("params.text_to_value", false, [&] {
        const auto* param = self->param_of(id);
        if (!param) return false;
        const auto normalized = self->instance().param_from_text(id, text);
        // The test for a finite number must come before the clamp, since clamp would let a NaN
        // through. A finite result outside the range is pulled in: 1.2 becomes 1.0.
        if (!normalized || !std::isfinite(*normalized)) return false;
        *out = clap_value_of_normalized(*param, std::clamp(*normalized, 0.0, 1.0));
        return true;
    });
}

// Main thread while inactive, or audio thread while active and not processing.
void flush(const clap_plugin* plugin, const clap_input_events* in, const clap_output_events* out) {
    auto* self = ClapPlugin::from(plugin);
    if (!self) return;
    try {
        // Active: the audio thread, between blocks; a state loaded meanwhile is stored first, so
        // that these changes come after it.
        auto& instance = self->instance();
        if (instance.is_active()) instance.begin_block();
        // A missing event list is not an error: the steps after the loop still run.
        if (in && in->size && in->get) {
            const std::uint32_t n = in->size(in);
            for (std::uint32_t i = 0; i < n; ++i) {
                // An event the host returns as null is skipped, and the rest are still applied in
                // list order.
                if (const auto* header = in->get(in, i)) self->apply_param_event(*header);
            }
        }
        // Runs once after the whole list, and also when there were no events, so changes staged
        // earlier are applied too. Gestures are drained to the host after that.
        instance.apply_staged_params();
        self->drain_gestures(out);
    } catch (...) {
        // Possibly the audio thread: no logging.
    }
}

}  // namespace

// Matched by position to CLAP's struct, so the order must stay as it is.
const clap_plugin_params kParamsExtension{count, get_info, get_value, value_to_text, text_to_value, flush};

}  // namespace quorle::clap
