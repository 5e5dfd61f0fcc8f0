// Parameter objects: float, integer, boolean and enumeration parameters with a display name,
// a default, a range, an optional unit and value texts, flags, and an atomic plain value.
//
// Threads: values are std::atomic (relaxed) and may be read on any thread and set from the
// main or GUI thread. Only the audio thread calls `smoothed_next`. Nothing non-finite ever
// becomes a value: setters refuse it.
//
// Modulation: a host may add a normalized offset to a modulatable parameter (CLAP parameter
// modulation). The offset never touches the value itself: `value()`, `normalized_value()` and
// their `unmodulated_*` names are what the host, the saved state, presets and the editor's
// gestures see; the `modulated_*` reads (and `smoothed_next`) are what the sound uses.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/params/range.hpp"
#include "bridge/params/smoother.hpp"

namespace bridge::params {

enum class ParamKind : std::uint8_t { Float = 0, Int = 1, Bool = 2, Enum = 3 };

struct ParamFlags {
    bool hidden = false;           // not shown by hosts (and read-only for CLAP)
    bool non_automatable = false;  // not offered for automation or modulation
};

// Normalized value plus a modulation offset, clamped into 0..1.
inline float modulated_normalized(float normalized, float offset) noexcept {
    const float v = normalized + offset;
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

// The face every parameter shows to the host bridge. Not used per sample.
class Param {
public:
    explicit Param(std::string name) : name_(std::move(name)) {}
    virtual ~Param() = default;
    Param(const Param&) = delete;
    Param& operator=(const Param&) = delete;

    virtual ParamKind kind() const noexcept = 0;
    const std::string& name() const noexcept { return name_; }
    const std::string& unit() const noexcept { return unit_; }
    const ParamFlags& flags() const noexcept { return flags_; }

    // 0 for a continuous parameter, else the number of steps (max - min).
    virtual std::int32_t step_count() const noexcept = 0;
    // The value the host set (no modulation offset).
    virtual float normalized_value() const noexcept = 0;
    float unmodulated_normalized_value() const noexcept { return normalized_value(); }
    // The value with the host's modulation offset, before any stepping; stepped kinds round it
    // in their plain reads.
    float modulated_normalized_value() const noexcept {
        const float offset = modulation_offset();
        return offset == 0.0f ? normalized_value() : modulated_normalized(normalized_value(), offset);
    }
    virtual float default_normalized() const noexcept = 0;

    // Whether hosts may automate and modulate this parameter.
    bool modulatable() const noexcept { return !flags_.hidden && !flags_.non_automatable; }
    // The host's modulation offset in normalized units (0 when unmodulated). Setting clamps
    // it into -1..1 and refuses a non-finite offset. Any thread; the audio thread sets it.
    float modulation_offset() const noexcept { return mod_offset_.load(std::memory_order_relaxed); }
    bool set_modulation_offset(float offset) noexcept;
    void clear_modulation() noexcept { mod_offset_.store(0.0f, std::memory_order_relaxed); }
    // Clamps into 0..1 and rounds stepped values; a non-finite input changes nothing and
    // answers false.
    virtual bool set_normalized(float normalized) noexcept = 0;
    // Plain <-> normalized through the parameter's own range (both clamp).
    virtual double plain_of(float normalized) const noexcept = 0;
    virtual float normalized_of(double plain) const noexcept = 0;

    // Value text of a normalized value, with the unit appended when asked.
    virtual std::string text_of(float normalized, bool with_unit) const = 0;
    // Text typed by a user; none when it cannot be read.
    virtual std::optional<float> normalized_of_text(std::string_view text) const = 0;

    // Audio-thread smoothing lifecycle (no-ops for unsmoothed kinds).
    virtual void set_sample_rate(float) noexcept {}
    virtual void reset_smoother() noexcept {}

protected:
    std::string name_;
    std::string unit_;
    ParamFlags flags_;

private:
    std::atomic<float> mod_offset_{0.0f};
};

// Construction-time settings, so that builders can hand parameters out by value (parameters
// hold atomics and cannot be moved).
struct FloatParamOptions {
    SmoothingStyle smoothing = SmoothingStyle::None;
    float smoothing_ms = 0.0f;
    std::string unit;
    std::function<std::string(float)> to_text;
    std::function<std::optional<float>(std::string_view)> from_text;
    ParamFlags flags;
};

struct IntParamOptions {
    std::string unit;
    std::function<std::string(std::int32_t)> to_text;
    std::function<std::optional<std::int32_t>(std::string_view)> from_text;
    ParamFlags flags;
};

// A reference to one parameter, tagged with its kind.
struct ParamRef {
    ParamKind kind = ParamKind::Float;
    Param* param = nullptr;
};

class FloatParam final : public Param {
public:
    using ToText = std::function<std::string(float)>;
    using FromText = std::function<std::optional<float>(std::string_view)>;

    FloatParam(std::string name, float default_plain, FloatRange range);
    FloatParam(std::string name, float default_plain, FloatRange range, FloatParamOptions options);

    FloatParam& with_smoother(SmoothingStyle style, float time_ms);
    FloatParam& with_unit(std::string unit);
    FloatParam& with_value_to_text(ToText f);
    FloatParam& with_text_to_value(FromText f);
    FloatParam& with_flags(ParamFlags flags);

    ParamKind kind() const noexcept override { return ParamKind::Float; }
    std::int32_t step_count() const noexcept override { return 0; }
    float normalized_value() const noexcept override { return range_.normalize(value()); }
    float default_normalized() const noexcept override { return range_.normalize(default_); }
    bool set_normalized(float normalized) noexcept override;
    double plain_of(float normalized) const noexcept override { return range_.unnormalize(normalized); }
    float normalized_of(double plain) const noexcept override { return range_.normalize(static_cast<float>(plain)); }
    std::string text_of(float normalized, bool with_unit) const override;
    std::optional<float> normalized_of_text(std::string_view text) const override;
    void set_sample_rate(float rate) noexcept override;
    void reset_smoother() noexcept override;

    // The plain value the host set (any thread).
    float value() const noexcept { return value_.load(std::memory_order_relaxed); }
    float unmodulated_plain_value() const noexcept { return value(); }
    // The plain value with the host's modulation offset (any thread).
    float modulated_plain_value() const noexcept {
        const float offset = modulation_offset();
        if (offset == 0.0f) return value();
        return range_.unnormalize(modulated_normalized(range_.normalize(value()), offset));
    }
    float default_plain() const noexcept { return default_; }
    // Sets a plain value, clamped into the range; refuses non-finite input.
    bool set_plain(float plain) noexcept;
    // Audio thread: the smoother's next value, retargeted when the modulated value changed.
    float smoothed_next() noexcept {
        const float v = modulated_plain_value();
        if (v != smoother_.target) smoother_.set_target(v);
        return smoother_.next();
    }
    // Audio thread: `smoothed_next` n times, each value handed to put(i, value). Inline: the
    // value is read once, as nothing moves it within a run of one block.
    template <typename Put>
    void smoothed_run(std::size_t n, Put&& put) noexcept {
        if (n == 0) return;  // no step reads the value
        const float v = modulated_plain_value();
        if (v != smoother_.target) smoother_.set_target(v);
        smoother_.run(n, static_cast<Put&&>(put));
    }
    // Audio thread: `smoothed_next` would return the target and change nothing (the smoother
    // has arrived and the value has not moved since).
    bool smoother_at_rest() const noexcept {
        return !smoother_.is_smoothing() && modulated_plain_value() == smoother_.target;
    }
    const FloatRange& range() const noexcept { return range_; }
    const Smoother& smoother() const noexcept { return smoother_; }
    // The value text of a plain value (no unit).
    std::string plain_text(float plain) const;

private:
    float default_;
    FloatRange range_;
    std::atomic<float> value_;
    Smoother smoother_;
    ToText to_text_;
    FromText from_text_;
};

class IntParam : public Param {
public:
    using ToText = std::function<std::string(std::int32_t)>;
    using FromText = std::function<std::optional<std::int32_t>(std::string_view)>;

    IntParam(std::string name, std::int32_t default_plain, IntRange range);
    IntParam(std::string name, std::int32_t default_plain, IntRange range, IntParamOptions options);

    IntParam& with_unit(std::string unit);
    IntParam& with_value_to_text(ToText f);
    IntParam& with_text_to_value(FromText f);
    IntParam& with_flags(ParamFlags flags);

    ParamKind kind() const noexcept override { return ParamKind::Int; }
    std::int32_t step_count() const noexcept override { return range_.step_count(); }
    float normalized_value() const noexcept override { return range_.normalize(value()); }
    float default_normalized() const noexcept override { return range_.normalize(default_); }
    bool set_normalized(float normalized) noexcept override;
    double plain_of(float normalized) const noexcept override { return range_.unnormalize(normalized); }
    float normalized_of(double plain) const noexcept override;
    std::string text_of(float normalized, bool with_unit) const override;
    std::optional<float> normalized_of_text(std::string_view text) const override;

    // The plain value the host set (any thread).
    std::int32_t value() const noexcept { return value_.load(std::memory_order_relaxed); }
    std::int32_t unmodulated_plain_value() const noexcept { return value(); }
    // The plain value with the host's modulation offset, rounded to a step (any thread).
    std::int32_t modulated_plain_value() const noexcept {
        const float offset = modulation_offset();
        if (offset == 0.0f) return value();
        return range_.unnormalize(modulated_normalized(range_.normalize(value()), offset));
    }
    std::int32_t default_plain() const noexcept { return default_; }
    void set_plain(std::int32_t plain) noexcept { value_.store(range_.clamp(plain), std::memory_order_relaxed); }
    const IntRange& range() const noexcept { return range_; }
    std::string plain_text(std::int32_t plain) const;

protected:
    std::int32_t default_;
    IntRange range_;
    std::atomic<std::int32_t> value_;
    ToText to_text_;
    FromText from_text_;
};

class BoolParam final : public Param {
public:
    BoolParam(std::string name, bool default_value);
    BoolParam(std::string name, bool default_value, ParamFlags flags);
    BoolParam& with_flags(ParamFlags flags);

    ParamKind kind() const noexcept override { return ParamKind::Bool; }
    std::int32_t step_count() const noexcept override { return 1; }
    float normalized_value() const noexcept override { return value() ? 1.0f : 0.0f; }
    float default_normalized() const noexcept override { return default_ ? 1.0f : 0.0f; }
    bool set_normalized(float normalized) noexcept override;
    double plain_of(float normalized) const noexcept override { return normalized >= 0.5f ? 1.0 : 0.0; }
    float normalized_of(double plain) const noexcept override { return plain >= 0.5 ? 1.0f : 0.0f; }
    std::string text_of(float normalized, bool with_unit) const override;
    std::optional<float> normalized_of_text(std::string_view text) const override;

    // The value the host set (any thread).
    bool value() const noexcept { return value_.load(std::memory_order_relaxed); }
    bool unmodulated_plain_value() const noexcept { return value(); }
    // The value with the host's modulation offset: on from a normalized 0.5 up.
    bool modulated_plain_value() const noexcept {
        const float offset = modulation_offset();
        if (offset == 0.0f) return value();
        return modulated_normalized(value() ? 1.0f : 0.0f, offset) >= 0.5f;
    }
    bool default_plain() const noexcept { return default_; }
    void set_plain(bool v) noexcept { value_.store(v, std::memory_order_relaxed); }

private:
    bool default_;
    std::atomic<bool> value_;
};

struct EnumVariant {
    std::string name;  // what hosts and menus show
    std::string id;    // stable identifier, used in saved state
};

// An integer parameter over 0..N-1 whose steps carry names and stable ids.
class EnumParam final : public IntParam {
public:
    EnumParam(std::string name, std::int32_t default_index, std::vector<EnumVariant> variants);
    EnumParam(std::string name, std::int32_t default_index, std::vector<EnumVariant> variants, ParamFlags flags);
    EnumParam& with_flags(ParamFlags flags);

    ParamKind kind() const noexcept override { return ParamKind::Enum; }
    std::optional<float> normalized_of_text(std::string_view text) const override;

    const std::vector<EnumVariant>& variants() const noexcept { return variants_; }
    std::optional<std::int32_t> index_of_id(std::string_view id) const;
    const std::string& id_of(std::int32_t index) const;

private:
    std::vector<EnumVariant> variants_;
};

// One entry of a parameter list: the parameter, its string id and its group path
// ("" at the top level, "/" between nested group names).
struct ParamEntry {
    ParamRef param;
    std::string id;
    std::string group;
};
using ParamList = std::vector<ParamEntry>;

// Helpers for composing a parameter set's list from its members.
ParamEntry entry(FloatParam& p, std::string id);
ParamEntry entry(IntParam& p, std::string id);  // integer or enumeration, by its kind
ParamEntry entry(BoolParam& p, std::string id);
// A nested group: prefix before every id, group name before every group.
void append_group(ParamList& out, std::string_view prefix, std::string_view group, ParamList nested);
// One element n (from 1) of a nested array: "_n" after every id, "G n" as the group.
void append_array_element(ParamList& out, std::string_view group, int n, ParamList element);

}  // namespace bridge::params
