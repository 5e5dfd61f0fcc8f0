// The interface a parameter tree offers the host bridge: its parameter list in host order,
// and its persisted fields (named texts that travel in the saved state beside the parameters).
#pragma once

#include <map>
#include <string>

#include "bridge/params/param.hpp"

namespace bridge::params {

// Ordered by key, byte-wise.
using FieldMap = std::map<std::string, std::string>;

class ParamSet {
public:
    virtual ~ParamSet() = default;
    // Every parameter once, in host order. Called on the main thread; each call builds new texts.
    virtual ParamList list_parameters() = 0;
    virtual FieldMap save_fields() const = 0;
    // Called after every saved parameter has been set.
    virtual void load_fields(const FieldMap& fields) = 0;
};

}  // namespace bridge::params
