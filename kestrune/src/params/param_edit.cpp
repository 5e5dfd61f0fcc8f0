#include "kestrune/src/params/param_edit.hpp"

#include <cmath>

namespace kestrune::params {

using bridge::params::ParamKind;

ParamEdit float_edit(bridge::params::FloatParam& param, float plain) noexcept {
    // Pasted text may read "nan": it takes the range minimum, like every other value the range
    // cannot hold. The bridge's range does the same; saying it here keeps the rule visible.
    const float value = std::isnan(plain) ? param.range().min : plain;
    return {{ParamKind::Float, &param}, param.normalized_of(value)};
}

ParamEdit int_edit(bridge::params::IntParam& param, std::int32_t plain) noexcept {
    return {{ParamKind::Int, &param}, param.range().normalize(plain)};
}

ParamEdit enum_edit(bridge::params::EnumParam& param, std::int32_t index) noexcept {
    return {{ParamKind::Enum, &param}, param.range().normalize(index)};
}

ParamEdit bool_edit(bridge::params::BoolParam& param, bool on) noexcept {
    return {{ParamKind::Bool, &param}, on ? 1.0f : 0.0f};
}

}  // namespace kestrune::params
