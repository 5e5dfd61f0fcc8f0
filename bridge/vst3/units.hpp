// The VST3 unit hierarchy derived from the parameters' group paths: each distinct prefix of a
// path split at "/" becomes one unit whose parent is the unit of the shorter prefix; top-level
// parameters belong to the root unit 0.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bridge/params/param.hpp"

namespace bridge::vst3 {

struct Unit {
    std::int32_t id = 0;
    std::int32_t parent = -1;  // -1 only for the root
    std::string name;
};

struct UnitTree {
    std::vector<Unit> units;                  // units[0] is the root; units[i].id == i
    std::vector<std::int32_t> unit_of_param;  // one per list entry
    bool consistent = true;                   // false when some path could not be placed
};

// Paths with an empty segment ("a//b", "/a", "a/") cannot be placed: their parameters go to
// the root and `consistent` is false.
UnitTree build_unit_tree(const bridge::params::ParamList& list);

}  // namespace bridge::vst3
