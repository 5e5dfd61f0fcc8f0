#include "pallidor/src/shell/preset_modified.hpp"

#include <cmath>

namespace quorle::pallidor::shell {

bool differs_from_preset(std::span<const kestrune::params::ParamEdit> edits) noexcept {
    using bridge::params::ParamKind;
    for (const kestrune::params::ParamEdit& edit : edits) {
        const bridge::params::Param* param = edit.param.param;
        if (param == nullptr) continue;
        // Through the parameter's own range and steps and back, so a stored value between two
        // steps compares with the step the parameter would take. Switches keep the value.
        const float snapped = edit.param.kind == ParamKind::Bool
                                  ? edit.normalized
                                  : param->normalized_of(param->plain_of(edit.normalized));
        if (std::fabs(snapped - param->normalized_value()) > kPresetValueTolerance) return true;
    }
    return false;
}

}  // namespace quorle::pallidor::shell
