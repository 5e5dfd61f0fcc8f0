// Parameter gestures from an editor: begin, set normalized value, end. The bridge stores the
// value in the parameter and tells the host, which sees the change as a user's edit.
// GUI thread only.
#pragma once

#include "bridge/params/param.hpp"

namespace bridge::core {

class GuiContext {
public:
    virtual ~GuiContext() = default;
    virtual void begin_set_parameter(bridge::params::ParamRef param) = 0;
    virtual void set_parameter_normalized(bridge::params::ParamRef param, float normalized) = 0;
    virtual void end_set_parameter(bridge::params::ParamRef param) = 0;
};

}  // namespace bridge::core
