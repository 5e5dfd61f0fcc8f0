/*
 * Turns parameter values and persisted fields into JSON text and back. Saving copies the values
 * into a snapshot and then formats it; the text holds "version", "params" (each id with one tagged
 * value, such as {"f32": 0.5}) and "fields". Loading has two separate steps: parse_state() checks
 * the text and changes no parameter, and apply_state() stores the accepted values, which lets the
 * second step run later on another thread. Snapshots and parsed values refer to parameters by
 * position, so both steps need the same ParamMap.
 */
#include "bridge/core/saved_state.hpp"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <variant>
#include <vector>

#include "bridge/core/logger.hpp"

namespace bridge::core {

namespace {

using bridge::params::BoolParam;
using bridge::params::EnumParam;
using bridge::params::FloatParam;
using bridge::params::IntParam;
using bridge::params::ParamKind;
using nlohmann::json;
using nlohmann::ordered_json;

constexpr const char* kTarget = "bridge::state";
// A state full of bad entries would otherwise flood the log.
constexpr std::size_t kMaxSkipLogLines = 8;

// The variant must hold the type that belongs to the entry's kind, because std::get throws
// otherwise; take_snapshot() provides this. Floats widen to double exactly, so loading narrows
// them back to the same value. Enums are written by variant id, which keeps its meaning if the
// variants' order changes.
ordered_json value_of(const bridge::params::ParamEntry& e, const StateValue& v) {
    switch (e.param.kind) {
        case ParamKind::Float:
            return {{"f32", std::get<float>(v)}};
        case ParamKind::Int:
            return {{"i32", std::get<std::int32_t>(v)}};
        case ParamKind::Bool:
            return {{"bool", std::get<bool>(v)}};
        case ParamKind::Enum:
            return {{"string", static_cast<EnumParam*>(e.param.param)->id_of(std::get<std::int32_t>(v))}};
    }
    return nullptr;
}

std::optional<std::int32_t> as_int32(const json& v) {
    // The parser keeps non-negative integers as unsigned 64-bit and negative ones as signed, so
    // each form gets its own range check. 3000000000 is refused rather than wrapped to a negative
    // number, and 3.0 is refused because it parses as floating point.
    if (v.is_number_integer()) {
        if (v.is_number_unsigned()) {
            const auto u = v.get<std::uint64_t>();
            if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return std::nullopt;
            return static_cast<std::int32_t>(u);
        }
        const auto i = v.get<std::int64_t>();
        if (i < std::numeric_limits<std::int32_t>::min() || i > std::numeric_limits<std::int32_t>::max())
            return std::nullopt;
        return static_cast<std::int32_t>(i);
    }
    return std::nullopt;
}

// Why an entry cannot be used, or none when it can (then `out` holds the value).
std::optional<std::string> check_entry(const bridge::params::ParamEntry& e, const json& tagged, StateValue& out) {
    // Exactly one member is required, so begin() below is valid and the tag is unambiguous.
    if (!tagged.is_object() || tagged.size() != 1) return "value is not a single tagged value";
    // Object iterators give the key by reference into the object itself; a structured binding
    // on `*items().begin()` would refer into a proxy that dies with its full-expression.
    const auto it = tagged.begin();
    const std::string& tag = it.key();
    const json& v = it.value();
    switch (e.param.kind) {
        case ParamKind::Float: {
            if (tag != "f32" || !v.is_number()) return "expected an \"f32\" number";
            const double d = v.get<double>();
            const float f = static_cast<float>(d);
            // Both forms are tested: 1e300 is a finite double but becomes infinite as a 32-bit
            // float.
            if (!std::isfinite(d) || !std::isfinite(f)) return "value is not a finite 32-bit float";
            // A finite number outside the range is pulled to the nearest limit, not refused; the
            // Int case does the same.
            out = static_cast<FloatParam*>(e.param.param)->range().clamp(f);
            return std::nullopt;
        }
        case ParamKind::Int: {
            auto i = tag == "i32" ? as_int32(v) : std::nullopt;
            if (!i) return "expected an \"i32\" integer";
            out = static_cast<IntParam*>(e.param.param)->range().clamp(*i);
            return std::nullopt;
        }
        case ParamKind::Bool:
            if (tag != "bool" || !v.is_boolean()) return "expected a \"bool\"";
            out = v.get<bool>();
            return std::nullopt;
        case ParamKind::Enum: {
            auto* p = static_cast<EnumParam*>(e.param.param);
            // The form value_of() writes. A "string" tag with a non-string value falls through to
            // the last message of this case.
            if (tag == "string" && v.is_string()) {
                auto index = p->index_of_id(v.get_ref<const std::string&>());
                if (!index) return "unknown variant id";
                out = *index;
                return std::nullopt;
            }
            if (tag == "i32") {
                auto i = as_int32(v);
                // A bare variant index is accepted too, but unlike an Int it is refused when out
                // of range, since clamping would select a different variant.
                if (!i || *i < p->range().min || *i > p->range().max) return "variant index out of range";
                out = *i;
                return std::nullopt;
            }
            return "expected a \"string\" variant id";
        }
    }
    return "unknown parameter kind";
}

// A value of another kind than the parameter's (which parse_state never stages) is ignored.
void store(const bridge::params::ParamEntry& e, const StateValue& v) noexcept {
    // Uses get_if rather than std::get, because an exception leaving this noexcept function would
    // end the process. Enums share the Int path: their value is the variant index.
    switch (e.param.kind) {
        case ParamKind::Float:
            if (const auto* f = std::get_if<float>(&v)) static_cast<FloatParam*>(e.param.param)->set_plain(*f);
            break;
        case ParamKind::Int:
        case ParamKind::Enum:
            if (const auto* i = std::get_if<std::int32_t>(&v)) static_cast<IntParam*>(e.param.param)->set_plain(*i);
            break;
        case ParamKind::Bool:
            if (const auto* b = std::get_if<bool>(&v)) static_cast<BoolParam*>(e.param.param)->set_plain(*b);
            break;
    }
}

}  // namespace

void take_snapshot(const ParamMap& params, StateSnapshot& out) {
    // Refills the vector with one value per entry in map order, the order format_state() relies
    // on. clear() keeps the capacity, so a caller that reserved params.size() avoids regrowth.
    out.values.clear();
    for (const auto& e : params.entries()) {
        switch (e.param.kind) {
            case ParamKind::Float:
                out.values.emplace_back(static_cast<FloatParam*>(e.param.param)->value());
                break;
            case ParamKind::Int:
            case ParamKind::Enum:
                out.values.emplace_back(static_cast<IntParam*>(e.param.param)->value());
                break;
            case ParamKind::Bool:
                out.values.emplace_back(static_cast<BoolParam*>(e.param.param)->value());
                break;
        }
    }
}

std::string format_state(const ParamMap& params, const StateSnapshot& snapshot, const bridge::params::FieldMap& fields,
                         std::string_view version) {
    ordered_json values = ordered_json::object();
    const auto& entries = params.entries();
    // Pairs entries and values by position and stops at the shorter of the two. ordered_json keeps
    // insertion order, so the parameters appear in host order.
    for (std::size_t i = 0; i < entries.size() && i < snapshot.values.size(); ++i) {
        values[entries[i].id] = value_of(entries[i], snapshot.values[i]);
    }
    ordered_json field_obj = ordered_json::object();
    for (const auto& [k, v] : fields) field_obj[k] = v;
    ordered_json doc = ordered_json::object();
    // Written for information: parse_state() does not read it back.
    doc["version"] = std::string(version);
    doc["params"] = std::move(values);
    doc["fields"] = std::move(field_obj);
    // Replace invalid UTF-8 rather than throw.
    return doc.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Saves straight from the live values. PluginInstance::save_state() calls the two steps itself so
// that it can put a waiting state's values in between.
std::string save_state(const ParamMap& params, const bridge::params::FieldMap& fields, std::string_view version) {
    StateSnapshot snapshot;
    snapshot.values.reserve(params.size());
    take_snapshot(params, snapshot);
    return format_state(params, snapshot, fields, version);
}

std::optional<ParsedState> parse_state(std::string_view text, const ParamMap& params) {
    // Checked before parsing, so that an oversized text costs no parsing time or memory.
    if (text.size() > kMaxStateBytes) {
        log(LogLevel::Error, kTarget, "refusing a saved state of " + std::to_string(text.size()) + " bytes");
        return std::nullopt;
    }
    // With exceptions off, malformed text gives a discarded value, which the next line tests.
    const json doc = json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded() || !doc.is_object()) {
        log(LogLevel::Error, kTarget, "saved state is not a JSON object");
        return std::nullopt;
    }
    const auto p = doc.find("params");
    // "params" is required, whereas a missing "fields" is accepted below.
    if (p == doc.end() || !p->is_object()) {
        log(LogLevel::Error, kTarget, "saved state has no \"params\" object");
        return std::nullopt;
    }

    // Check everything before storing anything.
    ParsedState result;
    auto& staged = result.values;
    staged.reserve(p->size());
    auto skip = [&](const std::string& id, const std::string& why) {
        // The count goes up for every skipped entry, logged or not. With 20 bad entries the first
        // 8 get a line each and the total of 20 follows; with exactly 8 there is no total line.
        if (result.counts.entries_skipped++ < kMaxSkipLogLines)
            log(LogLevel::Warn, kTarget, "skipping saved parameter " + id + ": " + why);
    };
    for (const auto& [id, tagged] : p->items()) {
        // One unusable entry does not fail the load. Skipped or absent parameters get no staged
        // value, so applying the state leaves their current values alone.
        const auto index = params.index_of_id(id);
        if (index < 0) {
            skip(id, "unknown id");
            continue;
        }
        StateValue v;
        if (auto why = check_entry(params.entries()[static_cast<std::size_t>(index)], tagged, v)) {
            skip(id, *why);
            continue;
        }
        staged.emplace_back(static_cast<std::size_t>(index), v);
    }
    if (result.counts.entries_skipped > kMaxSkipLogLines) {
        log(LogLevel::Warn, kTarget,
            std::to_string(result.counts.entries_skipped) + " saved parameters skipped in all");
    }

    if (const auto f = doc.find("fields"); f != doc.end() && f->is_object()) {
        for (const auto& [k, v] : f->items()) {
            // Fields that are not strings are left out without a log line and are not part of the
            // skipped count.
            if (v.is_string()) result.fields.emplace(k, v.get<std::string>());
        }
    }
    result.counts.params_set = staged.size();
    return result;
}

// Converts a plain value through the parameter's own range without storing it, so a waiting state
// can be shown to the host. If the value's type does not fit the parameter's kind, the live
// normalized value is returned instead.
double normalized_of_value(const bridge::params::ParamEntry& entry, const StateValue& value) noexcept {
    switch (entry.param.kind) {
        case ParamKind::Float:
            if (const auto* f = std::get_if<float>(&value))
                return static_cast<FloatParam*>(entry.param.param)->range().normalize(*f);
            break;
        case ParamKind::Int:
        case ParamKind::Enum:
            if (const auto* i = std::get_if<std::int32_t>(&value))
                return static_cast<IntParam*>(entry.param.param)->range().normalize(*i);
            break;
        case ParamKind::Bool:
            if (const auto* b = std::get_if<bool>(&value)) return *b ? 1.0 : 0.0;
            break;
    }
    return entry.param.param->normalized_value();
}

void apply_state(const ParsedState& state, const ParamMap& params) noexcept {
    for (const auto& [index, v] : state.values) {
        // The bounds check ignores indexes this map does not have.
        if (index < params.size()) store(params.entries()[index], v);
    }
}

// Does all the steps at once on the calling thread. A refused text changes neither parameters nor
// fields. Smoothers are not reset here, unlike in PluginInstance::store_state().
std::optional<LoadedState> load_state(std::string_view text, const ParamMap& params, bridge::params::ParamSet& set) {
    auto parsed = parse_state(text, params);
    if (!parsed) return std::nullopt;
    apply_state(*parsed, params);
    set.load_fields(parsed->fields);
    return parsed->counts;
}

}  // namespace bridge::core
