// ParamEdit: one parameter change the editor asks the host for, as a parameter reference and a
// normalized value. Lists of edits are built on the GUI thread (they may allocate) and sent to
// the host one gesture at a time by the editor; building an edit never writes a parameter.
#pragma once

#include <cstdint>

#include "bridge/params/param.hpp"

namespace kestrune::params {

struct ParamEdit {
    bridge::params::ParamRef param;
    float normalized = 0.0f;  // 0..1, never NaN

    friend bool operator==(const ParamEdit& a, const ParamEdit& b) noexcept {
        return a.param.kind == b.param.kind && a.param.param == b.param.param && a.normalized == b.normalized;
    }
};

// Each maps the plain value through the parameter's own range, which clamps it.
// A NaN plain value counts as the range minimum, so a NaN never reaches a parameter.
ParamEdit float_edit(bridge::params::FloatParam& param, float plain) noexcept;
ParamEdit int_edit(bridge::params::IntParam& param, std::int32_t plain) noexcept;
ParamEdit enum_edit(bridge::params::EnumParam& param, std::int32_t index) noexcept;
ParamEdit bool_edit(bridge::params::BoolParam& param, bool on) noexcept;

}  // namespace kestrune::params
