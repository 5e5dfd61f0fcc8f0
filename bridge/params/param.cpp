/*
 * Turns host values and typed text into parameter values, and values back into text. A normalized
 * value from the host is refused when non-finite, otherwise converted to plain, limited to what
 * the parameter can hold and stored with a relaxed atomic; typed text yields a normalized value
 * that the caller must store. Value setters leave the smoother alone, and the audio thread
 * retargets it at its next smoothed read. Builders and option constructors write ordinary fields
 * without synchronisation, so they belong before other threads use the parameter. The closing
 * helpers build list entries that point at the parameters and rewrite ids and groups as lists
 * nest.
 */
#include "bridge/params/param.hpp"

#include <cmath>

#include "bridge/params/value_text.hpp"

namespace bridge::params {

namespace {

// Default text entry: surrounding spaces and the unit (in any case) are ignored.
std::string_view strip_unit(std::string_view text, std::string_view unit) {
    // With the unit " Hz", "440 hz " is trimmed to "440 hz", loses the two characters of "Hz" and
    // is trimmed again to "440". The unit is trimmed too, since it may carry the space that
    // separates it from the number in displayed text.
    text = trim(text);
    const std::string_view u = trim(unit);
    if (!u.empty() && iends_with(text, u)) text = trim(text.substr(0, text.size() - u.size()));
    return text;
}

}  // namespace

bool Param::set_modulation_offset(float offset) noexcept {
    // A NaN would pass both comparisons below and be stored, so it has to be refused first. A
    // finite 1.5 is stored as 1.
    if (!std::isfinite(offset)) return false;
    mod_offset_.store(offset < -1.0f ? -1.0f : (offset > 1.0f ? 1.0f : offset), std::memory_order_relaxed);
    return true;
}

// ---- FloatParam ---------------------------------------------------------------------------

FloatParam::FloatParam(std::string name, float default_plain, FloatRange range)
    : Param(std::move(name)), default_(range.clamp(default_plain)), range_(range), value_(default_) {
    // Starting at the default keeps the first smoothed read from gliding in from some other value.
    smoother_.reset(default_);
}

FloatParam::FloatParam(std::string name, float default_plain, FloatRange range, FloatParamOptions options)
    : FloatParam(std::move(name), default_plain, range) {
    with_smoother(options.smoothing, options.smoothing_ms);
    unit_ = std::move(options.unit);
    to_text_ = std::move(options.to_text);
    from_text_ = std::move(options.from_text);
    flags_ = options.flags;
}

FloatParam& FloatParam::with_smoother(SmoothingStyle style, float time_ms) {
    smoother_.style = style;
    smoother_.time_ms = time_ms;
    return *this;
}
FloatParam& FloatParam::with_unit(std::string unit) {
    unit_ = std::move(unit);
    return *this;
}
FloatParam& FloatParam::with_value_to_text(ToText f) {
    to_text_ = std::move(f);
    return *this;
}
FloatParam& FloatParam::with_text_to_value(FromText f) {
    from_text_ = std::move(f);
    return *this;
}
FloatParam& FloatParam::with_flags(ParamFlags flags) {
    flags_ = flags;
    return *this;
}

bool FloatParam::set_plain(float plain) noexcept {
    if (!std::isfinite(plain)) return false;
    // Only the target side changes here: `smoothed_next` compares this value with the smoother's
    // target and starts the glide itself, so the smoother stays with the audio thread.
    value_.store(range_.clamp(plain), std::memory_order_relaxed);
    return true;
}

bool FloatParam::set_normalized(float normalized) noexcept {
    if (!std::isfinite(normalized)) return false;
    // `set_plain` checks and clamps again, so a conversion that gives a non-finite plain value is
    // refused as well.
    return set_plain(range_.plain_of_normalized(normalized));
}

std::string FloatParam::plain_text(float plain) const { return to_text_ ? to_text_(plain) : format_shortest(plain); }

std::string FloatParam::text_of(float normalized, bool with_unit) const {
    std::string text = plain_text(range_.unnormalize(normalized));
    // The unit is added to custom text too, so `to_text_` should return text without it or the
    // unit shows twice.
    if (with_unit) text += unit_;
    return text;
}

std::optional<float> FloatParam::normalized_of_text(std::string_view text) const {
    std::optional<float> plain;
    // A custom reader gets the text as typed, with its unit and spaces, and its refusal is final:
    // the number parser is not tried after it. The finite check below covers both routes.
    if (from_text_) {
        plain = from_text_(text);
    } else if (auto v = parse_number(strip_unit(text, unit_))) {
        plain = static_cast<float>(*v);
    }
    if (!plain || !std::isfinite(*plain)) return std::nullopt;
    return range_.normalize(*plain);
}

void FloatParam::set_sample_rate(float rate) noexcept { smoother_.set_sample_rate(rate); }

// Jumps to the modulated value, not the bare one, because that is what `smoothed_next` compares
// with the target; resetting to the bare value would start a glide whenever an offset is active.
void FloatParam::reset_smoother() noexcept { smoother_.reset(modulated_plain_value()); }

// ---- IntParam -----------------------------------------------------------------------------

IntParam::IntParam(std::string name, std::int32_t default_plain, IntRange range)
    : Param(std::move(name)), default_(range.clamp(default_plain)), range_(range), value_(default_) {}

IntParam::IntParam(std::string name, std::int32_t default_plain, IntRange range, IntParamOptions options)
    : IntParam(std::move(name), default_plain, range) {
    unit_ = std::move(options.unit);
    to_text_ = std::move(options.to_text);
    from_text_ = std::move(options.from_text);
    flags_ = options.flags;
}

IntParam& IntParam::with_unit(std::string unit) {
    unit_ = std::move(unit);
    return *this;
}
IntParam& IntParam::with_value_to_text(ToText f) {
    to_text_ = std::move(f);
    return *this;
}
IntParam& IntParam::with_text_to_value(FromText f) {
    from_text_ = std::move(f);
    return *this;
}
IntParam& IntParam::with_flags(ParamFlags flags) {
    flags_ = flags;
    return *this;
}

bool IntParam::set_normalized(float normalized) noexcept {
    // Refused before the conversion, because a NaN has no integer step to round to.
    if (!std::isfinite(normalized)) return false;
    set_plain(range_.unnormalize(normalized));
    return true;
}

// The limits are compared while the value is still a double, since casting one outside the int32
// range is undefined. In a range of 0 to 10, 3.6 rounds to step 4, while 1e12 returns 1 without
// reaching the cast. Any non-finite input, positive infinity included, maps to the minimum.
float IntParam::normalized_of(double plain) const noexcept {
    if (!std::isfinite(plain)) return range_.normalize(range_.min);
    const double r = std::round(plain);
    if (r <= range_.min) return 0.0f;
    if (r >= range_.max) return 1.0f;
    return range_.normalize(static_cast<std::int32_t>(r));
}

std::string IntParam::plain_text(std::int32_t plain) const {
    return to_text_ ? to_text_(plain) : std::to_string(plain);
}

std::string IntParam::text_of(float normalized, bool with_unit) const {
    std::string text = plain_text(range_.unnormalize(normalized));
    if (with_unit) text += unit_;
    return text;
}

std::optional<float> IntParam::normalized_of_text(std::string_view text) const {
    // As with float parameters, a custom reader decides alone; the number and step-text attempts
    // below run only without one.
    if (from_text_) {
        auto v = from_text_(text);
        if (!v) return std::nullopt;
        return range_.normalize(*v);
    }
    const std::string_view t = strip_unit(text, unit_);
    if (auto v = parse_integer(t)) return normalized_of(static_cast<double>(*v));
    // Hosts sometimes type "4.0" for an integer parameter.
    if (auto v = parse_number(t)) return normalized_of(*v);
    // Otherwise the text a step shows reads back as that step ("C3", "Ch 2", "Off").
    constexpr std::int64_t kMaxSearchedSteps = 1024;
    // The difference is taken in 64 bits because max minus min can overflow int32. The limit
    // bounds the search, which builds a string for each step it tries. Text that parses as a
    // number has already returned, so only other text gets here; if two steps show the same text,
    // the lower one wins.
    if (to_text_ && static_cast<std::int64_t>(range_.max) - range_.min <= kMaxSearchedSteps) {
        for (std::int32_t v = range_.min; v <= range_.max; ++v) {
            if (iequals(trim(to_text_(v)), t)) return range_.normalize(v);
        }
    }
    return std::nullopt;
}

// ---- BoolParam ----------------------------------------------------------------------------

BoolParam::BoolParam(std::string name, bool default_value)
    : Param(std::move(name)), default_(default_value), value_(default_value) {}

BoolParam::BoolParam(std::string name, bool default_value, ParamFlags flags)
    : BoolParam(std::move(name), default_value) {
    flags_ = flags;
}

BoolParam& BoolParam::with_flags(ParamFlags flags) {
    flags_ = flags;
    return *this;
}

bool BoolParam::set_normalized(float normalized) noexcept {
    // Without this check a NaN would fail the comparison below and switch the parameter off.
    // Exactly 0.5 counts as on, matching `plain_of` and `text_of`.
    if (!std::isfinite(normalized)) return false;
    set_plain(normalized >= 0.5f);
    return true;
}

std::string BoolParam::text_of(float normalized, bool) const { return normalized >= 0.5f ? "On" : "Off"; }

// Only these words are read, in any case; other numbers such as "0.7" give none instead of being
// compared with 0.5.
std::optional<float> BoolParam::normalized_of_text(std::string_view text) const {
    const std::string_view t = trim(text);
    for (const char* yes : {"on", "true", "1", "yes"}) {
        if (iequals(t, yes)) return 1.0f;
    }
    for (const char* no : {"off", "false", "0", "no"}) {
        if (iequals(t, no)) return 0.0f;
    }
    return std::nullopt;
}

// ---- EnumParam ----------------------------------------------------------------------------

EnumParam::EnumParam(std::string name, std::int32_t default_index, std::vector<EnumVariant> variants)
    : IntParam(std::move(name), default_index,
               IntRange{0, static_cast<std::int32_t>(variants.empty() ? 0 : variants.size() - 1)}),
      variants_(std::move(variants)) {
    // Capturing `this` holds up because parameters can be neither copied nor moved. The range was
    // built from the variant count in the base initialiser, which runs before the vector is moved
    // into `variants_`. The clamp keeps an out-of-range index on the first or last variant.
    to_text_ = [this](std::int32_t i) { return variants_[static_cast<std::size_t>(range_.clamp(i))].name; };
}

EnumParam::EnumParam(std::string name, std::int32_t default_index, std::vector<EnumVariant> variants, ParamFlags flags)
    : EnumParam(std::move(name), default_index, std::move(variants)) {
    flags_ = flags;
}

EnumParam& EnumParam::with_flags(ParamFlags flags) {
    flags_ = flags;
    return *this;
}

std::optional<float> EnumParam::normalized_of_text(std::string_view text) const {
    // Two passes let an exact name beat a looser match at a lower index: with variants named "a"
    // and "A", typing "A" gives index 1, where a single pass would stop at 0. Ids are matched with
    // their case, and only in the second pass.
    const std::string_view t = trim(text);
    for (std::size_t i = 0; i < variants_.size(); ++i) {
        if (variants_[i].name == t) return range_.normalize(static_cast<std::int32_t>(i));
    }
    for (std::size_t i = 0; i < variants_.size(); ++i) {
        if (iequals(variants_[i].name, t) || variants_[i].id == t) {
            return range_.normalize(static_cast<std::int32_t>(i));
        }
    }
    return std::nullopt;
}

std::optional<std::int32_t> EnumParam::index_of_id(std::string_view id) const {
    // The comparison is exact, and the first variant wins if an id occurs twice.
    for (std::size_t i = 0; i < variants_.size(); ++i) {
        if (variants_[i].id == id) return static_cast<std::int32_t>(i);
    }
    return std::nullopt;
}

// Returns a reference into `variants_`, valid as long as the parameter lives.
const std::string& EnumParam::id_of(std::int32_t index) const {
    return variants_[static_cast<std::size_t>(range_.clamp(index))].id;
}

// ---- List composition ---------------------------------------------------------------------

ParamEntry entry(FloatParam& p, std::string id) { return {{ParamKind::Float, &p}, std::move(id), {}}; }
// An EnumParam binds to this overload through its base class, and the virtual `kind` tags it Enum.
// The entry keeps only the address, so the parameter must outlive the list.
ParamEntry entry(IntParam& p, std::string id) { return {{p.kind(), &p}, std::move(id), {}}; }
ParamEntry entry(BoolParam& p, std::string id) { return {{ParamKind::Bool, &p}, std::move(id), {}}; }

void append_group(ParamList& out, std::string_view prefix, std::string_view group, ParamList nested) {
    for (auto& e : nested) {
        // No separator is added: prefix "osc_" and id "gain" give "osc_gain". With group "Osc", an
        // entry already in "Env" moves to "Osc/Env", so the outermost group comes first when calls
        // nest.
        e.id = std::string(prefix) + e.id;
        e.group = e.group.empty() ? std::string(group) : std::string(group) + "/" + e.group;
        out.push_back(std::move(e));
    }
}

void append_array_element(ParamList& out, std::string_view group, int n, ParamList element) {
    const std::string name = std::string(group) + " " + std::to_string(n);
    for (auto& e : element) {
        // Element 2 of "Band" turns id "gain" into "gain_2" in group "Band 2". With nested arrays
        // the inner number comes first, as in "gain_1_2". Saved states are keyed by these ids, so
        // a changed scheme would leave older entries unrecognised.
        e.id += "_" + std::to_string(n);
        e.group = e.group.empty() ? name : name + "/" + e.group;
        out.push_back(std::move(e));
    }
}

}  // namespace bridge::params
