// PluginObject: the edit controller's parameter list, value texts, unit info and MIDI mapping.
// The host list is the instance's parameters in host order, then the hidden MIDI proxies.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "bridge/vst3/plugin_object.hpp"
#include "bridge/vst3/strings.hpp"

namespace bridge::vst3 {

using bridge::params::ParamKind;

// A plug-in parameter's position is its map index, and a proxy's is the parameter count plus its
// own index: with 10 parameters, proxy 3 sits at 13. The result is -1 for an unknown id or when
// there is no instance.
std::ptrdiff_t PluginObject::param_index(Vst::ParamID id) const noexcept {
    if (!instance_) return -1;
    const auto i = instance_->params().index_of_hash(id);
    if (i >= 0) return i;
    if (const auto p = proxies_->index_of_id(id)) return static_cast<std::ptrdiff_t>(instance_->params().size() + *p);
    return -1;
}

// Null for a proxy id just as for an unknown one, so a caller that must tell the two apart asks
// proxies_ first, as collect_parameter_changes does.
const bridge::params::Param* PluginObject::param_of(Vst::ParamID id) const noexcept {
    if (!instance_) return nullptr;
    const auto& map = instance_->params();
    const auto i = map.index_of_hash(id);
    return i < 0 ? nullptr : map.entries()[static_cast<std::size_t>(i)].param.param;
}

int32 PLUGIN_API PluginObject::getParameterCount() {
    if (!instance_) return 0;
    return static_cast<int32>(instance_->params().size() + MidiProxies::kCount);
}

// Uses the same index order as param_index: plug-in parameters first, then proxies. The two must
// change together.
tresult PLUGIN_API PluginObject::getParameterInfo(int32 index, Vst::ParameterInfo& info) {
    if (!instance_ || index < 0 || index >= getParameterCount()) return kInvalidArgument;
    try {
        const auto& map = instance_->params();
        const auto i = static_cast<std::size_t>(index);
        // Clears the host's struct first, so whatever a branch below leaves unset, such as a
        // proxy's units, reads as empty or zero.
        info = Vst::ParameterInfo{};
        if (i >= map.size()) {
            // Stays below MidiProxies::kCount, because the index was checked against
            // getParameterCount above.
            const auto p = i - map.size();
            info.id = proxies_->id_at(p);
            copy_utf16(proxies_->title(p), info.title, 128);
            copy_utf16(proxies_->title(p), info.shortTitle, 128);
            info.stepCount = 0;
            info.defaultNormalizedValue = proxies_->default_value(p);
            info.unitId = Vst::kRootUnitId;
            // Proxies exist to receive controllers through getMidiControllerAssignment, so the
            // host is asked not to show them or let the user edit them.
            info.flags = Vst::ParameterInfo::kIsHidden | Vst::ParameterInfo::kIsReadOnly;
            return kResultOk;
        }
        const auto& entry = map.entries()[i];
        const auto& param = *entry.param.param;
        info.id = map.hash_at(i);
        copy_utf16(param.name(), info.title, 128);
        copy_utf16(param.name(), info.shortTitle, 128);
        copy_utf16(param.unit(), info.units, 128);
        // VST3 counts steps, not values: 0 means continuous and 1 means a two-state switch. A
        // float parameter therefore reports 0 whatever its own step count is.
        info.stepCount = entry.param.kind == ParamKind::Float ? 0 : param.step_count();
        info.defaultNormalizedValue = param.default_normalized();
        // unit_of_param runs parallel to the parameter map; a parameter beyond its end falls back
        // to the root unit.
        info.unitId = i < units_.unit_of_param.size() ? units_.unit_of_param[i] : Vst::kRootUnitId;
        // Hidden wins over non_automatable. A visible parameter that can't be automated keeps
        // flags at 0, which still lets the host show and edit it.
        const auto flags = param.flags();
        if (flags.hidden)
            info.flags = Vst::ParameterInfo::kIsHidden | Vst::ParameterInfo::kIsReadOnly;
        else if (!flags.non_automatable)
            info.flags = Vst::ParameterInfo::kCanAutomate;
        // Added with |= so that the list flag joins the flags chosen above instead of replacing
        // them.
        if (entry.param.kind == ParamKind::Enum) info.flags |= Vst::ParameterInfo::kIsList;
        return kResultOk;
    } catch (...) {
        return kInternalError;
    }
}

tresult PLUGIN_API PluginObject::getParamStringByValue(Vst::ParamID id, Vst::ParamValue value, Vst::String128 string) {
    if (!instance_ || string == nullptr || !std::isfinite(value)) return kInvalidArgument;
    try {
        if (const auto p = proxies_->index_of_id(id)) {
            copy_utf16(proxies_->text(*p, value), string, 128);
            return kResultOk;
        }
        // VST3 hosts show ParameterInfo::units beside the value text.
        const auto text = instance_->param_text(id, value, false);
        // An empty optional covers an id the instance has no text for; the host's buffer is left
        // untouched then.
        if (!text) return kInvalidArgument;
        copy_utf16(*text, string, 128);
        return kResultOk;
    } catch (...) {
        return kInternalError;
    }
}

// The inverse of getParamStringByValue. The value is written only on success, so a failed parse
// leaves the host's variable as it was.
tresult PLUGIN_API PluginObject::getParamValueByString(Vst::ParamID id, Vst::TChar* string, Vst::ParamValue& value) {
    if (!instance_ || string == nullptr) return kInvalidArgument;
    try {
        const auto text = to_utf8(string, 1024);
        if (const auto p = proxies_->index_of_id(id)) {
            char* end = nullptr;
            const double v = std::strtod(text.c_str(), &end);
            // strtod stops at the first character that isn't part of a number: "64 abc" gives 64,
            // while "abc" leaves end at the start and is refused. It also accepts "inf" and "nan",
            // hence the finite check.
            if (end == text.c_str() || !std::isfinite(v)) return kResultFalse;
            // Proxy indices run through the whole controller table again and again, so the
            // remainder picks the controller. 129 is VST3's number for pitch bend.
            const bool bend = MidiProxies::kControllers[*p % MidiProxies::kControllers.size()] == 129;
            // Bend text is signed, -8192 to 8191: -8192 gives 0.0, 0 gives 8192 / 16383 (about
            // 0.50003) and 8191 gives 1.0. Other controllers use 0 to 127, so 64 gives about
            // 0.504, and 200 is clamped to 1.0.
            value = bend ? std::clamp((v + 8192.0) / 16383.0, 0.0, 1.0) : std::clamp(v / 127.0, 0.0, 1.0);
            return kResultOk;
        }
        // Separates an unknown id, an invalid argument, from text that a known parameter can't
        // read, which is kResultFalse below.
        if (param_index(id) < 0) return kInvalidArgument;
        const auto n = instance_->param_from_text(id, text);
        if (!n) return kResultFalse;
        value = *n;
        return kResultOk;
    } catch (...) {
        return kInternalError;
    }
}

Vst::ParamValue PLUGIN_API PluginObject::normalizedParamToPlain(Vst::ParamID id, Vst::ParamValue value) {
    const auto* p = param_of(id);
    // Proxies have no plain range here, so their values pass through unchanged, as do those of
    // unknown ids and non-finite input.
    if (p == nullptr || !std::isfinite(value)) return value;
    return p->plain_of(static_cast<float>(std::clamp(value, 0.0, 1.0)));
}

Vst::ParamValue PLUGIN_API PluginObject::plainParamToNormalized(Vst::ParamID id, Vst::ParamValue plain) {
    const auto* p = param_of(id);
    // Without a parameter, plain and normalized are the same scale: 0.3 stays 0.3 and 5.0 becomes
    // 1.0. Non-finite input gives 0.0 for every id, so no NaN gets back to the host.
    if (p == nullptr || !std::isfinite(plain)) return std::isfinite(plain) ? std::clamp(plain, 0.0, 1.0) : 0.0;
    return p->normalized_of(plain);
}

Vst::ParamValue PLUGIN_API PluginObject::getParamNormalized(Vst::ParamID id) {
    if (!instance_) return 0.0;
    if (const auto p = proxies_->index_of_id(id)) return proxies_->value(*p);
    return instance_->param_normalized(id).value_or(0.0);
}

tresult PLUGIN_API PluginObject::setParamNormalized(Vst::ParamID id, Vst::ParamValue value) {
    if (!instance_ || !std::isfinite(value)) return kInvalidArgument;
    if (const auto p = proxies_->index_of_id(id)) {
        proxies_->set_value(*p, value);
        return kResultOk;
    }
    // Out-of-range values are clamped, not refused: 1.2 is set as 1.0. Failure here comes from the
    // instance turning the id or value down.
    return instance_->set_param_normalized(id, std::clamp(value, 0.0, 1.0)) ? kResultOk : kInvalidArgument;
}

// ---- IMidiMapping -----------------------------------------------------------------------

tresult PLUGIN_API PluginObject::getMidiControllerAssignment(int32 bus_index, int16 channel, Vst::CtrlNumber controller,
                                                             Vst::ParamID& id) {
    // Mappings exist for event bus 0 only. On kResultFalse the id is left unwritten, and the host
    // takes the controller as unmapped.
    if (!proxies_ || bus_index != 0) return kResultFalse;
    const auto proxy = proxies_->id_for(channel, controller);
    if (!proxy) return kResultFalse;
    id = *proxy;
    return kResultTrue;
}

// ---- IUnitInfo --------------------------------------------------------------------------

int32 PLUGIN_API PluginObject::getUnitCount() {
    // At least one unit is reported even when the table is empty; getUnitInfo then makes up a root
    // unit to match.
    return units_.units.empty() ? 1 : static_cast<int32>(units_.units.size());
}

tresult PLUGIN_API PluginObject::getUnitInfo(int32 unit_index, Vst::UnitInfo& info) {
    if (unit_index < 0 || unit_index >= getUnitCount()) return kInvalidArgument;
    try {
        info = Vst::UnitInfo{};
        info.programListId = Vst::kNoProgramListId;
        if (units_.units.empty()) {
            info.id = Vst::kRootUnitId;
            info.parentUnitId = Vst::kNoParentUnitId;
            copy_utf16("Root", info.name, 128);
            return kResultOk;
        }
        const auto& u = units_.units[static_cast<std::size_t>(unit_index)];
        info.id = u.id;
        // Any negative parent marks a top-level unit and is turned into the constant VST3 expects.
        info.parentUnitId = u.parent < 0 ? Vst::kNoParentUnitId : u.parent;
        copy_utf16(u.name, info.name, 128);
        return kResultOk;
    } catch (...) {
        return kInternalError;
    }
}

// No program lists are offered. This agrees with kNoProgramListId in getUnitInfo, and the queries
// below fail for every list id.
int32 PLUGIN_API PluginObject::getProgramListCount() { return 0; }
tresult PLUGIN_API PluginObject::getProgramListInfo(int32, Vst::ProgramListInfo&) { return kInvalidArgument; }
tresult PLUGIN_API PluginObject::getProgramName(Vst::ProgramListID, int32, Vst::String128) { return kInvalidArgument; }
tresult PLUGIN_API PluginObject::getProgramInfo(Vst::ProgramListID, int32, Vst::CString, Vst::String128) {
    return kInvalidArgument;
}
tresult PLUGIN_API PluginObject::hasProgramPitchNames(Vst::ProgramListID, int32) { return kResultFalse; }
tresult PLUGIN_API PluginObject::getProgramPitchName(Vst::ProgramListID, int32, int16, Vst::String128) {
    return kResultFalse;
}
Vst::UnitID PLUGIN_API PluginObject::getSelectedUnit() { return selected_unit_; }
tresult PLUGIN_API PluginObject::selectUnit(Vst::UnitID unit_id) {
    // Compares the id with the unit count, so valid ids are 0 to count - 1. With an empty table
    // only 0, the root, can be selected.
    if (unit_id < 0 || unit_id >= getUnitCount()) return kInvalidArgument;
    selected_unit_ = unit_id;
    return kResultOk;
}
tresult PLUGIN_API PluginObject::getUnitByBus(Vst::MediaType, Vst::BusDirection, int32, int32, Vst::UnitID& unit_id) {
    unit_id = Vst::kRootUnitId;
    return kResultOk;
}
tresult PLUGIN_API PluginObject::setUnitProgramData(int32, int32, IBStream*) { return kNotImplemented; }

}  // namespace bridge::vst3
